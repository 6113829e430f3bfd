// A content pass on real folder trees, through the selection of the pair as
// the program runs it: rows settled equal or different by their files'
// hashes, files nobody may read left pending, and the hash cache sparing
// every read of a second comparison.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bgd/bgd_queue.h"
#include "bgd/content_hash_resolve.h"
#include "bgd/hash_cache.h"
#include "bgd/hash_cache_pass.h"
#include "bgd/selection_content_pass.h"
#include "compare/item_selection.h"
#include "file/folder_entry.h"
#include "support/folder_selection.h"
#include "support/folder_tree.h"
#include "support/log_lines.h"
#include "support/tar_file.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LocalTime;
using testing_support::LogLines;
using testing_support::TempFolder;
using testing_support::write_file_at;

constexpr LocalTime kNoon{2024, 5, 1, 12, 0, 0};
constexpr uint32_t kSettledFlags =
    RowFlags::Different | RowFlags::NearDifference | RowFlags::ContentPending | RowFlags::HashQueued;
// A pending row is shown among the differences until its contents are known.
constexpr uint32_t kPending = RowFlags::ContentPending | RowFlags::NearDifference;
constexpr uint32_t kDiffers = RowFlags::Different | RowFlags::NearDifference;
// Above the small-file limit, so these pairs stream.
constexpr size_t kLargeFile = 300 * 1024;

std::string bytesOf(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 31 + i / 97 + seed);
    return bytes;
}

// The same bytes but the last.
std::string lastByteChanged(std::string bytes) {
    bytes.back() = static_cast<char>(bytes.back() ^ 0x5A);
    return bytes;
}

// A compared folder pair, analysed with names kept apart by case and
// renamed files detected.
class ComparedPair {
public:
    ComparedPair(const fs::path& left, const fs::path& right, int16_t moreDirFlags = 0)
        : settings_(testing_support::folders_by_name(
              static_cast<int16_t>(dir_flags::Recursive | dir_flags::DetectRenames | moreDirFlags))),
          selection_(settings_) {
        testing_support::set_folders(selection_, left, right);
        analysed_ = selection_.analyze(NullStatusIO::instance());
    }

    bool analysed() const { return analysed_; }
    ItemSelection& selection() { return selection_; }

    // Settled flags of every pair row, by "left name|right name" (entry
    // paths relative to each side).
    std::map<std::string, uint32_t> pairFlags() {
        std::map<std::string, uint32_t> flags;
        for (const DiffRow& row : selection_.table().rows) {
            if (row.left < 0 || row.right < 0)
                continue;
            const FFPtr entry = selection_.item(0).baseItem()->entryAt(row.left);
            const auto left = selection_.item(0).entryPath(row.left);
            const auto right = selection_.item(1).entryPath(row.right);
            if (!entry || entry->isFolder() || !left || !right)
                continue;
            flags[str::path_to_utf8(*left) + "|" + str::path_to_utf8(*right)] = row.loadFlags() & kSettledFlags;
        }
        return flags;
    }

private:
    const CompareSettings settings_;
    ItemSelection selection_;
    bool analysed_ = false;
};

// One content pass on a queue of its own, as the window runs it, drained.
struct PassResult {
    BgdQueue::Counters counters;
    uint64_t bytesRead = 0;
    uint64_t filesRead = 0;
    uint64_t failures = 0;
    bool rowReported = false;
};

PassResult runPass(ItemSelection& selection, HashCache* cache) {
    ContentReadCounters reads;
    PassResult result;
    {
        // A wake-up the test takes itself, as the window's handler would.
        BgdQueue queue([] { return true; });
        std::unique_ptr<HashCachePass> cachePass;
        if (cache != nullptr) {
            cachePass = std::make_unique<HashCachePass>(*cache);
            queue.attachHashCache(cachePass.get(), 0);
        }
        enqueueSelectionContentPass(queue, selection, ContentHashContext{nullptr, cache, &reads}, 0);
        queue.waitIdle();
        result.counters = queue.counters(queue.lock());
        result.rowReported = queue.takeProgressMessage();
    }
    result.bytesRead = reads.bytes.load();
    result.filesRead = reads.files.load();
    result.failures = reads.failures.load();
    return result;
}

TEST(ContentPass, SettlesEachPairByItsFilesContents) {
    TempFolder disk;
    const fs::path left = disk.path() / "left";
    const fs::path right = disk.path() / "right";
    const std::string text = bytesOf(1000, 1);
    const std::string large = bytesOf(kLargeFile, 2);
    for (const fs::path& root : {left, right}) {
        write_file_at(root / "equal.txt", text, kNoon);
        write_file_at(root / "large.bin", large, kNoon);
        write_file_at(root / "empty.txt", "", kNoon);
        write_file_at(root / "locked.txt", text, kNoon);
    }
    write_file_at(left / "differ.txt", text, kNoon);
    write_file_at(right / "differ.txt", lastByteChanged(text), kNoon);
    write_file_at(left / "large_differ.bin", large, kNoon);
    write_file_at(right / "large_differ.bin", lastByteChanged(large), kNoon);
    // Moved into another folder, and renamed with other contents of the
    // same size: both pairs are found, and both are read.
    write_file_at(left / "a" / "moved.dat", "moved", kNoon);
    write_file_at(right / "b" / "moved.dat", "moved", kNoon);
    write_file_at(left / "photo_01.jpg", "0123456789", kNoon);
    write_file_at(right / "photo_01_edited.jpg", "9876543210", kNoon);
    // Names apart only by case are two files here.
    write_file_at(left / "Readme.TXT", "read me", kNoon);
    write_file_at(right / "README.txt", "read me", kNoon);
    for (const fs::path& root : {left, right})
        for (const char* folder : {"a", "b"})
            if (fs::exists(root / folder))
                testing_support::set_folder_time(root / folder, kNoon);

    ComparedPair pair(left, right);
    ASSERT_TRUE(pair.analysed()) << pair.selection().errorText();
    const std::map<std::string, uint32_t> before = pair.pairFlags();
    EXPECT_EQ(before.at("empty.txt|empty.txt"), 0u) << "equal by their size alone";
    EXPECT_EQ(before.at("equal.txt|equal.txt"), kPending);
    EXPECT_EQ(pair.selection().summaryCounts(), (EntryCounts{1, 0, 1, 1, 7}));

    // Nobody else may open the file while the pass runs.
    FileHandle held(CreateFileW((right / "locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    const LogLines log;
    const PassResult pass = runPass(pair.selection(), nullptr);
    held.close();

    const std::map<std::string, uint32_t> expected{
        {"a\\moved.dat|b\\moved.dat", 0},
        {"differ.txt|differ.txt", kDiffers},
        {"empty.txt|empty.txt", 0},
        {"equal.txt|equal.txt", 0},
        {"large.bin|large.bin", 0},
        {"large_differ.bin|large_differ.bin", kDiffers},
        {"locked.txt|locked.txt", kPending},
        {"photo_01.jpg|photo_01_edited.jpg", kDiffers},
    };
    EXPECT_EQ(pair.pairFlags(), expected);

    // Seven pairs queued, one task each; the empty pair never.
    EXPECT_EQ(pass.counters.queuedTasks, 7);
    EXPECT_EQ(pass.counters.rowsQueued, 7u);
    EXPECT_EQ(pass.counters.rowsFinished, 7u);
    EXPECT_EQ(pass.counters.doneBytes, pass.counters.queuedBytes);
    // Every file but the held one, read once and whole.
    EXPECT_EQ(pass.bytesRead, 2 * (1000 + 1000 + 2 * kLargeFile + 5 + 10) + 1000);
    EXPECT_EQ(pass.filesRead, 13u);
    EXPECT_EQ(pass.failures, 1u);
    EXPECT_EQ(log.count("content hash failed: " + str::path_to_utf8(right / "locked.txt") + " ("), 1);

    pair.selection().invalidateSummary();
    EXPECT_EQ(pair.selection().summaryCounts(), (EntryCounts{4, 3, 1, 1, 1}));
}

// A folder whose name ends in a space is another folder than the one of the
// name without it (Windows keeps the space behind "\\?\" or before a
// separator). Its files are read, and keyed in the cache, as that folder's:
// the twin holds the left side's bytes under the same sizes and times, so a
// read of the twin's file, or a cache row shared with it, calls the pairs
// equal.
TEST(ContentPass, ReadsTheFilesOfTheFolderTheListingOpened) {
    const auto makeFolder = [](const std::wstring& extended) {
        ASSERT_TRUE(CreateDirectoryW(extended.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    };
    const std::string small = bytesOf(700, 6);
    const std::string large = bytesOf(kLargeFile, 7);
    const std::map<std::string, uint32_t> differing{
        {"a.txt|a.txt", kDiffers},
        {"sub \\large.bin|sub \\large.bin", kDiffers},
    };
    struct Spelling {
        const char* what;
        std::wstring (*spelt)(const std::wstring& plainFolder);
    };
    const Spelling spellings[] = {
        {"behind \\\\?\\", [](const std::wstring& folder) { return L"\\\\?\\" + folder + L" "; }},
        {"with a separator after it", [](const std::wstring& folder) { return folder + L" \\"; }},
    };
    for (const Spelling& spelling : spellings) {
        for (const bool twin : {true, false}) {
            SCOPED_TRACE(std::string(spelling.what) + (twin ? ", beside its twin" : ", alone"));
            TempFolder disk;
            // Every folder is made as it is named: a plain path would lose
            // the space that ends the last name.
            const std::wstring left = L"\\\\?\\" + (disk.path() / "left").wstring();
            const std::wstring plainRight = (disk.path() / "right").wstring();
            const std::wstring right = L"\\\\?\\" + plainRight + L" ";
            for (const std::wstring& folder : {left, left + L"\\sub ", right, right + L"\\sub ", right + L"\\sub"})
                makeFolder(folder);
            write_file_at(left + L"\\a.txt", small, kNoon);
            write_file_at(left + L"\\sub \\large.bin", large, kNoon);
            write_file_at(right + L"\\a.txt", lastByteChanged(small), kNoon);
            write_file_at(right + L"\\sub \\large.bin", lastByteChanged(large), kNoon);
            // A twin of the subfolder beside it holds the left bytes.
            write_file_at(right + L"\\sub\\large.bin", large, kNoon);
            for (const std::wstring& folder : {left + L"\\sub ", right + L"\\sub ", right + L"\\sub"})
                testing_support::set_folder_time(folder, kNoon);
            const std::wstring cacheFile = (disk.path() / "cache" / "hashcache.db").wstring();
            if (twin) {
                // The twin holds the left bytes, and the cache knows them.
                makeFolder(L"\\\\?\\" + plainRight);
                makeFolder(L"\\\\?\\" + plainRight + L"\\sub ");
                write_file_at(plainRight + L"\\a.txt", small, kNoon);
                write_file_at(L"\\\\?\\" + plainRight + L"\\sub \\large.bin", large, kNoon);
                testing_support::set_folder_time(L"\\\\?\\" + plainRight + L"\\sub ", kNoon);
                HashCache cache(cacheFile);
                ComparedPair pair(left, plainRight);
                ASSERT_TRUE(pair.analysed()) << pair.selection().errorText();
                runPass(pair.selection(), &cache);
                ASSERT_EQ(pair.pairFlags(), (std::map<std::string, uint32_t>{{"a.txt|a.txt", 0},
                                                                            {"sub \\large.bin|sub \\large.bin", 0}}));
            }
            for (const bool cached : {false, true}) {
                SCOPED_TRACE(cached ? "through the cache" : "read");
                HashCache cache(cacheFile);
                ComparedPair pair(left, spelling.spelt(plainRight));
                ASSERT_TRUE(pair.analysed()) << pair.selection().errorText();
                const PassResult pass = runPass(pair.selection(), &cache);
                std::map<std::string, uint32_t> flags = pair.pairFlags();
                EXPECT_EQ(flags, differing);
                EXPECT_EQ(pass.failures, 0u);
                if (cached)
                    EXPECT_EQ(pass.bytesRead, 0u) << "the rows of the folder opened are its own";
            }
        }
    }
}

// Members of an archive side carry the hashes their listing took: only the
// folder side is read, and members compare by content like files do. A
// member without a hash stays undecided, neither equal nor different.
TEST(ContentPass, AnArchiveSideComparesByTheHashesItsListingTook) {
    TempFolder disk;
    const fs::path left = disk.path() / "left";
    const fs::path archive = disk.path() / "right.tar";
    const std::string text = bytesOf(1000, 6);
    const std::string large = bytesOf(kLargeFile, 7);
    write_file_at(left / "equal.txt", text, kNoon);
    write_file_at(left / "sub" / "large.bin", large, kNoon);
    write_file_at(left / "differ.txt", text, kNoon);
    testing_support::write_tar(archive,
                               {{"equal.txt", text}, {"sub/large.bin", large}, {"differ.txt", lastByteChanged(text)}},
                               1'700'000'000);
    // As /report --content compares: by size and content alone.
    ComparedPair pair(left, archive, dir_flags::IgnoreDate | dir_flags::IgnoreTime);
    ASSERT_TRUE(pair.analysed()) << pair.selection().errorText();
    ASSERT_TRUE(pair.selection().item(1).isArchive());
    const std::map<std::string, uint32_t> pending{{"differ.txt|differ.txt", kPending},
                                                  {"equal.txt|equal.txt", kPending},
                                                  {"sub\\large.bin|sub\\large.bin", kPending}};
    ASSERT_EQ(pair.pairFlags(), pending);

    const PassResult pass = runPass(pair.selection(), nullptr);
    const std::map<std::string, uint32_t> settled{{"differ.txt|differ.txt", kDiffers},
                                                  {"equal.txt|equal.txt", 0},
                                                  {"sub\\large.bin|sub\\large.bin", 0}};
    EXPECT_EQ(pair.pairFlags(), settled);
    EXPECT_EQ(pass.filesRead, 3u) << "the folder side alone";
    EXPECT_EQ(pass.bytesRead, 2 * text.size() + large.size());
    pair.selection().invalidateSummary();
    EXPECT_EQ(pair.selection().summaryCounts(), (EntryCounts{2, 1, 0, 0, 0}));

    // A member the listing could not hash: its row waits and counts apart,
    // and its partner is not read for it.
    for (DiffRow& row : pair.selection().table().rows) {
        const FFPtr member = pair.selection().item(1).baseItem()->entryAt(row.right);
        if (member && member->name == L"equal.txt") {
            member->contentHash = ContentHash{};
            row.setFlags(kPending);
        }
    }
    const PassResult again = runPass(pair.selection(), nullptr);
    EXPECT_EQ(pair.pairFlags().at("equal.txt|equal.txt"), kPending);
    EXPECT_EQ(again.filesRead, 0u);
    EXPECT_EQ(again.counters.rowsQueued, 0u);
    pair.selection().invalidateSummary();
    EXPECT_EQ(pair.selection().summaryCounts(), (EntryCounts{1, 1, 0, 0, 1}));
}

TEST(ContentPass, AnUnreadableFileLeavesItsRowPendingWithoutReportingIt) {
    TempFolder disk;
    const fs::path left = disk.path() / "left";
    const fs::path right = disk.path() / "right";
    for (const fs::path& root : {left, right})
        write_file_at(root / "held.txt", "held", kNoon);
    ComparedPair pair(left, right);
    ASSERT_TRUE(pair.analysed()) << pair.selection().errorText();

    FileHandle held(CreateFileW((left / "held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    const LogLines log;
    const PassResult pass = runPass(pair.selection(), nullptr);
    EXPECT_EQ(pair.pairFlags().at("held.txt|held.txt"), kPending);
    EXPECT_FALSE(pass.rowReported);
    EXPECT_EQ(log.count("content hash failed: " + str::path_to_utf8(left / "held.txt")), 1);

    // Once the file is free, the next pass takes the row again.
    held.close();
    const PassResult again = runPass(pair.selection(), nullptr);
    EXPECT_EQ(pair.pairFlags().at("held.txt|held.txt"), 0u);
    EXPECT_TRUE(again.rowReported);
}

FILETIME writeTimeOf(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    return data.ftLastWriteTime;
}

void setWriteTime(const fs::path& path, const FILETIME& time) {
    const FileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
}

TEST(ContentPass, ASecondComparisonReadsNothingTheCacheKnows) {
    TempFolder disk;
    const fs::path left = disk.path() / "left";
    const fs::path right = disk.path() / "right";
    const std::wstring cacheFile = (disk.path() / "cache" / "hashcache.db").wstring();
    struct PairFile {
        const char* name;
        std::string leftBytes;
        std::string rightBytes;
    };
    const std::vector<PairFile> files{
        {"same.txt", bytesOf(700, 3), bytesOf(700, 3)},
        {"other.txt", bytesOf(700, 4), lastByteChanged(bytesOf(700, 4))},
        {"sub\\large.bin", bytesOf(kLargeFile, 5), bytesOf(kLargeFile, 5)},
    };
    uint64_t allBytes = 0;
    for (const PairFile& file : files) {
        write_file_at(left / file.name, file.leftBytes, kNoon);
        write_file_at(right / file.name, file.rightBytes, kNoon);
        allBytes += file.leftBytes.size() + file.rightBytes.size();
    }
    for (const fs::path& root : {left, right})
        testing_support::set_folder_time(root / "sub", kNoon);
    const std::map<std::string, uint32_t> firstVerdict{
        {"other.txt|other.txt", kDiffers},
        {"same.txt|same.txt", 0},
        {"sub\\large.bin|sub\\large.bin", 0},
    };
    const uint64_t pairs = files.size();

    {
        HashCache cache(cacheFile);
        ASSERT_TRUE(cache.isOpen());
        ComparedPair pair(left, right);
        ASSERT_TRUE(pair.analysed());
        const PassResult pass = runPass(pair.selection(), &cache);
        EXPECT_EQ(pair.pairFlags(), firstVerdict);
        EXPECT_EQ(pass.bytesRead, allBytes);
        EXPECT_EQ(cache.misses(), 2 * pairs);
    }
    {
        SCOPED_TRACE("a new cache on the same file");
        HashCache cache(cacheFile);
        ComparedPair pair(left, right);
        ASSERT_TRUE(pair.analysed());
        const PassResult pass = runPass(pair.selection(), &cache);
        EXPECT_EQ(pair.pairFlags(), firstVerdict);
        EXPECT_EQ(pass.bytesRead, 0u);
        EXPECT_EQ(pass.filesRead, 0u);
        EXPECT_EQ(cache.hits(), 2 * pairs);
        EXPECT_EQ(cache.misses(), 0u);
        // The progress still completes.
        EXPECT_EQ(pass.counters.doneBytes, allBytes);
    }

    // Other bytes of the same length behind the same size and time: only
    // reading tells, and the cache is trusted not to.
    for (const PairFile& file : files) {
        const fs::path path = right / file.name;
        const FILETIME written = writeTimeOf(path);
        testing_support::write_file(path, bytesOf(file.rightBytes.size(), 9));
        setWriteTime(path, written);
    }
    {
        SCOPED_TRACE("right files rewritten, times restored");
        HashCache cache(cacheFile);
        ComparedPair pair(left, right);
        ASSERT_TRUE(pair.analysed());
        const PassResult pass = runPass(pair.selection(), &cache);
        EXPECT_EQ(pair.pairFlags(), firstVerdict);
        EXPECT_EQ(pass.bytesRead, 0u);
        EXPECT_EQ(cache.hits(), 2 * pairs);
    }
    {
        SCOPED_TRACE("re-verified");
        HashCache cache(cacheFile);
        cache.setReverify(true);
        ComparedPair pair(left, right);
        ASSERT_TRUE(pair.analysed());
        const PassResult pass = runPass(pair.selection(), &cache);
        for (const auto& [name, flags] : pair.pairFlags())
            EXPECT_EQ(flags, kDiffers) << name;
        EXPECT_EQ(pass.bytesRead, allBytes);
        EXPECT_EQ(cache.hits(), 0u);
        // Re-verify lasts one pass, and the pass stored what it read.
        EXPECT_FALSE(cache.reverify());
    }
    {
        SCOPED_TRACE("after the re-verify");
        HashCache cache(cacheFile);
        ComparedPair pair(left, right);
        ASSERT_TRUE(pair.analysed());
        const PassResult pass = runPass(pair.selection(), &cache);
        for (const auto& [name, flags] : pair.pairFlags())
            EXPECT_EQ(flags, kDiffers) << name;
        EXPECT_EQ(pass.bytesRead, 0u);
    }
}

}  // namespace
