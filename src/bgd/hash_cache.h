#pragma once
// The persistent hash cache: one SQLite file that remembers the XXH3-64
// content hash of files by full path, size and last-write time, so a second
// comparison of the same trees reads no file. Lookups come from the hashing
// workers; new rows wait in memory and are written in one transaction.
//
// A file found damaged or not a database, at open or by any later statement,
// is deleted with its "-wal" and "-shm" files and made anew: damage is what
// SQLite calls damage, a plain error at the opening of this program's own
// cache file (a header field out of range, a table of another shape), and a
// row holding a value that is no integer. When another running copy still
// holds it, this copy goes on without a cache and leaves a "-rebuild" marker
// so that the next start rebuilds it. Another program's database is never
// taken for the cache: it is left as it is (hash_cache_claim.h).
//
// The program's own changes to files never leave a row behind: what cannot
// be written while another copy holds the write lock is kept beside the file
// in a journal (hash_cache_journal.h) that every copy reads at its open, at
// the start of each pass and once a second while one goes on, and that the
// first copy able to write applies.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bgd/hash_cache_journal.h"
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

// How long a write of changes to files waits for another copy's write lock.
enum class EditLockWait {
    Brief,         // the connection's busy time-out
    UpToTheBound,  // HashCache's edit lock bound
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
    // Changes to files wait this long for the write lock before they are kept
    // in a journal beside the file. Another copy takes the lock for one batch
    // of rows at a time, each well under a second; an eviction or a clearing
    // of a large cache takes a few seconds.
    static constexpr std::chrono::milliseconds kEditLockBound{10000};
    // resolveContentHash flushes on its own thread once this many rows wait.
    static constexpr size_t kFlushAtPendingRows = 65536;
    // Lookups share one read transaction, up to this many: each transaction
    // takes and drops file locks, which cost a round trip to the Wine server
    // apiece. A flush, an eviction or a clearing ends it first, and so does a
    // journal found gone, before its paths are trusted again.
    static constexpr uint32_t kLookupsPerReadTransaction = 1024;
    // findStored places its walk anew at the next asked path after this many
    // rows in a row that no query asked for.
    static constexpr uint32_t kWalkRowsBeforeJump = 16;
    // While a pass goes on, the journals of other copies are looked for again
    // after this long (the clock read every kLookupsPerReadTransaction
    // lookups): each look is a folder search, a few hundred microseconds
    // under Wine, which a look every 1024 lookups would add to a warm pass
    // several times over.
    static constexpr std::chrono::milliseconds kJournalLookInterval{1000};

    // Creates the parent folder (errors ignored) and opens or recreates the
    // database, removes the journals copies that ended left half-written,
    // then takes up the journals other copies left beside it; check isOpen.
    // The clock gives the day stamp of rows; `editLockBound` replaces
    // kEditLockBound.
    explicit HashCache(std::wstring path, DayClock today = utc_day_now,
                       std::chrono::milliseconds editLockBound = kEditLockBound);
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
    // Queues changes the program made to files and flushes at once, waiting
    // for the write lock as `wait` says; with no changes given, writes those
    // that still wait. They are written after the waiting rows, so a row
    // hashed from a file before it was changed never outlives the change.
    // Until they are written (another copy may hold the write lock) lookups
    // distrust every path they touch, and a journal beside the file makes
    // every other copy, and every later one, distrust them too.
    FlushOutcome applyEdits(std::vector<HashCacheEdit> edits, EditLockWait wait = EditLockWait::UpToTheBound);
    // This copy's own changes not yet written.
    size_t waitingEditCount() const;
    // Writes the waiting rows in one transaction, in path order, then the
    // waiting edits in their order, then the paths of the journals taken up
    // (last, as they forget). Edits of a batch that fails wait for the next
    // flush, whatever becomes of its rows, and are kept in a journal.
    FlushOutcome flush();
    // Flushes, then deletes the least recently used rows when there are more
    // than cap, down to 90 % of it. Cap 0: nothing.
    void evict(uint64_t cap);
    // Forgets every row, stored or waiting, and every waiting edit; when the
    // stored rows cannot be deleted, the edits still wait.
    void clearAll();
    // The rows stored in the database (waiting ones not counted); 0 when it
    // is closed or the count fails.
    uint64_t storedRowCount();

    bool isOpen() const { return open_.load(std::memory_order_acquire); }
    // Why the cache is not open, said of its file for a console mode's log
    // ("is another program's database (application id 7), and is left as it
    // is"); empty while it is open.
    const std::string& unavailableReason() const { return unavailable_; }
    uint64_t hits() const { return hits_.load(std::memory_order_relaxed); }
    uint64_t misses() const { return misses_.load(std::memory_order_relaxed); }
    bool reverify() const { return reverify_.load(std::memory_order_relaxed); }
    void setReverify(bool on) { reverify_.store(on, std::memory_order_relaxed); }
    const std::wstring& path() const { return path_; }

private:
    enum class WriteResult { Written, BeginFailed, Dropped };

    // The constructor's opening: the file as it is, made anew when unusable.
    void openAtStart();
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
    FlushOutcome flushWaiting(std::chrono::milliseconds lockWait);
    WriteResult writeRows(const std::vector<HashCacheRow>& rows, const std::vector<HashCacheEdit>& edits,
                          const std::vector<std::string>& forgotten, std::chrono::milliseconds lockWait);
    // Under an open transaction; false after a failed statement.
    bool writeEdits(const std::vector<HashCacheEdit>& edits, const std::vector<std::string>& forgotten);
    // Under dbMutex: reads the journals other copies left since the last
    // look, whose paths wait as this copy's own edits do, and lets go of
    // those another copy has written since, once the read transaction that
    // began before their commit is ended.
    void takeUpJournals();
    // Under dbMutex, after a flush that could not write the waiting edits:
    // those not in a journal yet go into one.
    void keepUnwrittenEdits();
    // Under dbMutex, once every waiting edit and journal path is written.
    void discardJournals();
    std::vector<HashCacheRow> takePending();
    void putBackPending(std::vector<HashCacheRow> rows);
    std::vector<HashCacheEdit> takeEdits();
    void putBackEdits(std::vector<HashCacheEdit> edits);
    std::vector<std::string> journalPathsNow() const;
    // Under pendingMutex: the paths the waiting edits touch, after a change
    // of those edits.
    void noteWaitingEdits();
    // A waiting edit or journal path touches the key or a folder above it.
    bool touchedByWaitingEdit(std::string_view key) const;

    std::wstring path_;
    DayClock today_;
    std::chrono::milliseconds editLockBound_;
    SqliteConnection db_;
    SqliteStatement lookupStatement_;
    SqliteStatement storeStatement_;
    std::mutex dbMutex_;  // before pendingMutex_ when both are held
    std::vector<HashCacheRow> pendingRows_;
    std::vector<HashCacheEdit> pendingEdits_;
    // Some waiting edit is in no journal yet.
    bool editsUnkept_ = false;
    // The paths of the journals taken up, each forgetting its row and the rows below it.
    std::vector<std::string> journalPaths_;
    // A journal that could not be read is there: no row is trusted.
    bool journalUnreadable_ = false;
    // The paths of the waiting edits (and of the ones a flush is writing) and
    // of the journals, each standing for the rows below it too.
    std::set<std::string, std::less<>> unsettledPaths_;
    bool everyRowUnsettled_ = false;
    std::atomic<bool> editsWaiting_{false};
    mutable std::mutex pendingMutex_;
    std::atomic<uint64_t> hits_{0};
    std::atomic<uint64_t> misses_{0};
    std::atomic<bool> reverify_{false};
    std::atomic<bool> open_{false};
    bool recreate_ = false;
    // Set while open() goes on over a file found to be this program's cache.
    bool openingOwnFile_ = false;
    // What another program's database was found to be, when open() refused it.
    std::string refusal_;
    std::string unavailable_;
    // Under dbMutex: the journals, those holding this copy's waiting edits,
    // and those of other copies taken up and not yet written.
    HashCacheJournals journals_;
    std::vector<std::wstring> ownJournals_;
    std::vector<UnsettledJournal> takenUpJournals_;
    // The first lookup of a pass looks for journals; later ones when the
    // interval has passed since the last look.
    bool journalLookDue_ = true;
    std::chrono::steady_clock::time_point lastJournalLook_;
    uint32_t lookupsSinceClockRead_ = 0;
    // WAL lets readers and writers of other copies pass each other; with the
    // rollback journal a read transaction kept open would stall their writes.
    bool sharesReads_ = false;
    uint32_t lookupsInTransaction_ = 0;
};
