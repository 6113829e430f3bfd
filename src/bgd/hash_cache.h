#pragma once
// The persistent hash cache: one SQLite file that remembers the XXH3-64
// content hash of files by full path, size and last-write time, so a second
// comparison of the same trees reads no file. Lookups come from the hashing
// workers; new rows wait in memory and are written in one transaction.
//
// A file found damaged or not a database, at open or by any later statement,
// is deleted with its "-wal" and "-shm" files and made anew. When another
// running copy still holds it, this copy goes on without a cache and leaves a
// "-rebuild" marker so that the next start rebuilds it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bgd/sqlite_handles.h"
#include "file/content_hash.h"

// A row waiting to be written.
struct HashCacheRow {
    std::string path;  // UTF-8, exactly as the caller gave it
    int64_t size = 0;
    int64_t mtime = 0;  // FILETIME value
    uint64_t hash = 0;
    int32_t day = 0;  // whole days since 1970-01-01 UTC
};

// A change the program made to files, as the rows must show it: a file
// written with a known hash, a file or folder gone, a file or folder moved.
// A folder's rows are those whose path continues with a separator.
struct HashCacheEdit {
    enum class Kind : uint8_t {
        Store,   // `path` now holds the file of size, mtime and hash
        Forget,  // nothing at `path` is known any more, nor below it
        Move,    // what lay at (and below) `path` now lies at `to`
    };
    Kind kind = Kind::Forget;
    std::string path;  // UTF-8, as lookup keys it
    std::string to;
    int64_t size = 0;
    int64_t mtime = 0;
    uint64_t hash = 0;

    static HashCacheEdit stored(std::string path, int64_t size, int64_t mtime, uint64_t hash) {
        return {Kind::Store, std::move(path), {}, size, mtime, hash};
    }
    static HashCacheEdit forgotten(std::string path) { return {Kind::Forget, std::move(path), {}, 0, 0, 0}; }
    static HashCacheEdit moved(std::string from, std::string to) {
        return {Kind::Move, std::move(from), std::move(to), 0, 0, 0};
    }
};

// Today as whole days since 1970-01-01 UTC.
int32_t utc_day_now();

// One file of HashCache::findStored: the key is the UTF-8 path as lookup keys it.
struct StoredHashQuery {
    std::string key;
    uint64_t size = 0;
    uint64_t mtime = 0;
    size_t tag = 0;  // the caller's own, kept with the query
    ContentHash found;
};

// What a flush did with the rows it took.
enum class FlushOutcome {
    NothingToWrite,  // no pending rows, or no open database
    Written,         // committed
    Kept,            // the write lock was not to be had: the rows wait for the next flush
    Dropped,         // a store or the commit failed: the batch is rolled back and lost
};

class HashCache {
public:
    using DayClock = std::function<int32_t()>;

    static constexpr uint32_t kSchemaVersion = 1;
    static constexpr int kOpenBusyTimeoutMs = 1000;
    static constexpr int kBusyTimeoutMs = 250;
    // resolveContentHash flushes on its own thread once this many rows wait.
    static constexpr size_t kFlushAtPendingRows = 65536;
    // Lookups share one read transaction, up to this many: each transaction
    // takes and drops file locks, which cost a round trip to the Wine server
    // apiece. A flush, an eviction or a clearing ends it first.
    static constexpr uint32_t kLookupsPerReadTransaction = 1024;
    // findStored places its walk anew at the next asked path after this many
    // rows in a row that no query asked for.
    static constexpr uint32_t kWalkRowsBeforeJump = 16;

    // Creates the parent folder (errors ignored) and opens or recreates the
    // database; check isOpen. The clock gives the day stamp of rows.
    explicit HashCache(std::wstring path, DayClock today = utc_day_now);
    // Flushes, then closes.
    ~HashCache();
    HashCache(const HashCache&) = delete;
    HashCache& operator=(const HashCache&) = delete;

    // The stored hash when path, size and time match; invalid otherwise,
    // and always invalid in re-verify mode. Time 0 or a closed cache: invalid,
    // counted neither as hit nor as miss.
    ContentHash lookup(const std::wstring& path, uint64_t size, uint64_t mtime);
    // Many lookups at once under one lock and in one read transaction: sorts
    // the queries by key and walks the rows in path order beside them, which
    // costs a step per row instead of a search per file. Each query's hash
    // goes into `found` when path, size and time match. A hit counts and
    // refreshes its row's day as with lookup; a file not found counts as
    // nothing, since hashing it looks it up again. Nothing in re-verify mode.
    void findStored(std::vector<StoredHashQuery>& queries);
    // Queues a row for the next flush; the number of rows now waiting.
    size_t addPending(HashCacheRow row);
    size_t pendingCount() const;
    // Queues changes the program made to files and flushes at once. They are
    // written after the waiting rows, so a row hashed from a file before it
    // was changed never outlives the change; until they are written (another
    // copy may hold the write lock) lookups distrust every path they touch.
    FlushOutcome applyEdits(std::vector<HashCacheEdit> edits);
    size_t waitingEditCount() const;
    // Writes the waiting rows in one transaction, in path order, and then the
    // waiting edits in their order. Edits of a batch that fails wait for the
    // next flush, whatever becomes of its rows.
    FlushOutcome flush();
    // Flushes, then deletes the least recently used rows when there are more
    // than cap, down to 90 % of it. Cap 0: nothing.
    void evict(uint64_t cap);
    // Forgets every row, stored or waiting, and every waiting edit.
    void clearAll();
    // The rows stored in the database (waiting ones not counted); 0 when it
    // is closed or the count fails.
    uint64_t storedRowCount();

    bool isOpen() const { return open_.load(std::memory_order_acquire); }
    uint64_t hits() const { return hits_.load(std::memory_order_relaxed); }
    uint64_t misses() const { return misses_.load(std::memory_order_relaxed); }
    bool reverify() const { return reverify_.load(std::memory_order_relaxed); }
    void setReverify(bool on) { reverify_.store(on, std::memory_order_relaxed); }
    const std::wstring& path() const { return path_; }

private:
    enum class WriteResult { Written, BeginFailed, Dropped };

    bool open();
    void close();
    bool execSql(const char* sql, const char* label);
    // Sets recreate when the code says the file is damaged or no database.
    void noteResult(int code);
    // Under dbMutex: a lookup joins the open read transaction or begins one.
    void joinReadTransaction();
    void endReadTransaction();
    // Called under dbMutex after a statement ran: a damaged file found by it
    // is replaced now, or the cache is switched off until the next start.
    void recoverIfDamaged();
    // Deletes the database and its "-wal" and "-shm" files; false when one
    // of them stays (another copy holds it).
    bool deleteFiles() const;
    void recreateAtOpen();
    WriteResult writeRows(const std::vector<HashCacheRow>& rows, const std::vector<HashCacheEdit>& edits);
    // Under an open transaction; false after a failed statement.
    bool writeEdits(const std::vector<HashCacheEdit>& edits);
    std::vector<HashCacheRow> takePending();
    void putBackPending(std::vector<HashCacheRow> rows);
    std::vector<HashCacheEdit> takeEdits();
    void putBackEdits(std::vector<HashCacheEdit> edits);
    // Under pendingMutex: the paths the waiting edits touch, after a change
    // of those edits.
    void noteWaitingEdits();
    // Under dbMutex: a waiting edit touches the key or a folder above it.
    bool touchedByWaitingEdit(std::string_view key) const;

    std::wstring path_;
    DayClock today_;
    SqliteConnection db_;
    SqliteStatement lookupStatement_;
    SqliteStatement storeStatement_;
    std::mutex dbMutex_;  // before pendingMutex_ when both are held
    std::vector<HashCacheRow> pendingRows_;
    std::vector<HashCacheEdit> pendingEdits_;
    // The paths of the waiting edits (and of the ones a flush is writing),
    // each standing for the rows below it too.
    std::set<std::string, std::less<>> unsettledPaths_;
    std::atomic<bool> editsWaiting_{false};
    mutable std::mutex pendingMutex_;
    std::atomic<uint64_t> hits_{0};
    std::atomic<uint64_t> misses_{0};
    std::atomic<bool> reverify_{false};
    std::atomic<bool> open_{false};
    bool recreate_ = false;
    // WAL lets readers and writers of other copies pass each other; with the
    // rollback journal a read transaction kept open would stall their writes.
    bool sharesReads_ = false;
    uint32_t lookupsInTransaction_ = 0;
};
