// The hash cache on real database files: what a lookup finds, how waiting
// rows reach the file, eviction, and what becomes of files that are damaged,
// of a newer schema or held by another running copy.
#include <windows.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bgd/cache_helper_rows.h"
#include "bgd/hash_cache.h"
#include "bgd/hash_cache_journal.h"
#include "bgd/hash_cache_pass.h"
#include "bgd/hash_cache_schema.h"
#include "bgd/raw_database.h"
#include "bgd/sqlite_handles.h"
#include "bgd/volume_info.h"
#include "bgd/wine_network_drive.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RawDatabase;
using testing_support::TempFolder;

constexpr int32_t kToday = 20000;
constexpr DWORD kGuardMs = 100000;  // a hang guard, not a speed goal
constexpr DWORD kLookMs = 100;
// The edit lock bound of the tests that outwait it.
constexpr std::chrono::milliseconds kShortEditLockBound{300};

HashCache::DayClock fixed_day(int32_t day) {
    return [day] { return day; };
}

HashCacheRow row(const std::string& path, int64_t size, int64_t mtime, uint64_t hash, int32_t day = kToday) {
    return {path, size, mtime, hash, day};
}

StoredHashQuery query(const std::string& key, uint64_t size, uint64_t mtime, size_t tag) {
    StoredHashQuery made;
    made.key = key;
    made.size = size;
    made.mtime = mtime;
    made.tag = tag;
    return made;
}

std::wstring db_in(const TempFolder& folder) {
    return (folder.path() / L"hashcache.db").wstring();
}

// A cache file holding `count` rows of numbered paths, closed again.
void make_cache_with_rows(const std::wstring& db, int count) {
    HashCache cache(db, fixed_day(kToday));
    ASSERT_TRUE(cache.isOpen());
    for (int i = 0; i < count; ++i)
        cache.addPending(cache_helper_row(i));
    ASSERT_EQ(cache.flush(), FlushOutcome::Written);
}

// Pages are counted in the file's own page size; the damage ends with the
// file's last page.
void overwrite_pages(const std::wstring& db, int64_t firstPage, int64_t lastPage) {
    int64_t pageSize = 0;
    {
        RawDatabase raw{fs::path(db)};
        pageSize = raw.integer("PRAGMA page_size");
        lastPage = std::min(lastPage, raw.integer("PRAGMA page_count"));
    }
    ASSERT_GT(pageSize, 0);
    ASSERT_GE(lastPage, firstPage) << "the file is too small to damage past its first pages";
    std::mt19937 random(4711);
    std::string noise(static_cast<size_t>((lastPage - firstPage + 1) * pageSize), '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::fstream file(fs::path(db), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((firstPage - 1) * pageSize);
    file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    ASSERT_TRUE(file.good());
}

constexpr int32_t kForeignApplicationId = 0x12345678;
// A schema format SQLite does not read (it reads 1 to 4).
constexpr char kUnknownSchemaFormat = 9;

// Sets the schema format number, the header's big-endian number at byte 44.
void set_schema_format(const std::wstring& db, char format) {
    constexpr std::streamoff kSchemaFormatOffset = 44;
    std::fstream file(fs::path(db), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(kSchemaFormatOffset);
    file.write("\0\0\0", 3);
    file.put(format);
    ASSERT_TRUE(file.good());
}

// Stores one new row and finds it again; the file then passes SQLite's check.
void expect_usable(HashCache& cache, const std::wstring& db) {
    ASSERT_TRUE(cache.isOpen());
    cache.addPending(row("C:\\after\\new.txt", 7, 77, 0x77));
    EXPECT_EQ(cache.flush(), FlushOutcome::Written);
    const ContentHash found = cache.lookup(L"C:\\after\\new.txt", 7, 77);
    EXPECT_TRUE(found.valid);
    EXPECT_EQ(found.value, 0x77u);
    RawDatabase raw{fs::path(db)};
    EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 1);
}

fs::path helper_path() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(std::wstring(self, length)).parent_path() / L"hash_cache_helper.exe";
}

class Event {
public:
    Event()
        : name_(L"corvanta-hash-cache-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter_)),
          handle_(CreateEventW(nullptr, TRUE, FALSE, name_.c_str())) {}
    const std::wstring& name() const { return name_; }
    HANDLE handle() const { return handle_.get(); }
    void set() const { SetEvent(handle_.get()); }

private:
    static inline std::atomic<int> counter_{0};
    std::wstring name_;
    KernelHandle handle_;
};

// Another running copy (hash_cache_helper.exe) in one of its modes.
class Copy : public testing_support::ChildProcess {
public:
    Copy(const std::wstring& arguments, const Event& ready, const Event& go)
        : ChildProcess(L"\"" + helper_path().wstring() + L"\" " + arguments + L" " + ready.name() + L" " + go.name()) {}
    bool running() { return waitForExit(0) == STILL_ACTIVE; }
};

// Waits until the copy says it is ready; false at once when it ended instead.
bool ready(Copy& copy, const Event& event) {
    for (DWORD waited = 0; waited < kGuardMs; waited += kLookMs) {
        if (WaitForSingleObject(event.handle(), kLookMs) == WAIT_OBJECT_0)
            return true;
        if (!copy.running())
            return false;
    }
    return false;
}

std::wstring quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

// The journals beside the cache file, and the ones being written.
size_t journals_in(const TempFolder& folder) {
    size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.starts_with(L"hashcache.db-unsettl"))
            ++count;
    }
    return count;
}

struct Expected {
    const char* path;
    int64_t size;
    int64_t mtime;
    bool trusted;
};

// What lookup and findStored make of each row.
void expect_trust(HashCache& cache, const std::vector<Expected>& rows) {
    ASSERT_TRUE(cache.isOpen());
    std::vector<StoredHashQuery> asked;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Expected& c = rows[i];
        EXPECT_EQ(cache.lookup(str::to_utf16(c.path), c.size, c.mtime).valid != 0, c.trusted) << c.path;
        asked.push_back(query(c.path, c.size, c.mtime, i));
    }
    cache.findStored(asked);
    for (const StoredHashQuery& answered : asked)
        EXPECT_EQ(answered.found.valid != 0, rows[answered.tag].trusted) << answered.key << " (findStored)";
}

TEST(HashCacheLookup, FindsAStoredHashOnlyForTheSamePathSizeAndTime) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    const uint64_t topBitHash = 0xF00DF00DF00DF00Dull;  // stored as a negative integer
    {
        HashCache cache(db, fixed_day(kToday));
        ASSERT_TRUE(cache.isOpen());
        cache.addPending(row("C:\\Tree\\File.txt", 10, 500, topBitHash));
        ASSERT_EQ(cache.flush(), FlushOutcome::Written);
    }
    HashCache cache(db, fixed_day(kToday));  // found again after a new start
    struct Case {
        const char* what;
        const wchar_t* path;
        uint64_t size;
        uint64_t mtime;
        bool hit;
        bool counted;
    };
    const Case cases[] = {
        {"same path, size and time", L"C:\\Tree\\File.txt", 10, 500, true, true},
        {"other size", L"C:\\Tree\\File.txt", 11, 500, false, true},
        {"other time", L"C:\\Tree\\File.txt", 10, 501, false, true},
        {"path in other case", L"C:\\tree\\file.txt", 10, 500, false, true},
        {"long-path form of the path", L"\\\\?\\C:\\Tree\\File.txt", 10, 500, false, true},
        {"unknown path", L"C:\\Tree\\Other.txt", 10, 500, false, true},
        {"time 0", L"C:\\Tree\\File.txt", 10, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t hitsBefore = cache.hits();
        const uint64_t missesBefore = cache.misses();
        const ContentHash found = cache.lookup(c.path, c.size, c.mtime);
        EXPECT_EQ(static_cast<bool>(found.valid), c.hit);
        if (c.hit) {
            EXPECT_EQ(found.value, topBitHash);
        }
        EXPECT_EQ(cache.hits() - hitsBefore, c.hit ? 1u : 0u);
        EXPECT_EQ(cache.misses() - missesBefore, c.counted && !c.hit ? 1u : 0u);
    }
    EXPECT_EQ(cache.pendingCount(), 0u) << "a hit on the row's own day rewrites nothing";
}

TEST(HashCacheLookup, ReverifyMissesUntilTheFreshHashReplacesTheRow) {
    TempFolder folder;
    HashCache cache(db_in(folder), fixed_day(kToday));
    cache.addPending(row("C:\\a.bin", 5, 50, 1));
    ASSERT_EQ(cache.flush(), FlushOutcome::Written);

    cache.setReverify(true);
    EXPECT_FALSE(cache.lookup(L"C:\\a.bin", 5, 50).valid);
    EXPECT_EQ(cache.misses(), 1u);
    EXPECT_EQ(cache.hits(), 0u);
    cache.addPending(row("C:\\a.bin", 5, 50, 2));
    ASSERT_EQ(cache.flush(), FlushOutcome::Written);

    cache.setReverify(false);
    const ContentHash found = cache.lookup(L"C:\\a.bin", 5, 50);
    EXPECT_TRUE(found.valid);
    EXPECT_EQ(found.value, 2u);
}

TEST(HashCacheLookup, AHitOnALaterDayRefreshesTheRowsDayAtTheNextFlush) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    int32_t day = 100;
    HashCache cache(db, [&day] { return day; });
    cache.addPending(row("C:\\a.bin", 5, 50, 9, day));
    ASSERT_EQ(cache.flush(), FlushOutcome::Written);

    EXPECT_TRUE(cache.lookup(L"C:\\a.bin", 5, 50).valid);
    EXPECT_EQ(cache.pendingCount(), 0u);
    day = 101;
    EXPECT_TRUE(cache.lookup(L"C:\\a.bin", 5, 50).valid);
    EXPECT_EQ(cache.pendingCount(), 1u);
    ASSERT_EQ(cache.flush(), FlushOutcome::Written);
    RawDatabase raw{fs::path(db)};
    EXPECT_EQ(raw.integer("SELECT last_used FROM hashes WHERE path='C:\\a.bin'"), 101);
    EXPECT_EQ(raw.integer("SELECT hash FROM hashes WHERE path='C:\\a.bin'"), 9);
}

// Many stored rows between the asked ones make the walk jump instead of
// stepping through them; one path asked twice, rows that differ in size or
// time, paths before the first and after the last row.
TEST(HashCacheFindStored, FindsWhatLookupWouldAndCountsOnlyTheHits) {
    TempFolder folder;
    int32_t day = kToday;
    HashCache cache(db_in(folder), [&day] { return day; });
    cache.addPending(row("C:\\b\\kept.bin", 5, 50, 0xB1));
    cache.addPending(row("C:\\b\\resized.bin", 5, 50, 0xB2));
    cache.addPending(row("C:\\b\\touched.bin", 5, 50, 0xB3));
    for (int i = 0; i < 3 * static_cast<int>(HashCache::kWalkRowsBeforeJump); ++i)
        cache.addPending(row(fmt::format("C:\\c\\between{:03d}.bin", i), 1, 1, 0xC0));
    cache.addPending(row("C:\\d\\old.bin", 7, 70, 0xD1, kToday - 1));
    cache.addPending(row("C:\\d\\\xC3\xA9t\xC3\xA9.bin", 8, 80, 0xD2));
    ASSERT_EQ(cache.flush(), FlushOutcome::Written);

    struct Case {
        StoredHashQuery asked;
        bool found;
        uint64_t hash;
    };
    std::vector<Case> cases = {
        {query("A:\\before.bin", 1, 1, 0), false, 0},
        {query("C:\\b\\kept.bin", 5, 50, 1), true, 0xB1},
        {query("C:\\b\\resized.bin", 6, 50, 2), false, 0},
        {query("C:\\b\\touched.bin", 5, 51, 3), false, 0},
        {query("C:\\c\\between010.bin", 1, 0, 4), false, 0},  // no time: never trusted
        {query("C:\\d\\old.bin", 7, 70, 5), true, 0xD1},
        {query("C:\\d\\\xC3\xA9t\xC3\xA9.bin", 8, 80, 6), true, 0xD2},
        {query("C:\\b\\kept.bin", 5, 50, 7), true, 0xB1},
        {query("C:\\c\\missing.bin", 1, 1, 8), false, 0},
        {query("Z:\\after.bin", 1, 1, 9), false, 0},
    };
    std::vector<StoredHashQuery> queries;
    for (const Case& c : cases)
        queries.push_back(c.asked);
    cache.findStored(queries);

    ASSERT_EQ(queries.size(), cases.size());
    for (const StoredHashQuery& answered : queries) {
        const Case& expected = cases.at(answered.tag);
        EXPECT_EQ(answered.key, expected.asked.key);
        EXPECT_EQ(answered.found.valid != 0, expected.found) << answered.key;
        if (expected.found) {
            EXPECT_EQ(answered.found.value, expected.hash) << answered.key;
        }
    }
    EXPECT_EQ(cache.hits(), 4u);
    EXPECT_EQ(cache.misses(), 0u);
    // The row last used yesterday waits to be stamped with today.
    EXPECT_EQ(cache.pendingCount(), 1u);

    cache.setReverify(true);
    std::vector<StoredHashQuery> again = {query("C:\\b\\kept.bin", 5, 50, 0)};
    cache.findStored(again);
    EXPECT_FALSE(again[0].found.valid);
    EXPECT_EQ(cache.hits(), 4u);
}

TEST(HashCacheLookup, ThreadsLookingUpAndAddingWhileAnotherFlushesAreAllCounted) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    HashCache cache(db, fixed_day(kToday));
    cache.addPending(row("C:\\known.bin", 1, 1, 11));
    ASSERT_EQ(cache.flush(), FlushOutcome::Written);

    constexpr int kThreads = 6;
    constexpr int kRounds = 500;
    std::atomic<bool> stop{false};
    std::thread flusher([&] {
        while (!stop.load()) {
            cache.flush();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> workers;
    std::atomic<int> wrongHashes{0};
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const ContentHash known = cache.lookup(L"C:\\known.bin", 1, 1);
                if (!known.valid || known.value != 11)
                    ++wrongHashes;
                cache.lookup(L"C:\\unknown.bin", 1, 1);
                cache.addPending(row("C:\\t" + std::to_string(t) + "\\" + std::to_string(i), i, i + 1, i));
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    stop = true;
    flusher.join();
    cache.flush();

    EXPECT_EQ(wrongHashes.load(), 0);
    EXPECT_EQ(cache.hits(), static_cast<uint64_t>(kThreads * kRounds));
    EXPECT_EQ(cache.misses(), static_cast<uint64_t>(kThreads * kRounds));
    RawDatabase raw{fs::path(db)};
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM hashes"), 1 + kThreads * kRounds);
}

TEST(HashCacheFlush, AFailedBeginKeepsItsRowsAheadOfRowsAddedLater) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    HashCache cache(db, fixed_day(kToday));
    ASSERT_TRUE(cache.isOpen());
    RawDatabase other{fs::path(db)};
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE")) << other.lastError();

    cache.addPending(row("C:\\x.bin", 1, 1, 100));  // an older hash of x
    cache.addPending(row("C:\\y.bin", 1, 1, 200));
    EXPECT_EQ(cache.flush(), FlushOutcome::Kept);
    EXPECT_EQ(cache.pendingCount(), 2u);
    cache.addPending(row("C:\\x.bin", 1, 1, 101));  // x hashed again since
    cache.addPending(row("C:\\z.bin", 1, 1, 300));
    ASSERT_TRUE(other.exec("ROLLBACK")) << other.lastError();

    EXPECT_EQ(cache.flush(), FlushOutcome::Written);
    EXPECT_EQ(cache.pendingCount(), 0u);
    EXPECT_EQ(cache.lookup(L"C:\\x.bin", 1, 1).value, 101u);
    EXPECT_EQ(cache.lookup(L"C:\\y.bin", 1, 1).value, 200u);
    EXPECT_EQ(cache.lookup(L"C:\\z.bin", 1, 1).value, 300u);
}

TEST(HashCacheFlush, AFailedStoreRollsBackItsWholeBatchAndLaterFlushesStillWrite) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    HashCache cache(db, fixed_day(kToday));
    ASSERT_TRUE(cache.isOpen());
    RawDatabase other{fs::path(db)};
    ASSERT_TRUE(
        other.exec("CREATE TRIGGER refuse BEFORE INSERT ON hashes WHEN NEW.path = 'C:\\m.bin' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;"))
        << other.lastError();

    cache.addPending(row("C:\\a.bin", 1, 1, 1));
    cache.addPending(row("C:\\m.bin", 1, 1, 2));
    cache.addPending(row("C:\\z.bin", 1, 1, 3));
    EXPECT_EQ(cache.flush(), FlushOutcome::Dropped);
    EXPECT_EQ(cache.pendingCount(), 0u);
    EXPECT_EQ(other.integer("SELECT COUNT(*) FROM hashes"), 0);

    ASSERT_TRUE(other.exec("DROP TRIGGER refuse")) << other.lastError();
    cache.addPending(row("C:\\a.bin", 1, 1, 1));
    EXPECT_EQ(cache.flush(), FlushOutcome::Written);
    EXPECT_EQ(other.integer("SELECT COUNT(*) FROM hashes"), 1);
}

TEST(HashCacheEvict, RemovesTheLeastRecentlyUsedRowsDownToNinetyPercentOfTheCap) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    HashCache cache(db, fixed_day(kToday));
    constexpr int kRows = 1500;
    constexpr int kRowsPerDay = 10;
    for (int i = 0; i < kRows; ++i)  // waiting rows: eviction flushes them first
        cache.addPending(row("C:\\f" + std::to_string(i), i, i + 1, i, i / kRowsPerDay));

    RawDatabase raw{fs::path(db)};
    struct Case {
        uint64_t cap;
        int64_t rowsLeft;
    };
    // Cap 0 does nothing at all, not even the flush.
    const Case cases[] = {{0, 0}, {2000, 1500}, {1500, 1500}, {1000, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        cache.evict(c.cap);
        EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM hashes"), c.rowsLeft);
    }
    EXPECT_EQ(cache.pendingCount(), 0u);
    // 600 rows went: exactly the 60 oldest days.
    EXPECT_EQ(raw.integer("SELECT MIN(last_used) FROM hashes"), 60);
    EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
}

TEST(HashCacheClear, ForgetsStoredAndWaitingRows) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    HashCache cache(db, fixed_day(kToday));
    cache.addPending(row("C:\\stored.bin", 1, 1, 1));
    ASSERT_EQ(cache.flush(), FlushOutcome::Written);
    cache.addPending(row("C:\\waiting.bin", 1, 1, 2));

    cache.clearAll();
    EXPECT_EQ(cache.pendingCount(), 0u);
    EXPECT_EQ(cache.flush(), FlushOutcome::NothingToWrite);
    EXPECT_FALSE(cache.lookup(L"C:\\stored.bin", 1, 1).valid);
    RawDatabase raw{fs::path(db)};
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM hashes"), 0);
}

// The program's own changes to files reach both the stored rows and the
// rows still waiting, and a folder's edit reaches the rows below it only.
TEST(HashCacheEdits, StoreForgetAndMoveReplaceWhatWasStoredAndWhatWaits) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    HashCache cache(db, fixed_day(kToday));
    ASSERT_TRUE(cache.isOpen());
    for (const HashCacheRow& stored : {
             row("C:\\t\\copied.bin", 4, 40, 0xA0),
             row("C:\\t\\gone\\x.bin", 2, 20, 0xB0),
             row("C:\\t\\gone\\sub\\y.bin", 3, 30, 0xB1),
             row("C:\\t\\gone2\\z.bin", 4, 40, 0xC0),
             row("C:\\t\\gone.bin", 5, 50, 0xC1),
             row("C:\\t\\old.bin", 6, 60, 0xD0),
             row("C:\\t\\new.bin", 6, 60, 0xD1),
             row("C:\\t\\from\\q.bin", 7, 70, 0xE0),
             row("C:\\t\\into\\stale.bin", 8, 80, 0xE1),
         })
        cache.addPending(stored);
    ASSERT_EQ(cache.flush(), FlushOutcome::Written);
    // Hashed from the files before they changed, and not yet written.
    cache.addPending(row("C:\\t\\copied.bin", 4, 40, 0xA1));
    cache.addPending(row("C:\\t\\gone\\w.bin", 9, 90, 0xB2));
    cache.addPending(row("C:\\t\\from\\r.bin", 7, 71, 0xE2));

    EXPECT_EQ(cache.applyEdits({
                  HashCacheEdit::stored("C:\\t\\copied.bin", 4, 40, 0xA9),
                  HashCacheEdit::forgotten("C:\\t\\gone"),
                  HashCacheEdit::moved("C:\\t\\old.bin", "C:\\t\\new.bin"),
                  HashCacheEdit::moved("C:\\t\\from", "C:\\t\\into"),
              }),
              FlushOutcome::Written);
    EXPECT_EQ(cache.pendingCount(), 0u);
    EXPECT_EQ(cache.waitingEditCount(), 0u);

    struct Case {
        const wchar_t* path;
        uint64_t size;
        uint64_t mtime;
        bool found;
        uint64_t hash;
    };
    const Case cases[] = {
        {L"C:\\t\\copied.bin", 4, 40, true, 0xA9},     {L"C:\\t\\gone\\x.bin", 2, 20, false, 0},
        {L"C:\\t\\gone\\sub\\y.bin", 3, 30, false, 0}, {L"C:\\t\\gone\\w.bin", 9, 90, false, 0},
        {L"C:\\t\\gone2\\z.bin", 4, 40, true, 0xC0},   {L"C:\\t\\gone.bin", 5, 50, true, 0xC1},
        {L"C:\\t\\old.bin", 6, 60, false, 0},          {L"C:\\t\\new.bin", 6, 60, true, 0xD0},
        {L"C:\\t\\from\\q.bin", 7, 70, false, 0},      {L"C:\\t\\into\\q.bin", 7, 70, true, 0xE0},
        {L"C:\\t\\into\\r.bin", 7, 71, true, 0xE2},    {L"C:\\t\\into\\stale.bin", 8, 80, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str::to_utf8(c.path));
        const ContentHash found = cache.lookup(c.path, c.size, c.mtime);
        EXPECT_EQ(found.valid != 0, c.found);
        if (c.found) {
            EXPECT_EQ(found.value, c.hash);
        }
    }
    RawDatabase raw{fs::path(db)};
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM hashes"), 6);
}

// Another copy holds the write lock: the edits wait, and until they are
// written no lookup trusts a row they touch; a batch whose rows fail keeps
// its edits too.
TEST(HashCacheEdits, EditsThatCannotBeWrittenYetMakeTheirPathsMisses) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    HashCache cache(db, fixed_day(kToday), kShortEditLockBound);
    ASSERT_TRUE(cache.isOpen());
    cache.addPending(row("C:\\d\\f.bin", 1, 1, 0x10));
    cache.addPending(row("C:\\s.bin", 1, 1, 0x20));
    cache.addPending(row("C:\\other.bin", 1, 1, 0x30));
    ASSERT_EQ(cache.flush(), FlushOutcome::Written);

    RawDatabase other{fs::path(db)};
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE")) << other.lastError();
    EXPECT_EQ(cache.applyEdits({HashCacheEdit::forgotten("C:\\d"), HashCacheEdit::stored("C:\\s.bin", 1, 1, 0x21)}),
              FlushOutcome::Kept);
    EXPECT_EQ(cache.waitingEditCount(), 2u);
    EXPECT_FALSE(cache.lookup(L"C:\\d\\f.bin", 1, 1).valid);
    EXPECT_FALSE(cache.lookup(L"C:\\s.bin", 1, 1).valid);
    EXPECT_TRUE(cache.lookup(L"C:\\other.bin", 1, 1).valid);
    std::vector<StoredHashQuery> asked = {query("C:\\d\\f.bin", 1, 1, 0), query("C:\\other.bin", 1, 1, 1)};
    cache.findStored(asked);
    for (const StoredHashQuery& answered : asked)
        EXPECT_EQ(answered.found.valid != 0, answered.tag == 1) << answered.key;
    ASSERT_TRUE(other.exec("ROLLBACK")) << other.lastError();

    ASSERT_TRUE(
        other.exec("CREATE TRIGGER refuse BEFORE INSERT ON hashes WHEN NEW.path = 'C:\\m.bin' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;"))
        << other.lastError();
    cache.addPending(row("C:\\m.bin", 1, 1, 0x40));
    EXPECT_EQ(cache.flush(), FlushOutcome::Dropped);
    EXPECT_EQ(cache.waitingEditCount(), 2u);
    EXPECT_FALSE(cache.lookup(L"C:\\s.bin", 1, 1).valid);
    ASSERT_TRUE(other.exec("DROP TRIGGER refuse")) << other.lastError();

    EXPECT_EQ(cache.flush(), FlushOutcome::Written);
    EXPECT_EQ(cache.waitingEditCount(), 0u);
    EXPECT_FALSE(cache.lookup(L"C:\\d\\f.bin", 1, 1).valid);
    EXPECT_EQ(cache.lookup(L"C:\\s.bin", 1, 1).value, 0x21u);
    EXPECT_EQ(other.integer("SELECT COUNT(*) FROM hashes"), 2);
    // Written, the changes leave nothing behind that would make a later
    // copy forget the new row.
    EXPECT_EQ(journals_in(folder), 0u);
    HashCache later(db, fixed_day(kToday));
    EXPECT_EQ(later.lookup(L"C:\\s.bin", 1, 1).value, 0x21u);
}

// Another copy holds the write lock past the bound: the changes cannot be
// written, by the copy that made them nor at its exit. A copy running
// already, one started while the lock is held and one started after it is
// let go never trust the rows the changes outdated; the first copy that can
// write forgets them in the file itself, and rows stored after that are
// trusted again.
TEST(HashCacheJournal, ChangesThatOutwaitAnotherCopysWriteLockOutdateTheirRowsForEveryLaterCopy) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    {
        HashCache first(db, fixed_day(kToday));
        first.addPending(row("C:\\t\\copied.bin", 4, 40, 0xA0));  // the bytes the copy replaced
        first.addPending(row("C:\\t\\gone\\x.bin", 2, 20, 0xB0));
        first.addPending(row("C:\\t\\old.bin", 6, 60, 0xD0));
        first.addPending(row("C:\\t\\new.bin", 6, 60, 0xD1));  // the name a rename takes
        first.addPending(row("C:\\t\\kept.bin", 5, 50, 0xC0));
        ASSERT_EQ(first.flush(), FlushOutcome::Written);
    }
    const std::vector<Expected> rows = {
        {"C:\\t\\copied.bin", 4, 40, false}, {"C:\\t\\gone\\x.bin", 2, 20, false}, {"C:\\t\\old.bin", 6, 60, false},
        {"C:\\t\\new.bin", 6, 60, false},    {"C:\\t\\kept.bin", 5, 50, true},
    };
    HashCache running(db, fixed_day(kToday));
    Event heldEvent, releaseEvent;
    Copy holder(L"hold-write " + quoted(db), heldEvent, releaseEvent);
    ASSERT_TRUE(ready(holder, heldEvent));
    {
        HashCache writer(db, fixed_day(kToday), kShortEditLockBound);
        ASSERT_TRUE(writer.isOpen());
        EXPECT_EQ(writer.applyEdits({HashCacheEdit::stored("C:\\t\\copied.bin", 4, 40, 0xA1),
                                     HashCacheEdit::forgotten("C:\\t\\gone"),
                                     HashCacheEdit::moved("C:\\t\\old.bin", "C:\\t\\new.bin")}),
                  FlushOutcome::Kept);
        EXPECT_EQ(writer.waitingEditCount(), 3u);
    }
    {
        SCOPED_TRACE("a copy open before the changes");
        expect_trust(running, rows);
    }
    {
        SCOPED_TRACE("a copy started while the lock is held");
        HashCache started(db, fixed_day(kToday));
        expect_trust(started, rows);
    }
    releaseEvent.set();
    ASSERT_EQ(holder.waitForExit(kGuardMs), 0u);
    {
        SCOPED_TRACE("a copy started after the lock is let go");
        HashCache later(db, fixed_day(kToday));
        expect_trust(later, rows);
    }
    RawDatabase raw{fs::path(db)};
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM hashes"), 1);
    EXPECT_EQ(journals_in(folder), 0u);
    {
        HashCache rehashed(db, fixed_day(kToday));
        rehashed.addPending(row("C:\\t\\copied.bin", 4, 40, 0xA1));
        ASSERT_EQ(rehashed.flush(), FlushOutcome::Written);
    }
    // The running copy lets go of what another copy has written since.
    EXPECT_EQ(running.flush(), FlushOutcome::NothingToWrite);
    EXPECT_EQ(running.lookup(L"C:\\t\\copied.bin", 4, 40).value, 0xA1u);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM hashes"), 2);
}

// A pass reads one snapshot over many lookups. The paths of another copy's
// journal seen in it stay distrusted after that copy has written them and
// deleted the journal, until the pass reads a snapshot taken since: the one
// it began with still holds their old rows.
TEST(HashCacheJournal, AJournalGoneKeepsItsPathsDistrustedUntilTheSnapshotIsRenewed) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    {
        HashCache first(db, fixed_day(kToday));
        first.addPending(row("C:\\t\\copied.bin", 4, 40, 0xA0));  // the bytes the copy replaced
        first.addPending(row("C:\\t\\kept.bin", 5, 50, 0xC0));
        ASSERT_EQ(first.flush(), FlushOutcome::Written);
    }
    HashCache pass(db, fixed_day(kToday));
    // Another copy, kept from the write lock, copied over the file under its
    // old size and time.
    ASSERT_FALSE(HashCacheJournals(db).keep({"C:\\t\\copied.bin"}).empty());
    // The pass's first lookup finds the journal and begins its snapshot.
    EXPECT_EQ(pass.lookup(L"C:\\t\\kept.bin", 5, 50).value, 0xC0u);
    EXPECT_FALSE(pass.lookup(L"C:\\t\\copied.bin", 4, 40).valid);
    {
        // A copy writes the journal's paths and deletes it, then stores the
        // file's new hash.
        HashCache writer(db, fixed_day(kToday));
        ASSERT_EQ(journals_in(folder), 0u);
        writer.addPending(row("C:\\t\\copied.bin", 4, 40, 0xA1));
        ASSERT_EQ(writer.flush(), FlushOutcome::Written);
    }
    // The pass looks for journals again once the interval has passed, at one
    // of its lookups; the snapshot it began with may still be open then.
    std::this_thread::sleep_for(HashCache::kJournalLookInterval + std::chrono::milliseconds(kLookMs));
    bool renewed = false;
    for (uint32_t i = 0; i < 2 * HashCache::kLookupsPerReadTransaction && !renewed; ++i) {
        const ContentHash found = pass.lookup(L"C:\\t\\copied.bin", 4, 40);
        ASSERT_FALSE(found.valid && found.value == 0xA0u) << "the old row trusted at lookup " << i;
        renewed = found.valid != 0;
    }
    EXPECT_TRUE(renewed);
    EXPECT_EQ(pass.lookup(L"C:\\t\\copied.bin", 4, 40).value, 0xA1u);
}

// A journal is written under another name and renamed into place; a copy
// killed in between leaves it there. The next copy to open the cache removes
// such a file, but never one a running copy is still writing, nor another
// cache's.
TEST(HashCacheJournal, AJournalLeftHalfWrittenIsRemovedButNotOneStillBeingWritten) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    make_cache_with_rows(db, 1);
    // As a copy killed before its rename leaves it: whole, and closed by the system.
    const fs::path left = folder.path() / L"hashcache.db-unsettling-00000001-0000000000000001-0";
    testing_support::write_file(left, HashCacheJournals::journalText({"C:\\t\\a.bin"}));
    const fs::path otherCaches = folder.path() / L"other.db-unsettling-00000001-0000000000000001-0";
    testing_support::write_file(otherCaches, HashCacheJournals::journalText({"C:\\t\\a.bin"}));
    bool openedMeanwhile = false;
    HashCacheJournals writer(db, [&](const std::wstring& writing) {
        HashCache opened(db, fixed_day(kToday));
        EXPECT_TRUE(opened.isOpen());
        EXPECT_FALSE(fs::exists(left));
        EXPECT_TRUE(fs::exists(writing)) << "a journal being written was removed";
        openedMeanwhile = true;
    });
    const std::wstring kept = writer.keep({"C:\\t\\b.bin"});
    EXPECT_TRUE(openedMeanwhile);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(HashCacheJournals::journalPaths(testing_support::read_file(kept)),
              std::vector<std::string>{"C:\\t\\b.bin"});
    EXPECT_EQ(journals_in(folder), 1u);
    EXPECT_TRUE(fs::exists(otherCaches));
}

// A clearing that another copy's write lock stops keeps the changes waiting.
TEST(HashCacheJournal, AClearingThatCannotDeleteTheRowsKeepsTheChanges) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    {
        HashCache cache(db, fixed_day(kToday), kShortEditLockBound);
        cache.addPending(row("C:\\t\\copied.bin", 4, 40, 0xA0));
        ASSERT_EQ(cache.flush(), FlushOutcome::Written);
        RawDatabase other{fs::path(db)};
        ASSERT_TRUE(other.exec("BEGIN IMMEDIATE")) << other.lastError();
        EXPECT_EQ(cache.applyEdits({HashCacheEdit::forgotten("C:\\t\\copied.bin")}), FlushOutcome::Kept);
        cache.clearAll();
        EXPECT_EQ(cache.waitingEditCount(), 1u);
        ASSERT_TRUE(other.exec("ROLLBACK")) << other.lastError();
    }
    HashCache later(db, fixed_day(kToday));
    expect_trust(later, {{"C:\\t\\copied.bin", 4, 40, false}});
}

// What a journal file holds decides which rows go: its paths, or every row
// when it is not a whole journal (cut short, of another kind, too large to
// read); one that cannot be read yet leaves no row trusted until it can.
TEST(HashCacheJournal, AJournalForgetsItsPathsAndOneNotWholeForgetsEveryRow) {
    const std::string whole = HashCacheJournals::journalText({"C:\\t\\a.bin", "C:\\t\\sub"});
    struct Case {
        const char* name;
        std::string text;
        bool bTrusted;
    };
    const Case cases[] = {
        {"whole", whole, true},
        {"cut short", whole.substr(0, whole.size() - 2), false},
        {"only the end missing", whole.substr(0, whole.rfind("end")), false},
        {"empty", "", false},
        {"another kind", "C:\\t\\a.bin\nC:\\t\\sub\nend\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::wstring db = db_in(folder);
        {
            HashCache cache(db, fixed_day(kToday));
            for (const char* path : {"C:\\t\\a.bin", "C:\\t\\sub\\c.bin", "C:\\t\\b.bin"})
                cache.addPending(row(path, 1, 1, 0x1));
            ASSERT_EQ(cache.flush(), FlushOutcome::Written);
        }
        testing_support::write_file(folder.path() / L"hashcache.db-unsettled-0", c.text);
        const std::vector<Expected> rows = {
            {"C:\\t\\a.bin", 1, 1, false}, {"C:\\t\\sub\\c.bin", 1, 1, false}, {"C:\\t\\b.bin", 1, 1, c.bTrusted}};
        {
            HashCache opened(db, fixed_day(kToday));
            expect_trust(opened, rows);
        }
        EXPECT_EQ(journals_in(folder), 0u);
        HashCache later(db, fixed_day(kToday));
        expect_trust(later, rows);
    }

    TempFolder folder;
    const std::wstring db = db_in(folder);
    make_cache_with_rows(db, 2);
    const fs::path journal = folder.path() / L"hashcache.db-unsettled-0";
    testing_support::write_file(journal, whole);
    const HashCacheRow stored = cache_helper_row(1);
    const std::vector<Expected> other = {{stored.path.c_str(), stored.size, stored.mtime, false}};
    Event heldEvent, releaseEvent;
    Copy holder(L"hold-handle " + quoted(journal.wstring()), heldEvent, releaseEvent);
    ASSERT_TRUE(ready(holder, heldEvent));
    HashCache cache(db, fixed_day(kToday));
    {
        SCOPED_TRACE("a journal that cannot be read");
        expect_trust(cache, other);
    }
    releaseEvent.set();
    ASSERT_EQ(holder.waitForExit(kGuardMs), 0u);
    // Wine may close the ended copy's handle a moment after it ends.
    FlushOutcome outcome = FlushOutcome::NothingToWrite;
    for (DWORD waited = 0; waited < kGuardMs && outcome == FlushOutcome::NothingToWrite; waited += kLookMs) {
        outcome = cache.flush();
        if (outcome == FlushOutcome::NothingToWrite)
            Sleep(kLookMs);
    }
    EXPECT_EQ(outcome, FlushOutcome::Written);
    SCOPED_TRACE("read at last");
    expect_trust(cache, {{stored.path.c_str(), stored.size, stored.mtime, true}});
}

// A journal's text keeps every path; one that no line can hold (no Windows
// name has a line break) is kept as the folder above the break.
TEST(HashCacheJournal, TextKeepsEachPathOrAFolderAboveIt) {
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> read;
    };
    const Case cases[] = {
        {{}, {}},
        {{"C:\\a.bin", "\\\\server\\share\\b c.bin", "C:\\\xC3\xA9\\d"},
         {"C:\\a.bin", "\\\\server\\share\\b c.bin", "C:\\\xC3\xA9\\d"}},
        {{"C:\\dir\\odd\nname.bin", "end"}, {"C:\\dir", "end"}},
        {{"odd\nname"}, {kEveryRowPath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.empty() ? "none" : c.paths.front());
        EXPECT_EQ(HashCacheJournals::journalPaths(HashCacheJournals::journalText(c.paths)), c.read);
    }
}

TEST(HashCacheFile, IsInWalModeOnALocalDriveAndInRollbackModeOnANetworkDrive) {
    {
        TempFolder folder;
        const std::wstring db = db_in(folder);
        HashCache cache(db, fixed_day(kToday));
        ASSERT_TRUE(cache.isOpen());
        EXPECT_FALSE(queryVolumeInfo(db).remote);
        RawDatabase raw{fs::path(db)};
        EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
        // Set before WAL is: afterwards a page size no longer changes.
        EXPECT_EQ(raw.integer("PRAGMA page_size"), 65536);
    }
    TempFolder share;
    testing_support::WineNetworkDrive drive(share.path());
    if (!drive.made())
        GTEST_SKIP() << "no network drive to test with: " << drive.failure();
    const std::wstring db = drive.root() + L"cache\\hashcache.db";
    ASSERT_TRUE(queryVolumeInfo(db).remote);
    {
        HashCache cache(db, fixed_day(kToday));
        ASSERT_TRUE(cache.isOpen());
        expect_usable(cache, db);
        RawDatabase raw{fs::path(db)};
        EXPECT_EQ(raw.text("PRAGMA journal_mode"), "delete");
        EXPECT_FALSE(fs::exists(db + L"-shm"));
    }
    // A relative path on the network drive, by the current folder.
    const fs::path previous = fs::current_path();
    fs::current_path(drive.root());
    {
        HashCache cache(L"relative\\hashcache.db", fixed_day(kToday));
        EXPECT_TRUE(cache.isOpen());
        RawDatabase raw{fs::path(L"relative\\hashcache.db")};
        EXPECT_EQ(raw.text("PRAGMA journal_mode"), "delete");
    }
    fs::current_path(previous);
}

// A file that opens badly, or opens and shows its damage later, is made anew
// and then works.
TEST(HashCacheFile, AnUnusableFileIsRecreatedAndThenStoresAndFindsRows) {
    struct Case {
        const char* what;
        std::function<void(const std::wstring&)> spoil;
        int64_t rowsKept;  // -1: rows read before the damage showed may still be found
    };
    const Case cases[] = {
        {"newer schema",
         [](const std::wstring& db) {
             make_cache_with_rows(db, 3);
             ASSERT_TRUE(RawDatabase(fs::path(db)).exec("PRAGMA user_version=2"));
         },
         0},
        {"schema number negative",
         [](const std::wstring& db) {
             make_cache_with_rows(db, 3);
             ASSERT_TRUE(RawDatabase(fs::path(db)).exec("PRAGMA user_version=-1"));
         },
         0},
        {"table without a schema number",
         [](const std::wstring& db) {
             make_cache_with_rows(db, 3);
             ASSERT_TRUE(RawDatabase(fs::path(db)).exec("PRAGMA user_version=0"));
         },
         3},
        {"random bytes",
         [](const std::wstring& db) {
             std::mt19937 random(99);
             std::string bytes(64 * 1024, '\0');
             for (char& c : bytes)
                 c = static_cast<char>(random());
             testing_support::write_file(fs::path(db), bytes);
         },
         0},
        {"pages 4 to 23 overwritten",
         [](const std::wstring& db) {
             make_cache_with_rows(db, 5000);
             overwrite_pages(db, 4, 23);
         },
         -1},
        // Damage SQLite reports as a plain error, not as damage.
        {"schema format number out of range",
         [](const std::wstring& db) {
             make_cache_with_rows(db, 3);
             set_schema_format(db, kUnknownSchemaFormat);
         },
         0},
        {"table of hashes of another shape",
         [](const std::wstring& db) {
             make_cache_with_rows(db, 3);
             ASSERT_TRUE(RawDatabase(fs::path(db)).exec(
                 "DROP TABLE hashes; CREATE TABLE hashes(path TEXT PRIMARY KEY, seen INTEGER);"));
         },
         0},
        {"table of hashes of another shape in a cache without the id",
         [](const std::wstring& db) {
             make_cache_with_rows(db, 3);
             ASSERT_TRUE(RawDatabase(fs::path(db)).exec(
                 "PRAGMA application_id=0; DROP INDEX idx_last_used; "
                 "ALTER TABLE hashes RENAME COLUMN last_used TO used;"));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::wstring db = db_in(folder);
        c.spoil(db);
        HashCache cache(db, fixed_day(kToday));
        if (!cache.isOpen()) {
            ADD_FAILURE() << "the cache is not open";
            continue;
        }
        // Damage past the first page shows only when the rows are read.
        int found = 0;
        for (int i = 0; i < 5000; ++i) {
            const HashCacheRow expected = cache_helper_row(i);
            found += cache.lookup(str::to_utf16(expected.path), expected.size, expected.mtime).valid ? 1 : 0;
        }
        if (c.rowsKept >= 0) {
            EXPECT_EQ(found, c.rowsKept);
        }
        expect_usable(cache, db);
        EXPECT_FALSE(fs::exists(db + L"-rebuild"));
    }
}

// A stored value that is no integer, as a flipped byte of a record's type
// makes it, reads as some number: the row would vouch for a file. It is never
// trusted, and the file is made anew, whichever way the row is asked for.
TEST(HashCacheFile, ARowHoldingAValueThatIsNoIntegerIsNeverTrustedAndTheFileIsMadeAnew) {
    // Every column a row is trusted by, and each kind of value in the hash.
    const std::pair<const char*, const char*> damages[] = {
        {"size", "'x'"}, {"mtime", "1.5"}, {"last_used", "x'01'"}, {"hash", "'x'"}, {"hash", "1.5"}, {"hash", "x'01'"},
    };
    // One cache made once, copied for each case.
    std::string made;
    {
        TempFolder folder;
        make_cache_with_rows(db_in(folder), 3);
        made = testing_support::read_file(fs::path(db_in(folder)));
    }
    for (const bool batched : {false, true}) {
        for (const auto& [column, value] : damages) {
            SCOPED_TRACE(fmt::format("{} = {} {}", column, value, batched ? "(findStored)" : "(lookup)"));
            TempFolder folder;
            const std::wstring db = db_in(folder);
            testing_support::write_file(fs::path(db), made);
            const HashCacheRow damaged = cache_helper_row(1);
            ASSERT_TRUE(RawDatabase(fs::path(db)).exec(
                fmt::format("UPDATE hashes SET {}={} WHERE path='{}'", column, value, damaged.path)));
            HashCache cache(db, fixed_day(kToday));
            ASSERT_TRUE(cache.isOpen());
            if (batched) {
                std::vector<StoredHashQuery> asked{query(damaged.path, damaged.size, damaged.mtime, 0)};
                cache.findStored(asked);
                EXPECT_FALSE(asked[0].found.valid);
            } else {
                EXPECT_FALSE(cache.lookup(str::to_utf16(damaged.path), damaged.size, damaged.mtime).valid);
            }
            EXPECT_EQ(cache.storedRowCount(), 0u) << "the file was not made anew";
            expect_usable(cache, db);
        }
    }
}

// Another program's database at the cache's path is refused: not a byte of
// it or of its "-wal" file changes, and the reason says what it is.
TEST(HashCacheFile, AnotherProgramsDatabaseIsLeftAsItIs) {
    struct Case {
        const char* what;
        std::string sql;
        bool formatDamaged;  // its schema format number out of range as well
        const char* reason;
    };
    const std::string ownTable =
        "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT);INSERT INTO notes(text) VALUES('keep me');";
    const std::string foreignId = fmt::format("PRAGMA application_id={};", kForeignApplicationId);
    const std::string byId = fmt::format("is another program's database (application id {})", kForeignApplicationId);
    const Case cases[] = {
        {"its own application id", foreignId + ownTable, false, byId.c_str()},
        {"its own application id and the cache's table", foreignId + kHashCacheSchema, false, byId.c_str()},
        {"no application id and a table of its own", ownTable, false, "is a database of another kind (tables: notes)"},
        {"no application id, the cache's table and one of its own", std::string(kHashCacheSchema) + ownTable, false,
         "is a database of another kind (tables: notes)"},
        {"its own application id in a format SQLite does not read", foreignId + ownTable, true, byId.c_str()},
        {"no application id in a format SQLite does not read", ownTable, true, "cannot be read as a database"},
    };
    for (const Case& c : cases) {
        for (const bool walLeft : {false, true}) {
            if (walLeft && c.formatDamaged)
                continue;
            SCOPED_TRACE(std::string(c.what) + (walLeft ? ", with frames left in its -wal file" : ""));
            TempFolder folder;
            const std::wstring db = db_in(folder);
            {
                sqlite3* raw = nullptr;
                ASSERT_EQ(sqlite3_open_v2(str::to_utf8(db).c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                          nullptr),
                          SQLITE_OK);
                const SqliteConnection other(raw);
                const std::string journal = walLeft ? "PRAGMA journal_mode=WAL;" : "";
                ASSERT_EQ(sqlite3_exec(other.get(), (journal + c.sql).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
                // The other program ends without folding its frames into the file.
                if (walLeft)
                    sqlite3_db_config(other.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            }
            if (c.formatDamaged)
                set_schema_format(db, kUnknownSchemaFormat);
            ASSERT_EQ(fs::exists(db + L"-wal"), walLeft);
            const std::string before = testing_support::read_file(fs::path(db));
            const std::string walBefore = walLeft ? testing_support::read_file(fs::path(db + L"-wal")) : "";
            {
                HashCache cache(db, fixed_day(kToday));
                EXPECT_FALSE(cache.isOpen());
                const std::string& reason = cache.unavailableReason();
                EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
                EXPECT_TRUE(reason.ends_with(", and is left as it is")) << reason;
                cache.addPending(row("C:\\new.bin", 1, 1, 1));
                EXPECT_EQ(cache.flush(), FlushOutcome::NothingToWrite);
            }
            EXPECT_EQ(testing_support::read_file(fs::path(db)), before);
            if (walLeft) {
                EXPECT_EQ(testing_support::read_file(fs::path(db + L"-wal")), walBefore);
            }
            EXPECT_FALSE(fs::exists(db + L"-rebuild"));
        }
    }
}

TEST(HashCacheFile, AFileHeldByAnotherCopyAtOpenLeavesTheCacheOffAndTheFileUntouched) {
    struct Case {
        const wchar_t* mode;
        bool readableWhileHeld;
    };
    const Case cases[] = {{L"hold-handle", false}, {L"hold-lock", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(str::to_utf8(c.mode));
        TempFolder folder;
        const std::wstring db = db_in(folder);
        make_cache_with_rows(db, 3);
        std::string before = testing_support::read_file(fs::path(db));
        Event heldEvent, releaseEvent;
        Copy holder(std::wstring(c.mode) + L" " + quoted(db), heldEvent, releaseEvent);
        ASSERT_TRUE(ready(holder, heldEvent));
        if (c.readableWhileHeld)
            before = testing_support::read_file(fs::path(db));
        {
            HashCache cache(db, fixed_day(kToday));
            EXPECT_FALSE(cache.isOpen());
            const HashCacheRow stored = cache_helper_row(0);
            EXPECT_FALSE(cache.lookup(str::to_utf16(stored.path), stored.size, stored.mtime).valid);
            EXPECT_EQ(cache.hits() + cache.misses(), 0u);
            cache.addPending(row("C:\\new.bin", 1, 1, 1));
            EXPECT_EQ(cache.flush(), FlushOutcome::NothingToWrite);
            cache.evict(1);
            cache.clearAll();
            if (c.readableWhileHeld) {
                EXPECT_EQ(testing_support::read_file(fs::path(db)), before);
            }
        }
        releaseEvent.set();
        EXPECT_EQ(holder.waitForExit(kGuardMs), 0u);
        EXPECT_EQ(testing_support::read_file(fs::path(db)), before);
        HashCache later(db, fixed_day(kToday));
        const HashCacheRow stored = cache_helper_row(2);
        EXPECT_TRUE(later.lookup(str::to_utf16(stored.path), stored.size, stored.mtime).valid);
    }
}

TEST(HashCacheFile, DamageFoundWhileAnotherCopyHoldsTheFileIsRepairedAtTheNextStart) {
    TempFolder folder;
    const std::wstring db = db_in(folder);
    make_cache_with_rows(db, 5000);
    overwrite_pages(db, 4, 23);
    Event heldEvent, releaseEvent;
    Copy other(L"hold-cache " + quoted(db), heldEvent, releaseEvent);
    ASSERT_TRUE(ready(other, heldEvent));
    {
        HashCache cache(db, fixed_day(kToday));
        ASSERT_TRUE(cache.isOpen());
        for (int i = 0; i < 5000 && cache.isOpen(); ++i) {
            const HashCacheRow expected = cache_helper_row(i);
            cache.lookup(str::to_utf16(expected.path), expected.size, expected.mtime);
        }
        EXPECT_FALSE(cache.isOpen()) << "the damage was never noticed";
        cache.addPending(row("C:\\new.bin", 1, 1, 1));
        EXPECT_EQ(cache.flush(), FlushOutcome::NothingToWrite);
        EXPECT_TRUE(fs::exists(db)) << "the other copy's file was deleted under it";
    }
    releaseEvent.set();
    EXPECT_EQ(other.waitForExit(kGuardMs), 0u);

    HashCache next(db, fixed_day(kToday));
    const HashCacheRow old = cache_helper_row(4999);
    EXPECT_FALSE(next.lookup(str::to_utf16(old.path), old.size, old.mtime).valid);
    expect_usable(next, db);
    EXPECT_FALSE(fs::exists(db + L"-rebuild"));
}

TEST(HashCacheFile, FourCopiesFlushingIntoOneFileAtOnceLoseNoRow) {
    constexpr int kCopies = 4;
    constexpr int kRowsPerCopy = 20000;
    TempFolder folder;
    const std::wstring db = db_in(folder);
    { HashCache created(db, fixed_day(kToday)); }

    Event go;
    std::vector<Event> readyEvents(kCopies);
    std::vector<std::unique_ptr<Copy>> copies;
    for (int k = 0; k < kCopies; ++k) {
        copies.push_back(std::make_unique<Copy>(
            L"flush " + quoted(db) + L" " + std::to_wstring(k * kRowsPerCopy) + L" " + std::to_wstring(kRowsPerCopy),
            readyEvents[k], go));
    }
    for (int k = 0; k < kCopies; ++k)
        ASSERT_TRUE(ready(*copies[k], readyEvents[k])) << "copy " << k;
    go.set();
    for (int k = 0; k < kCopies; ++k)
        EXPECT_EQ(copies[k]->waitForExit(kGuardMs), 0u) << "copy " << k;

    {
        RawDatabase raw{fs::path(db)};
        EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM hashes"), kCopies * kRowsPerCopy);
    }
    HashCache cache(db, fixed_day(kToday));
    int wrong = 0;
    for (int i = 0; i < kCopies * kRowsPerCopy; ++i) {
        const HashCacheRow expected = cache_helper_row(i);
        const ContentHash found = cache.lookup(str::to_utf16(expected.path), expected.size, expected.mtime);
        wrong += found.valid && found.value == expected.hash ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

namespace {

// What the queue does with the cache at the end of a pass, through the
// cache's queue face: the pass's rows are written, re-verify ends, counts and
// eviction reach the real cache.
TEST(HashCachePassTest, EndOfPassWritesRowsEndsReverifyAndEvicts) {
    TempFolder folder;
    HashCache cache(db_in(folder), fixed_day(kToday));
    ASSERT_TRUE(cache.isOpen());
    HashCachePass pass(cache);
    cache.setReverify(true);
    EXPECT_FALSE(cache.lookup(L"C:\\p0", 1, 10).valid);
    for (int i = 0; i < 20; ++i)
        cache.addPending(row("C:\\p" + std::to_string(i), 1, 10, 100 + i));

    pass.flush();
    EXPECT_EQ(cache.pendingCount(), 0u);
    EXPECT_TRUE(cache.reverify());
    pass.endReverify();
    EXPECT_FALSE(cache.reverify());
    const ContentHash found = cache.lookup(L"C:\\p0", 1, 10);
    EXPECT_TRUE(found.valid);
    EXPECT_EQ(found.value, 100u);
    EXPECT_EQ(pass.hitCount(), 1u);
    EXPECT_EQ(pass.missCount(), 1u);

    pass.evict(10);
    RawDatabase raw{fs::path(db_in(folder))};
    EXPECT_EQ(raw.integer("SELECT count(*) FROM hashes"), 9);
}

}  // namespace
