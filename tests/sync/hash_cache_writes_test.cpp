// The hash cache beside a synchronisation run: the rows of every path a plan
// may change go before the run, and after it a copy, a rename and a deletion
// leave the rows as the files are, keyed as the next comparison keys them
// whichever spelling of the target the run was given.
#include "sync/hash_cache_writes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bgd/console_content_pass.h"
#include "bgd/hash_cache.h"
#include "bgd/hash_cache_key.h"
#include "compare/item_selection.h"
#include "file/long_path.h"
#include "support/current_folder.h"
#include "support/folder_selection.h"
#include "support/folder_tree.h"
#include "support/temp_folder.h"
#include "sync/sync_executor.h"
#include "util/status_io.h"
#include "util/str.h"
#include "util/xxh3.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LocalTime;
using testing_support::TempFolder;
using testing_support::write_file_at;

constexpr LocalTime kEarly{2024, 5, 1, 9, 0, 0};
constexpr LocalTime kLate{2024, 5, 1, 15, 0, 0};

using testing_support::CurrentFolder;

struct FileStamp {
    uint64_t size = 0;
    uint64_t time = 0;
};

FileStamp stamp_of(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) << path.string();
    return {static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow,
            static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime};
}

// The pairs of the two folders that differ after a content pass through the cache.
uint64_t differences_by_content(const fs::path& left, const fs::path& right, HashCache& cache) {
    CompareSettings settings = testing_support::folders_by_name(
        static_cast<int16_t>(dir_flags::Recursive | dir_flags::IgnoreDate | dir_flags::IgnoreTime));
    ItemSelection selection(settings);
    testing_support::set_folders(selection, left, right);
    EXPECT_TRUE(selection.analyze(NullStatusIO::instance()));
    runConsoleContentPass(selection, &cache, 0);
    selection.invalidateSummary();
    const EntryCounts& counts = selection.summaryCounts();
    return static_cast<uint64_t>(counts.different + counts.onlyLeft + counts.onlyRight);
}

class HashCacheWritesTest : public testing::Test {
protected:
    void SetUp() override {
        left_ = disk_.path() / L"L";
        right_ = disk_.path() / L"R";
        fs::create_directories(left_);
        fs::create_directories(right_);
    }

    std::string keyIn(const fs::path& folder, const std::wstring& name) const {
        return str::to_utf8(joinPath(hash_cache_folder_spelling(folder.wstring()), name));
    }

    TempFolder disk_;
    fs::path left_;
    fs::path right_;
    HashCache cache_{(disk_.path() / L"hashcache.db").wstring()};
};

TEST_F(HashCacheWritesTest, ACopyARenameAndADeletionLeaveNoRowThatVouchesForOldBytes) {
    ASSERT_TRUE(cache_.isOpen());
    // The copy keeps its source's size and time, which the file it replaces has too.
    write_file_at(left_ / L"f.txt", "AAAA", kEarly);
    write_file_at(right_ / L"f.txt", "BBBB", kEarly);
    // The renamed file takes a name whose former file had its size and time.
    write_file_at(left_ / L"new.txt", "XX", kLate);
    write_file_at(right_ / L"old.txt", "XX", kLate);
    write_file_at(right_ / L"gone" / L"g.txt", "G", kEarly);
    const FileStamp renamed = stamp_of(right_ / L"old.txt");
    cache_.addPending({keyIn(right_, L"new.txt"), static_cast<int64_t>(renamed.size),
                       static_cast<int64_t>(renamed.time), xxh3::hash64("YY", 2), utc_day_now()});
    ASSERT_GT(differences_by_content(left_, right_, cache_), 0u);

    const std::vector<SyncAction> plan = {
        {SyncActionKind::CopyChanged, L"f.txt", L"f.txt", 4},
        {SyncActionKind::Rename, L"old.txt", L"new.txt"},
        {SyncActionKind::Delete, {}, L"gone\\g.txt"},
        {SyncActionKind::Delete, {}, L"gone"},
    };
    {
        // The run is given its roots relative, the target with a forward slash.
        const CurrentFolder here(disk_.path());
        sync::HashCacheWrites writes(cache_, L"R/");
        writes.forgetPlanned(plan);
        const FileStamp copied = stamp_of(right_ / L"f.txt");
        EXPECT_FALSE(cache_.lookup(str::to_utf16(keyIn(right_, L"f.txt")), copied.size, copied.time).valid);
        EXPECT_FALSE(cache_.lookup(str::to_utf16(keyIn(right_, L"new.txt")), renamed.size, renamed.time).valid);

        sync::SyncExecutorSettings settings;
        settings.permanent = true;
        settings.writes = &writes;
        sync::SyncExecutor executor(L"L", L"R/", std::move(settings));
        const sync::SyncResult result = executor.execute(plan);
        ASSERT_TRUE(result.errors.empty()) << result.errors.front().message;
        EXPECT_TRUE(writes.commit());
    }
    EXPECT_EQ(cache_.waitingEditCount(), 0u);
    EXPECT_EQ(differences_by_content(left_, right_, cache_), 0u);
    const FileStamp deleted{1, stamp_of(left_ / L"f.txt").time};
    EXPECT_FALSE(cache_.lookup(str::to_utf16(keyIn(right_ / L"gone", L"g.txt")), deleted.size, deleted.time).valid);
}

// A rename that finds its file edited under the size and write time the
// comparison saw is refused, and the file's row then holds what it read,
// not the hash remembered for that size and time: the next comparison sees
// the edit without reading the file again.
TEST_F(HashCacheWritesTest, ARenameThatFindsItsFileEditedLeavesTheHashItRead) {
    ASSERT_TRUE(cache_.isOpen());
    write_file_at(right_ / L"old.txt", "XXXX", kLate);
    const FileStamp seen = stamp_of(right_ / L"old.txt");
    const std::string key = keyIn(right_, L"old.txt");
    cache_.addPending({key, static_cast<int64_t>(seen.size), static_cast<int64_t>(seen.time), xxh3::hash64("XXXX", 4),
                       utc_day_now()});
    cache_.flush();
    write_file_at(right_ / L"old.txt", "YYYY", kLate);
    ASSERT_EQ(stamp_of(right_ / L"old.txt").time, seen.time);

    SyncAction rename{SyncActionKind::Rename, L"old.txt", L"new.txt"};
    rename.expect = TargetExpectation::File;
    rename.expectedSize = seen.size;
    rename.expectedWriteTime = seen.time;
    rename.hashExpected = true;
    rename.expectedHash = xxh3::hash64("XXXX", 4);
    {
        sync::HashCacheWrites writes(cache_, right_.wstring());
        writes.forgetPlanned({rename});
        sync::SyncExecutorSettings settings;
        settings.permanent = true;
        settings.writes = &writes;
        sync::SyncExecutor executor(left_.wstring(), right_.wstring(), std::move(settings));
        const sync::SyncResult result = executor.execute({rename});
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].message, "changed since the comparison - left unchanged");
        EXPECT_TRUE(writes.commit());
    }
    const ContentHash row = cache_.lookup(str::to_utf16(key), seen.size, seen.time);
    ASSERT_TRUE(row.valid);
    EXPECT_EQ(row.value, xxh3::hash64("YYYY", 4));
    EXPECT_FALSE(fs::exists(right_ / L"new.txt"));
}

// Every spelling of a path below the target maps to the key the content
// pass forms: a written file's known hash is stored there, an unknown one
// forgotten, a renamed file takes its row along, a removed folder its rows.
TEST_F(HashCacheWritesTest, EachChangeReachesTheRowOfItsPathWhateverTheSpelling) {
    fs::create_directories(right_ / L"sub");
    const CurrentFolder here(disk_.path());
    sync::HashCacheWrites writes(cache_, L"R\\");
    const std::string expected = keyIn(right_ / L"sub", L"a.txt");
    const std::wstring spellings[] = {
        L"R\\sub\\a.txt",
        (right_ / L"sub" / L"a.txt").wstring(),
        L"\\\\?\\" + (right_ / L"sub" / L"a.txt").wstring(),
        L"R/sub/a.txt",
        (right_ / L"sub" / L"." / L"a.txt").wstring(),
    };
    for (const std::wstring& spelling : spellings)
        EXPECT_EQ(writes.keyOf(spelling), expected) << fs::path(spelling).string();

    const std::string b = keyIn(right_ / L"sub", L"b.txt");
    const std::string before = keyIn(right_ / L"sub", L"old.bin");
    const std::string after = keyIn(right_ / L"sub", L"new.bin");
    const std::string inside = keyIn(right_ / L"sub" / L"dir", L"x.bin");
    for (const std::string& key : {expected, b, before, inside})
        cache_.addPending({key, 3, 1234, 0x77, utc_day_now()});
    ASSERT_EQ(cache_.flush(), FlushOutcome::Written);

    writes.fileWritten(L"R\\sub\\a.txt", 3, 1234, 0xABCDu);
    writes.fileWritten(L"R\\sub\\b.txt", 3, 1234, std::nullopt);
    writes.fileRenamed(L"R\\sub\\old.bin", (right_ / L"sub" / L"new.bin").wstring());
    writes.fileRemoved(L"R/sub/dir");
    EXPECT_TRUE(writes.commit());
    struct Case {
        const std::string& key;
        bool found;
        uint64_t hash;
    };
    const Case cases[] = {
        {expected, true, 0xABCD}, {b, false, 0}, {before, false, 0}, {after, true, 0x77}, {inside, false, 0}};
    for (const Case& c : cases) {
        const ContentHash stored = cache_.lookup(str::to_utf16(c.key), 3, 1234);
        EXPECT_EQ(stored.valid != 0, c.found) << c.key;
        if (c.found) {
            EXPECT_EQ(stored.value, c.hash) << c.key;
        }
    }
}

}  // namespace
