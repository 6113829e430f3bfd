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
#include <string>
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
    // Writes the waiting rows in one transaction, in path order.
    FlushOutcome flush();
    // Flushes, then deletes the least recently used rows when there are more
    // than cap, down to 90 % of it. Cap 0: nothing.
    void evict(uint64_t cap);
    // Forgets every row, stored or waiting.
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
    WriteResult writeRows(const std::vector<HashCacheRow>& rows);
    std::vector<HashCacheRow> takePending();
    void putBackPending(std::vector<HashCacheRow> rows);

    std::wstring path_;
    DayClock today_;
    SqliteConnection db_;
    SqliteStatement lookupStatement_;
    SqliteStatement storeStatement_;
    std::mutex dbMutex_;  // before pendingMutex_ when both are held
    std::vector<HashCacheRow> pendingRows_;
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
