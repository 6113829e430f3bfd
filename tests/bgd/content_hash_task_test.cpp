// The pieces under a content pass: how one entry gets its hash (entry,
// cache, file), which large pairs are read by two workers, and how two side
// tasks meet to settle their row.
#include <windows.h>

#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bgd/bgd_queue.h"
#include "bgd/content_hash_resolve.h"
#include "bgd/content_hash_task.h"
#include "bgd/content_task_factory.h"
#include "bgd/hash_cache.h"
#include "bgd/selection_pass_rows.h"
#include "compare/item_selection.h"
#include "file/file_stamp.h"
#include "support/folder_selection.h"
#include "support/folder_tree.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LocalTime;
using testing_support::LogLines;
using testing_support::TempFolder;
using testing_support::write_file;
using testing_support::write_file_at;

constexpr LocalTime kNoon{2024, 5, 1, 12, 0, 0};
constexpr size_t kLargeFile = 300 * 1024;

// A file read through the path its cache row keys.
ContentPath same_spelling(const std::wstring& path) {
    return ContentPath{path, path};
}

std::string bytesOf(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 13 + i / 101 + seed);
    return bytes;
}

uint64_t xxh3(const std::string& bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

FileStamp stampOf(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    return FileStamp{(static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                     (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         data.ftLastWriteTime.dwLowDateTime};
}

// An entry as the scan records a file, with the size and time given.
FF entryWith(uint64_t size, uint64_t writeTime) {
    return FF(0, 0, 0, 0, L"f", size, writeTime);
}

TEST(ResolveContentHash, TakesTheEntrysHashThenTheCacheThenTheFile) {
    TempFolder disk;
    const fs::path file = disk.path() / "file.bin";
    const std::string bytes = bytesOf(1000, 1);
    write_file(file, bytes);
    const FileStamp stamp = stampOf(file);
    HashCache cache((disk.path() / "hashcache.db").wstring());
    ASSERT_TRUE(cache.isOpen());

    ContentReadCounters reads;
    std::atomic<uint64_t> progress{0};
    bool served = true;
    FF entry = entryWith(stamp.size, stamp.writeTime);
    ASSERT_TRUE(resolveContentHash(&cache, entry, same_spelling(file.wstring()), nullptr, &progress, served, &reads));
    EXPECT_FALSE(served);
    EXPECT_EQ(entry.contentHash, (ContentHash{xxh3(bytes), 1}));
    EXPECT_EQ(progress.load(), bytes.size());
    EXPECT_EQ(reads.bytes.load(), bytes.size());
    EXPECT_EQ(cache.misses(), 1u);
    cache.flush();

    // Known already: nothing asked, nothing read.
    ASSERT_TRUE(resolveContentHash(&cache, entry, same_spelling(file.wstring()), nullptr, &progress, served, &reads));
    EXPECT_TRUE(served);
    EXPECT_EQ(cache.hits() + cache.misses(), 1u);

    // A fresh entry of the same file is served by the cache.
    FF again = entryWith(stamp.size, stamp.writeTime);
    ASSERT_TRUE(resolveContentHash(&cache, again, same_spelling(file.wstring()), nullptr, &progress, served, &reads));
    EXPECT_TRUE(served);
    EXPECT_EQ(again.contentHash, entry.contentHash);
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_EQ(reads.bytes.load(), bytes.size());
    EXPECT_EQ(reads.files.load(), 1u);
}

// The scan saw an older version of the file: the cache row names the size
// and time of the version that was hashed, so it never vouches for bytes it
// did not see.
TEST(ResolveContentHash, StoresTheStampOfTheVersionItHashed) {
    TempFolder disk;
    const fs::path file = disk.path() / "file.bin";
    write_file(file, bytesOf(500, 2));
    const FileStamp scanned = stampOf(file);
    write_file_at(file, bytesOf(800, 3), kNoon);
    const FileStamp hashed = stampOf(file);
    ASSERT_NE(scanned, hashed);

    const std::wstring cachePath = (disk.path() / "hashcache.db").wstring();
    {
        HashCache cache(cachePath);
        FF entry = entryWith(scanned.size, scanned.writeTime);
        bool served = true;
        ASSERT_TRUE(resolveContentHash(&cache, entry, same_spelling(file.wstring()), nullptr, nullptr, served));
        EXPECT_EQ(entry.contentHash.value, xxh3(bytesOf(800, 3)));
    }
    HashCache cache(cachePath);
    EXPECT_FALSE(cache.lookup(file.wstring(), scanned.size, scanned.writeTime).valid);
    EXPECT_EQ(cache.lookup(file.wstring(), hashed.size, hashed.writeTime), (ContentHash{xxh3(bytesOf(800, 3)), 1}));
}

TEST(ResolveContentHash, StreamsLargeFilesBeyondTheOldPathLimit) {
    TempFolder disk;
    std::wstring folder = disk.path().wstring();
    for (int level = 0; level < 5; ++level) {
        folder += L"\\" + std::wstring(60, static_cast<wchar_t>(L'k' + level));
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    }
    const std::wstring path = folder + L"\\large.bin";
    ASSERT_GT(path.size(), 260u);
    const std::string bytes = bytesOf(kLargeFile, 4);
    {
        FileHandle file(CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        DWORD put = 0;
        ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
    }

    const LogLines log;
    FF entry = entryWith(bytes.size(), 1);
    bool served = true;
    ContentReadCounters reads;
    ASSERT_TRUE(resolveContentHash(nullptr, entry, same_spelling(path), nullptr, nullptr, served, &reads));
    EXPECT_EQ(entry.contentHash, (ContentHash{xxh3(bytes), 1}));
    EXPECT_EQ(reads.bytes.load(), bytes.size());
    EXPECT_EQ(log.count("content hash failed"), 0);
}

TEST(ResolveContentHash, FailsQuietlyWhenCancelledAndLoudlyOtherwise) {
    TempFolder disk;
    const fs::path large = disk.path() / "large.bin";
    write_file(large, bytesOf(kLargeFile, 5));
    const LogLines log;
    bool served = true;

    const std::atomic<bool> cancel{true};
    FF cancelled = entryWith(kLargeFile, 1);
    EXPECT_FALSE(resolveContentHash(nullptr, cancelled, same_spelling(large.wstring()), &cancel, nullptr, served));
    EXPECT_FALSE(cancelled.contentHash.valid);
    EXPECT_EQ(log.count("content hash failed"), 0);

    FF missing = entryWith(10, 1);
    const fs::path none = disk.path() / "none.txt";
    EXPECT_FALSE(resolveContentHash(nullptr, missing, same_spelling(none.wstring()), nullptr, nullptr, served));
    EXPECT_FALSE(missing.contentHash.valid);
    EXPECT_EQ(log.count("content hash failed: " + str::path_to_utf8(none) + " ("), 1);
}

constexpr uint64_t kFiletimeOf2020 = 132223104000000000;  // 2020-01-01 UTC
constexpr uint64_t kFiletimeTicksPerSecond = 10000000;

// A writer keeps replacing a file above the small-file size (truncate, then
// two halves) while it is hashed: a hash given out is that of a version the
// file really had, and only such a hash leaves a cache row; every other try
// is a logged failure.
TEST(ResolveContentHash, AFileRewrittenWhileHashedGivesAWholeVersionOrNothing) {
    constexpr size_t kHalf = kLargeFile / 2;
    constexpr int kRuns = 200;
    constexpr DWORD kLongerThanClockTickMs = 20;
    TempFolder disk;
    const fs::path path = disk.path() / "busy.bin";
    const std::string versions[2] = {bytesOf(kLargeFile, 10), bytesOf(kLargeFile, 11)};
    // A write in progress adds its bytes page by page: a writer held up
    // between two pages (a busy machine) leaves a prefix of the version it
    // writes, with one size and time, long enough to be read whole. Such a
    // prefix is a state the file really held; a mix of two versions is not.
    constexpr size_t kPage = 4096;
    std::vector<uint64_t> possible{xxh3("")};
    for (const std::string& version : versions) {
        for (size_t length = kPage; length < kLargeFile; length += kPage)
            possible.push_back(xxh3(version.substr(0, length)));
        possible.push_back(xxh3(version.substr(0, kHalf)));
        possible.push_back(xxh3(version));
    }
    write_file(path, versions[0]);
    HashCache cache((disk.path() / "hashcache.db").wstring());
    ASSERT_TRUE(cache.isOpen());
    const LogLines log;

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The file system keeps write times at its clock tick (a few
        // milliseconds here), and a whole rewrite fits in one tick: no size
        // and time check can see that. A real writer is slower than the tick;
        // this one gives every state of the file a write time of its own: a
        // set stamp after each step, and a pause longer than the tick after
        // each write, whose own time (the clock's) lasts until the next stamp.
        uint64_t stampTicks = kFiletimeOf2020;
        const auto restamp = [&](HANDLE file) {
            stampTicks += kFiletimeTicksPerSecond;
            const FILETIME stamp{static_cast<DWORD>(stampTicks), static_cast<DWORD>(stampTicks >> 32)};
            SetFileTime(file, nullptr, nullptr, &stamp);
        };
        for (int turn = 0; !stop.load(); ++turn) {
            FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file)
                continue;
            SetEndOfFile(file.get());
            Sleep(kLongerThanClockTickMs);
            restamp(file.get());
            for (size_t offset = 0; offset < kLargeFile; offset += kHalf) {
                DWORD put = 0;
                WriteFile(file.get(), versions[turn % 2].data() + offset, static_cast<DWORD>(kHalf), &put, nullptr);
                Sleep(kLongerThanClockTickMs);
                restamp(file.get());
            }
        }
    });
    int hashed = 0;
    int failed = 0;
    for (int run = 0; run < kRuns; ++run) {
        FF entry = entryWith(kLargeFile, 1);
        bool served = true;
        if (!resolveContentHash(&cache, entry, same_spelling(path.wstring()), nullptr, nullptr, served)) {
            ++failed;
            EXPECT_FALSE(entry.contentHash.valid);
            continue;
        }
        ++hashed;
        EXPECT_NE(std::find(possible.begin(), possible.end(), entry.contentHash.value), possible.end())
            << "run " << run << " gave the hash of bytes the file never held at once";
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(cache.pendingCount(), static_cast<size_t>(hashed));
    EXPECT_EQ(log.count("content hash failed: " + str::path_to_utf8(path)), failed);
    RecordProperty("hashed", hashed);
}

TEST(SplitRule, TwoWorkersOnlyWhereTheyDoNotFightOverOneDisk) {
    const VolumeInfo ssd0{true, 0, false};
    const VolumeInfo ssd1{true, 1, false};
    const VolumeInfo disk0{false, 0, false};
    const VolumeInfo disk1{false, 1, false};
    const VolumeInfo unknownSsd{true, -1, false};
    const VolumeInfo unknownDisk{false, -1, false};
    const VolumeInfo share{false, -1, true};
    constexpr uint64_t kLarge = kSplitPairBytes;
    struct Case {
        const char* what;
        uint64_t leftSize, rightSize;
        VolumeInfo left, right;
        const wchar_t* leftRoot;
        const wchar_t* rightRoot;
        bool split;
    };
    const Case cases[] = {
        {"one file below the size", kLarge, kLarge - 1, ssd0, ssd1, L"C:", L"D:", false},
        {"two solid-state drives", kLarge, kLarge, ssd0, ssd1, L"C:", L"D:", true},
        {"one solid-state drive", kLarge, kLarge, ssd0, ssd0, L"C:", L"C:", true},
        {"one spinning disk", kLarge, kLarge, disk0, disk0, L"C:", L"D:", false},
        {"two spinning disks", kLarge, kLarge, disk0, disk1, L"C:", L"D:", true},
        {"a drive of each kind", kLarge, kLarge, ssd0, disk1, L"C:", L"D:", true},
        {"devices unknown, one root", kLarge, kLarge, unknownSsd, unknownDisk, L"C:", L"C:", false},
        {"devices unknown, two roots", kLarge, kLarge, unknownDisk, unknownDisk, L"C:", L"D:", true},
        {"one server", kLarge, kLarge, share, share, L"\\\\srv", L"\\\\srv", false},
        {"two servers", kLarge, kLarge, share, share, L"\\\\srv", L"\\\\other", true},
        // Roots compare exactly.
        {"one server, other case", kLarge, kLarge, share, share, L"\\\\srv", L"\\\\SRV", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitsPair(c.leftSize, c.rightSize, c.left, c.right, c.leftRoot, c.rightRoot), c.split) << c.what;
}

// Two trees whose pairs are all read by side tasks: the split size is
// lowered for the test and the volumes are two solid-state drives.
class SplitPairs : public testing::Test {
protected:
    void SetUp() override {
        left_ = disk_.path() / "left";
        right_ = disk_.path() / "right";
        write_file_at(left_ / "same.bin", bytesOf(kLargeFile, 6), kNoon);
        write_file_at(right_ / "same.bin", bytesOf(kLargeFile, 6), kNoon);
        write_file_at(left_ / "other.bin", bytesOf(kLargeFile, 7), kNoon);
        write_file_at(right_ / "other.bin", bytesOf(kLargeFile, 8), kNoon);
        write_file_at(left_ / "gone.bin", bytesOf(kLargeFile, 9), kNoon);
        write_file_at(right_ / "gone.bin", bytesOf(kLargeFile, 9), kNoon);
        testing_support::set_folders(selection_, left_, right_);
        ASSERT_TRUE(selection_.analyze(NullStatusIO::instance())) << selection_.errorText();
    }

    uint32_t flagsOf(const std::string& name) {
        for (const DiffRow& row : selection_.table().rows) {
            const auto path = selection_.item(0).entryPath(row.left);
            if (path && str::path_to_utf8(*path) == name)
                return row.loadFlags();
        }
        ADD_FAILURE() << "no row " << name;
        return 0;
    }

    TempFolder disk_;
    fs::path left_;
    fs::path right_;
    const CompareSettings settings_ = testing_support::folders_by_name(dir_flags::Recursive);
    ItemSelection selection_{settings_};
};

TEST_F(SplitPairs, SideTasksMeetToSettleTheirRow) {
    // Deleted after the scan: that side fails, the other still reads.
    ASSERT_TRUE(DeleteFileW((right_ / "gone.bin").c_str()));
    const LogLines log;
    ContentReadCounters reads;
    BgdQueue queue([] { return true; });
    SelectionPassRows rows(selection_);
    // Two solid-state drives.
    const auto volumes = [this](const std::wstring& path) {
        const bool onRight = path.starts_with(right_.wstring());
        return VolumeInfo{true, onRight ? 1 : 0, false};
    };
    SelectionTaskFactory factory(selection_, ContentHashContext{&queue, nullptr, &reads}, volumes, kLargeFile);
    queue.enqueueContentPass(rows, factory, 0);
    queue.waitIdle();

    const BgdQueue::Counters counters = queue.counters(queue.lock());
    EXPECT_EQ(counters.queuedTasks, 6);
    EXPECT_EQ(counters.rowsQueued, 3u);
    EXPECT_EQ(counters.rowsFinished, 3u);
    constexpr uint32_t kSettled =
        RowFlags::Different | RowFlags::NearDifference | RowFlags::ContentPending | RowFlags::HashQueued;
    EXPECT_EQ(flagsOf("same.bin") & kSettled, 0u);
    EXPECT_EQ(flagsOf("other.bin") & kSettled, RowFlags::Different | RowFlags::NearDifference);
    EXPECT_EQ(flagsOf("gone.bin") & kSettled, RowFlags::ContentPending | RowFlags::NearDifference);
    EXPECT_EQ(reads.bytes.load(), 5 * kLargeFile);
    EXPECT_EQ(log.count("content hash failed: " + str::path_to_utf8(right_ / "gone.bin")), 1);
}

TEST_F(SplitPairs, SideTasksNameTheirSideAndReportTheWholePair) {
    const auto oneSolidStateDrive = [](const std::wstring&) { return VolumeInfo{true, -1, false}; };
    SelectionTaskFactory factory(selection_, ContentHashContext{}, oneSolidStateDrive, kLargeFile);
    // Rows in name order: gone, other, same.
    const int32_t index = 2;
    ASSERT_EQ(selection_.item(0).entryPath(selection_.table().rows[index].left), fs::path("same.bin"));
    std::optional<RowTasks> made = factory.tasksFor(index, selection_.table().rowKey(index), false);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->tasks.size(), 2u);
    EXPECT_FALSE(made->remote);
    BgdTask& leftTask = *made->tasks[0];
    BgdTask& rightTask = *made->tasks[1];
    EXPECT_EQ(rightTask.describe(), "side=1, file=" + str::path_to_utf8(right_ / "same.bin"));
    EXPECT_EQ(leftTask.describe(), "side=0, file=" + str::path_to_utf8(left_ / "same.bin"));
    EXPECT_EQ(leftTask.totalBytes(), kLargeFile);

    leftTask.run();
    // The left side's task already shows the left half of the pair done.
    EXPECT_EQ(rightTask.done(0), kLargeFile);
    EXPECT_EQ(rightTask.done(1), 0u);
    EXPECT_NE(selection_.table().rows[static_cast<size_t>(index)].loadFlags() & RowFlags::ContentPending, 0u);
    rightTask.run();
    EXPECT_EQ(selection_.table().rows[static_cast<size_t>(index)].loadFlags() & RowFlags::ContentPending, 0u);
}

TEST_F(SplitPairs, APairBelowTheSplitSizeIsOneTaskNamingBothFiles) {
    int32_t volumesAsked = 0;
    // Only the right side lies on a share, so both sides are asked.
    SelectionTaskFactory factory(selection_, ContentHashContext{}, [&](const std::wstring& path) {
        ++volumesAsked;
        return VolumeInfo{false, -1, path.starts_with(right_.wstring())};
    });
    const int32_t index = 0;
    std::optional<RowTasks> made = factory.tasksFor(index, selection_.table().rowKey(index), false);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->tasks.size(), 1u);
    EXPECT_TRUE(made->remote);
    EXPECT_EQ(volumesAsked, 2);
    const std::string name = str::path_to_utf8(*selection_.item(0).entryPath(selection_.table().rows[0].left));
    EXPECT_EQ(made->tasks[0]->describe(),
              "file1=" + str::path_to_utf8(left_ / name) + ", file2=" + str::path_to_utf8(right_ / name));
    // Once a network volume is known, small pairs ask no more.
    made = factory.tasksFor(index, selection_.table().rowKey(index), true);
    EXPECT_EQ(volumesAsked, 2);
}

}  // namespace
