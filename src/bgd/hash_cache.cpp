#include "bgd/hash_cache.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "bgd/hash_cache_claim.h"
#include "bgd/hash_cache_schema.h"
#include "bgd/volume_info.h"
#include "file/long_path.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/win_error.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// The largest page (taken by a new file only) lets a pass that finds its
// rows read the file in a sixteenth of the requests of the default page:
// each is a round trip to the Wine server, together about half of a warm
// pass. The page size and the vacuum mode come first, as a new file takes
// them before its first table. Setting the vacuum mode takes the write lock
// even when it changes nothing, and another copy may hold that lock, so it is
// set only where it differs.
constexpr char kPageSizePragma[] = "PRAGMA page_size=65536;";
constexpr char kVacuumModeSql[] = "PRAGMA auto_vacuum";
constexpr int64_t kIncrementalVacuum = 2;
constexpr char kVacuumModePragma[] = "PRAGMA auto_vacuum=INCREMENTAL;";
// The other settings differ only in the journal: WAL needs shared memory
// that a network share does not give across machines, so a remote file keeps
// the rollback journal.
constexpr char kLocalPragmas[] = "PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL;PRAGMA cache_size=-65536;";
constexpr char kRemotePragmas[] = "PRAGMA journal_mode=DELETE;PRAGMA synchronous=NORMAL;PRAGMA cache_size=-65536;";
constexpr char kLookupSql[] = "SELECT size, mtime, hash, last_used FROM hashes WHERE path=?1";
constexpr char kStoreSql[] =
    "INSERT INTO hashes(path, size, mtime, hash, last_used) VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(path) DO UPDATE "
    "SET size=excluded.size, mtime=excluded.mtime, hash=excluded.hash, last_used=excluded.last_used";
// Rows in path order from a path on; the primary key serves the order.
constexpr char kWalkFromSql[] = "SELECT path, size, mtime, hash, last_used FROM hashes WHERE path >= ?1 ORDER BY path";
// A path and the rows below it as a folder: ?2 and ?3 bound the paths that
// continue with a separator (']' follows '\\' in byte order).
constexpr char kForgetSql[] = "DELETE FROM hashes WHERE path=?1 OR (path>=?2 AND path<?3)";
// The moved rows take the new path in place of the old one at their start;
// a row in the way was forgotten first.
constexpr char kMoveSql[] =
    "UPDATE OR REPLACE hashes SET path=?4 || substr(path, length(?1) + 1) WHERE path=?1 OR (path>=?2 AND path<?3)";
// A journal that forgets every row.
constexpr char kForgetEverySql[] = "DELETE FROM hashes";
constexpr char kCountSql[] = "SELECT COUNT(*) FROM hashes";
constexpr char kEvictSql[] =
    "DELETE FROM hashes WHERE path IN (SELECT path FROM hashes ORDER BY last_used ASC LIMIT ?1)";

// The most of the file read through a memory mapping.
constexpr int64_t kMappedBytes = int64_t{1} << 30;

constexpr wchar_t kWalSuffix[] = L"-wal";
constexpr wchar_t kShmSuffix[] = L"-shm";
// Left by a copy that found the file damaged while another copy held it.
constexpr wchar_t kRebuildMarkerSuffix[] = L"-rebuild";

// Every stored column but the path is an integer. SQLite hands text, a real
// number or bytes to a reader of integers as some number, which would vouch
// for a file as if its hash had been stored: such a row is damage.
bool columns_are_integers(sqlite3_stmt* statement, int first, int last) {
    for (int column = first; column <= last; ++column)
        if (sqlite3_column_type(statement, column) != SQLITE_INTEGER)
            return false;
    return true;
}

const char* message_of(sqlite3* db) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    return message != nullptr ? message : "?";
}

// Missing is as good as deleted.
bool delete_if_present(const std::wstring& path) {
    if (DeleteFileW(path.c_str()))
        return true;
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return true;
    logging::warn("hash cache: cannot delete '{}': {}", str::to_utf8(path), WinError::fromCode(code).text);
    return false;
}

bool file_exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

SqliteStatement prepare(sqlite3* db, const char* sql, int& code) {
    sqlite3_stmt* statement = nullptr;
    code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    return SqliteStatement(statement);
}

// The bounds of the paths below `path` as a folder: from the path with a
// separator on to the path with the next byte after the separator. A path
// that ends in its separator (a volume's root) is its own lower bound.
std::pair<std::string, std::string> paths_below(const std::string& path) {
    constexpr char kSeparator = '\\';
    constexpr char kAfterSeparator = kSeparator + 1;
    const std::string stem = !path.empty() && path.back() == kSeparator ? path.substr(0, path.size() - 1) : path;
    return {stem + kSeparator, stem + kAfterSeparator};
}

void bind_text(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Ends a step of a kept statement so that it can run again.
void rewind(sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

}  // namespace

int32_t utc_day_now() {
    return static_cast<int32_t>(static_cast<int64_t>(std::time(nullptr)) / kSecondsPerDay);
}

HashCache::HashCache(std::wstring path, DayClock today, std::chrono::milliseconds editLockBound)
    : path_(std::move(path)), today_(std::move(today)), editLockBound_(editLockBound), journals_(path_) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    {
        std::lock_guard<std::mutex> lock(dbMutex_);
        openAtStart();
        // What a copy killed while it wrote a journal left: no look finds it.
        journals_.removeAbandoned();
        if (db_)
            takeUpJournals();
        // The first pass looks again, however soon it starts.
        journalLookDue_ = true;
    }
    // What other copies could not write is written now when the lock is free;
    // else its paths wait here too.
    if (editsWaiting_.load(std::memory_order_acquire))
        flush();
}

void HashCache::openAtStart() {
    if (file_exists(path_ + kRebuildMarkerSuffix)) {
        logging::warn("hash cache '{}' was found damaged before - recreating", str::to_utf8(path_));
        recreateAtOpen();
        return;
    }
    if (open())
        return;
    close();
    if (recreate_) {
        logging::warn("hash cache '{}' unusable - recreating", str::to_utf8(path_));
        recreateAtOpen();
        return;
    }
    if (!refusal_.empty()) {
        logging::warn("hash cache '{}' {} - refused, file left untouched, no cache this session", str::to_utf8(path_),
                      refusal_);
        unavailable_ = refusal_ + ", and is left as it is";
        return;
    }
    logging::warn("hash cache '{}' not accessible (busy/locked?) - disabled for this session, file left untouched",
                  str::to_utf8(path_));
    unavailable_ = "is held by another program, or cannot be read now";
}

HashCache::~HashCache() {
    flush();
    std::lock_guard<std::mutex> lock(dbMutex_);
    close();
}

void HashCache::recreateAtOpen() {
    if (!deleteFiles()) {
        logging::warn("hash cache disabled for this session");
        unavailable_ = "is damaged, and could not be deleted to be made anew";
        return;
    }
    delete_if_present(path_ + kRebuildMarkerSuffix);
    if (!open()) {
        close();
        logging::warn("hash cache disabled for this session");
        unavailable_ = "was damaged, and could not be made anew";
    }
}

bool HashCache::open() {
    recreate_ = false;
    refusal_.clear();
    sqlite3* raw = nullptr;
    const int openCode =
        sqlite3_open_v2(str::to_utf8(path_).c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(raw);  // a failed open still hands back a connection to close
    if (openCode != SQLITE_OK) {
        noteResult(openCode);
        return false;
    }
    sqlite3_extended_result_codes(db_.get(), 1);
    sqlite3_busy_timeout(db_.get(), kOpenBusyTimeoutMs);

    // Whose the file is, before anything is written to it.
    const CacheFileJudgement judgement = judge_cache_file(db_.get(), path_);
    switch (judgement.verdict) {
    case CacheFileVerdict::Usable: break;
    case CacheFileVerdict::Damaged:
        logging::warn("hash cache '{}' {}", str::to_utf8(path_), judgement.reason);
        recreate_ = true;
        return false;
    case CacheFileVerdict::Foreign:
        refusal_ = judgement.reason;
        // Closing would fold the frames of its "-wal" file into it.
        sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        return false;
    case CacheFileVerdict::Inaccessible: return false;
    }
    // The file is this program's cache: a statement of the opening that it
    // does not take shows a file of another shape, which is damage.
    struct EndOfOpening {
        bool& ownFile;
        ~EndOfOpening() { ownFile = false; }
    } endOfOpening{openingOwnFile_};
    openingOwnFile_ = true;

    int code = SQLITE_OK;
    // One integer pragma; false, with damage noted, when it cannot be read.
    const auto readPragma = [this, &code](const char* sql, int64_t& value) {
        SqliteStatement query = prepare(db_.get(), sql, code);
        if (code == SQLITE_OK)
            code = sqlite3_step(query.get());
        if (code != SQLITE_ROW) {
            noteResult(code);
            return false;
        }
        value = sqlite3_column_int64(query.get(), 0);
        return true;
    };
    int64_t version = 0;
    int64_t applicationId = 0;
    if (!readPragma("PRAGMA user_version", version) || !readPragma("PRAGMA application_id", applicationId))
        return false;
    if (version < 0 || version > kSchemaVersion) {
        recreate_ = true;
        return false;
    }

    // A relative path lies on the current folder's volume, which may be a share.
    std::wstring absolute;
    try {
        absolute = toFullPath(path_);
    } catch (const std::exception&) {
        absolute = path_;
    }
    const bool remote = queryVolumeInfo(absolute).remote;
    sharesReads_ = !remote;
    int64_t vacuumMode = 0;
    if (!execSql(kPageSizePragma, "pragmas") || !readPragma(kVacuumModeSql, vacuumMode))
        return false;
    if (vacuumMode != kIncrementalVacuum && !execSql(kVacuumModePragma, "pragmas"))
        return false;
    if (!execSql(remote ? kRemotePragmas : kLocalPragmas, "pragmas") || !execSql(kHashCacheSchema, "schema"))
        return false;
    // Pages read through a mapping cost no call at all; each ReadFile is a
    // trip through the Wine server. A share gets no mapping: another machine's
    // writes would not show in it.
    if (!remote && !execSql(fmt::format("PRAGMA mmap_size={};", kMappedBytes).c_str(), "mapping"))
        return false;
    if (version == 0 && !execSql(fmt::format("PRAGMA user_version={};", kSchemaVersion).c_str(), "version stamp"))
        return false;
    // A cache made before caches carried the id gets it now; when another
    // copy holds the write lock the next open stamps it instead.
    if (applicationId == 0)
        execSql(fmt::format("PRAGMA application_id={};", kHashCacheApplicationId).c_str(), "application id stamp");

    lookupStatement_ = prepare(db_.get(), kLookupSql, code);
    if (code != SQLITE_OK) {
        noteResult(code);
        return false;
    }
    storeStatement_ = prepare(db_.get(), kStoreSql, code);
    if (code != SQLITE_OK) {
        noteResult(code);
        return false;
    }
    sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
    unavailable_.clear();
    open_.store(true, std::memory_order_release);
    return true;
}

void HashCache::close() {
    open_.store(false, std::memory_order_release);
    lookupsInTransaction_ = 0;
    lookupStatement_.reset();
    storeStatement_.reset();
    db_.reset();
}

bool HashCache::execSql(const char* sql, const char* label) {
    char* error = nullptr;
    const int code = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &error);
    if (code == SQLITE_OK)
        return true;
    logging::warn("hash cache {} failed: {}", label, error != nullptr ? error : "?");
    sqlite3_free(error);
    noteResult(code);
    return false;
}

void HashCache::noteResult(int code) {
    if (sqlite_reports_damage(code) || (openingOwnFile_ && sqlite_reports_plain_error(code)))
        recreate_ = true;
}

bool HashCache::deleteFiles() const {
    // The journal files go first: a WAL file left beside a new database
    // would be replayed into it.
    return delete_if_present(path_ + kWalSuffix) && delete_if_present(path_ + kShmSuffix) && delete_if_present(path_);
}

void HashCache::joinReadTransaction() {
    // Journals other copies leave are looked for before the first lookup of a
    // pass begins its read transaction (a copy that writes a journal's paths
    // deletes it only after its commit), and again while a pass goes on.
    // The clock is read once every so many lookups: a read takes about 150 ns
    // under Wine, which is not worth adding to every lookup.
    if (++lookupsSinceClockRead_ >= kLookupsPerReadTransaction) {
        lookupsSinceClockRead_ = 0;
        journalLookDue_ =
            journalLookDue_ || std::chrono::steady_clock::now() - lastJournalLook_ >= kJournalLookInterval;
    }
    if (journalLookDue_)
        takeUpJournals();
    if (!sharesReads_ || lookupsInTransaction_ > 0) {
        if (lookupsInTransaction_ > 0)
            ++lookupsInTransaction_;
        return;
    }
    // Deferred: no lock is taken before the first read.
    if (sqlite3_exec(db_.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
        lookupsInTransaction_ = 1;
}

void HashCache::endReadTransaction() {
    if (lookupsInTransaction_ == 0)
        return;
    lookupsInTransaction_ = 0;
    if (!db_ || sqlite3_get_autocommit(db_.get()) != 0)
        return;
    if (!execSql("COMMIT", "lookup end"))
        execSql("ROLLBACK", "lookup rollback");
}

void HashCache::recoverIfDamaged() {
    if (!recreate_ || !db_)
        return;
    endReadTransaction();
    logging::warn("hash cache '{}' found damaged - recreating", str::to_utf8(path_));
    close();
    if (deleteFiles()) {
        if (!open()) {
            close();
            logging::warn("hash cache disabled for this session");
            unavailable_ = "was damaged, and could not be made anew";
        }
        return;
    }
    unavailable_ = "was found damaged while another copy had it open; the next start makes it anew";
    // Another copy has the file open: leave it, and have the next start
    // rebuild it before it is used again.
    const std::wstring marker = path_ + kRebuildMarkerSuffix;
    // Its being there is the mark: one already there is left as it is, and
    // no file under that name (or a link's target) is ever emptied.
    const HANDLE created =
        CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE)
        CloseHandle(created);
    logging::warn("hash cache '{}' in use by another copy - disabled for this session, rebuilt at the next start",
                  str::to_utf8(path_));
}

void HashCache::findStored(std::vector<StoredHashQuery>& queries) {
    if (!isOpen() || reverify() || queries.empty())
        return;
    std::sort(queries.begin(), queries.end(),
              [](const StoredHashQuery& a, const StoredHashQuery& b) { return a.key < b.key; });
    std::lock_guard<std::mutex> lock(dbMutex_);
    if (!db_)
        return;
    int code = SQLITE_OK;
    SqliteStatement walk = prepare(db_.get(), kWalkFromSql, code);
    if (code != SQLITE_OK) {
        noteResult(code);
        recoverIfDamaged();
        return;
    }
    joinReadTransaction();
    // A file a waiting edit touches is not asked at all: it is hashed again.
    std::vector<char> distrusted(queries.size(), 0);
    if (editsWaiting_.load(std::memory_order_acquire)) {
        for (size_t i = 0; i < queries.size(); ++i)
            distrusted[i] = touchedByWaitingEdit(queries[i].key) ? 1 : 0;
    }
    // The rows come in path order from where the walk is placed; a stretch of
    // rows that no query asks for is jumped over by placing it anew.
    size_t next = 0;
    bool placed = false;
    uint32_t passedRows = 0;
    while (next < queries.size()) {
        if (!placed) {
            sqlite3_reset(walk.get());
            const std::string& from = queries[next].key;
            sqlite3_bind_text(walk.get(), 1, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
            placed = true;
            passedRows = 0;
        }
        code = sqlite3_step(walk.get());
        if (code != SQLITE_ROW)
            break;
        if (sqlite3_column_type(walk.get(), 0) != SQLITE_TEXT || !columns_are_integers(walk.get(), 1, 4)) {
            logging::warn("hash cache holds a row whose values are not of their types");
            recreate_ = true;
            break;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(walk.get(), 0));
        const std::string_view path(text != nullptr ? text : "",
                                    static_cast<size_t>(sqlite3_column_bytes(walk.get(), 0)));
        while (next < queries.size() && std::string_view(queries[next].key) < path)
            ++next;
        bool matched = false;
        // One path may be asked for twice, as when a folder is compared with itself.
        for (; next < queries.size() && std::string_view(queries[next].key) == path; ++next) {
            StoredHashQuery& query = queries[next];
            matched = true;
            if (query.mtime == 0 || distrusted[next] != 0 ||
                static_cast<uint64_t>(sqlite3_column_int64(walk.get(), 1)) != query.size ||
                static_cast<uint64_t>(sqlite3_column_int64(walk.get(), 2)) != query.mtime)
                continue;
            query.found.value = static_cast<uint64_t>(sqlite3_column_int64(walk.get(), 3));
            query.found.valid = 1;
            hits_.fetch_add(1, std::memory_order_relaxed);
            const int32_t today = today_();
            if (sqlite3_column_int(walk.get(), 4) != today)
                addPending({query.key, static_cast<int64_t>(query.size), static_cast<int64_t>(query.mtime),
                            query.found.value, today});
        }
        if (matched)
            passedRows = 0;
        else if (++passedRows >= kWalkRowsBeforeJump)
            placed = false;
    }
    if (code != SQLITE_ROW && code != SQLITE_DONE)
        noteResult(code);
    walk.reset();
    endReadTransaction();
    recoverIfDamaged();
}

ContentHash HashCache::lookup(const std::wstring& path, uint64_t size, uint64_t mtime) {
    if (mtime == 0 || !isOpen())
        return {};
    if (reverify()) {
        misses_.fetch_add(1, std::memory_order_relaxed);
        return {};
    }
    std::lock_guard<std::mutex> lock(dbMutex_);
    if (!db_)
        return {};
    const std::string key = str::to_utf8(path);
    joinReadTransaction();
    // A file a waiting edit touches is hashed again.
    const bool distrusted = editsWaiting_.load(std::memory_order_acquire) && touchedByWaitingEdit(key);
    sqlite3_stmt* statement = lookupStatement_.get();
    ContentHash found;
    int code = SQLITE_DONE;
    if (!distrusted) {
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        code = sqlite3_step(statement);
    }
    if (code == SQLITE_ROW && !columns_are_integers(statement, 0, 3)) {
        logging::warn("hash cache row of '{}' holds a value that is no integer", key);
        recreate_ = true;
    } else if (code == SQLITE_ROW) {
        const auto storedSize = static_cast<uint64_t>(sqlite3_column_int64(statement, 0));
        const auto storedTime = static_cast<uint64_t>(sqlite3_column_int64(statement, 1));
        if (storedSize == size && storedTime == mtime) {
            found.value = static_cast<uint64_t>(sqlite3_column_int64(statement, 2));
            found.valid = 1;
            const int32_t today = today_();
            if (sqlite3_column_int(statement, 3) != today)
                addPending({key, static_cast<int64_t>(size), static_cast<int64_t>(mtime), found.value, today});
        }
    } else if (code != SQLITE_DONE) {
        noteResult(code);
    }
    rewind(statement);
    if (lookupsInTransaction_ >= kLookupsPerReadTransaction || (code != SQLITE_ROW && code != SQLITE_DONE))
        endReadTransaction();
    if (found.valid)
        hits_.fetch_add(1, std::memory_order_relaxed);
    else
        misses_.fetch_add(1, std::memory_order_relaxed);
    recoverIfDamaged();
    return found;
}

size_t HashCache::addPending(HashCacheRow row) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    pendingRows_.push_back(std::move(row));
    return pendingRows_.size();
}

size_t HashCache::pendingCount() const {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return pendingRows_.size();
}

std::vector<HashCacheRow> HashCache::takePending() {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return std::exchange(pendingRows_, {});
}

void HashCache::putBackPending(std::vector<HashCacheRow> rows) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    rows.insert(rows.end(), std::make_move_iterator(pendingRows_.begin()), std::make_move_iterator(pendingRows_.end()));
    pendingRows_ = std::move(rows);
}

std::vector<HashCacheEdit> HashCache::takeEdits() {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    // The paths stay unsettled until the edits are written.
    return std::exchange(pendingEdits_, {});
}

void HashCache::putBackEdits(std::vector<HashCacheEdit> edits) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    edits.insert(edits.end(), std::make_move_iterator(pendingEdits_.begin()),
                 std::make_move_iterator(pendingEdits_.end()));
    pendingEdits_ = std::move(edits);
    noteWaitingEdits();
}

std::vector<std::string> HashCache::journalPathsNow() const {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return journalPaths_;
}

void HashCache::noteWaitingEdits() {
    unsettledPaths_.clear();
    for (const HashCacheEdit& edit : pendingEdits_) {
        unsettledPaths_.insert(edit.path);
        if (edit.kind == HashCacheEdit::Kind::Move)
            unsettledPaths_.insert(edit.to);
    }
    unsettledPaths_.insert(journalPaths_.begin(), journalPaths_.end());
    everyRowUnsettled_ = journalUnreadable_ || unsettledPaths_.contains(std::string_view(kEveryRowPath));
    editsWaiting_.store(!unsettledPaths_.empty() || everyRowUnsettled_, std::memory_order_release);
}

bool HashCache::touchedByWaitingEdit(std::string_view key) const {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    if (everyRowUnsettled_)
        return true;
    if (unsettledPaths_.empty())
        return false;
    if (unsettledPaths_.contains(key))
        return true;
    // A folder above the file, spelt with or without its separator.
    for (size_t separator = key.find('\\'); separator != std::string_view::npos;
         separator = key.find('\\', separator + 1)) {
        if (unsettledPaths_.contains(key.substr(0, separator)) ||
            unsettledPaths_.contains(key.substr(0, separator + 1)))
            return true;
    }
    return false;
}

FlushOutcome HashCache::applyEdits(std::vector<HashCacheEdit> edits, EditLockWait wait) {
    if (!isOpen())
        return FlushOutcome::NothingToWrite;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        if (!edits.empty()) {
            pendingEdits_.insert(pendingEdits_.end(), std::make_move_iterator(edits.begin()),
                                 std::make_move_iterator(edits.end()));
            editsUnkept_ = true;
            noteWaitingEdits();
        } else if (!editsWaiting_.load(std::memory_order_relaxed)) {
            return FlushOutcome::NothingToWrite;
        }
    }
    return flushWaiting(wait == EditLockWait::Brief ? std::chrono::milliseconds(kBusyTimeoutMs) : editLockBound_);
}

size_t HashCache::waitingEditCount() const {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return pendingEdits_.size();
}

FlushOutcome HashCache::flush() {
    return flushWaiting(std::chrono::milliseconds(kBusyTimeoutMs));
}

FlushOutcome HashCache::flushWaiting(std::chrono::milliseconds lockWait) {
    if (!isOpen())
        return FlushOutcome::NothingToWrite;
    std::lock_guard<std::mutex> lock(dbMutex_);
    if (!db_)
        return FlushOutcome::NothingToWrite;
    // A pass has drained: rows other copies wrote meanwhile show from now on,
    // and so do their journals; the next pass looks for them again.
    endReadTransaction();
    takeUpJournals();
    journalLookDue_ = true;
    std::vector<HashCacheRow> rows = takePending();
    std::vector<HashCacheEdit> edits = takeEdits();
    // Journals are taken up under dbMutex alone, so none joins these meanwhile.
    const std::vector<std::string> forgotten = journalPathsNow();
    if (rows.empty() && edits.empty() && forgotten.empty())
        return FlushOutcome::NothingToWrite;
    // Stable, so that of two rows for one path the later one is written last
    // and wins.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const HashCacheRow& a, const HashCacheRow& b) { return a.path < b.path; });

    WriteResult result = writeRows(rows, edits, forgotten, lockWait);
    if (result != WriteResult::Written && recreate_) {
        // The rows are sound; only the file was not. Write them to the new one.
        recoverIfDamaged();
        result = db_ ? writeRows(rows, edits, forgotten, lockWait) : WriteResult::Dropped;
        recoverIfDamaged();
    }
    switch (result) {
    case WriteResult::Written: {
        std::lock_guard<std::mutex> pendingLock(pendingMutex_);
        journalPaths_.clear();
        // Edits queued meanwhile are in no journal yet; these were written.
        if (pendingEdits_.empty())
            editsUnkept_ = false;
        noteWaitingEdits();
    }
        discardJournals();
        return FlushOutcome::Written;
    case WriteResult::BeginFailed:
        putBackPending(std::move(rows));
        putBackEdits(std::move(edits));
        keepUnwrittenEdits();
        return FlushOutcome::Kept;
    case WriteResult::Dropped: break;
    }
    // The rows are hashed again when needed; a change to a file must still
    // reach the rows, unless the cache is off from now on (a file that could
    // not be made anew is rebuilt at the next start).
    if (db_) {
        putBackEdits(std::move(edits));
        keepUnwrittenEdits();
    } else {
        putBackEdits({});
    }
    return FlushOutcome::Dropped;
}

void HashCache::takeUpJournals() {
    journalLookDue_ = false;
    lastJournalLook_ = std::chrono::steady_clock::now();
    // A journal gone since was written by the copy that deleted it, or its
    // writer replaced it by a newer one, which the look below finds (the new
    // one is written before the old one goes).
    const size_t before = takenUpJournals_.size();
    std::erase_if(takenUpJournals_, [](const UnsettledJournal& journal) { return !file_exists(journal.file); });
    const bool anyGone = takenUpJournals_.size() != before;
    bool changed = anyGone;
    JournalLook look = journals_.lookForNew();
    for (UnsettledJournal& journal : look.found) {
        logging::info("hash cache: {} paths whose rows another copy could not forget, from '{}'", journal.paths.size(),
                      str::to_utf8(journal.file));
        takenUpJournals_.push_back(std::move(journal));
        changed = true;
    }
    // A journal gone was deleted after the commit that wrote its paths, which
    // a snapshot open since before does not show (nor one that wrote the
    // paths of a journal that could not be read): that snapshot still holds
    // the rows they outdated. Their paths are let go only with a new one.
    if (anyGone || (journalUnreadable_ && !look.unreadable))
        endReadTransaction();
    std::lock_guard<std::mutex> pendingLock(pendingMutex_);
    if (!changed && look.unreadable == journalUnreadable_)
        return;
    journalUnreadable_ = look.unreadable;
    journalPaths_.clear();
    for (const UnsettledJournal& journal : takenUpJournals_)
        journalPaths_.insert(journalPaths_.end(), journal.paths.begin(), journal.paths.end());
    noteWaitingEdits();
}

void HashCache::keepUnwrittenEdits() {
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> pendingLock(pendingMutex_);
        if (!editsUnkept_)
            return;
        editsUnkept_ = false;
        // A journal only forgets: a file stored or moved loses its row, which
        // no copy can then take for another file's.
        for (const HashCacheEdit& edit : pendingEdits_) {
            paths.push_back(edit.path);
            if (edit.kind == HashCacheEdit::Kind::Move)
                paths.push_back(edit.to);
        }
    }
    if (paths.empty())
        return;
    const std::wstring kept = journals_.keep(paths);
    if (kept.empty()) {
        std::lock_guard<std::mutex> pendingLock(pendingMutex_);
        editsUnkept_ = true;
        logging::warn(
            "hash cache: {} changes to files wait for the write lock and could not be kept beside the "
            "cache; other copies may trust their old rows",
            paths.size());
        return;
    }
    // The new journal holds every edit still waiting, those of the older ones too.
    for (const std::wstring& older : ownJournals_)
        journals_.discard(older);
    ownJournals_ = {kept};
    logging::warn(
        "hash cache: the write lock is held by another copy; {} changed paths are kept in '{}' until "
        "they are written",
        paths.size(), str::to_utf8(kept));
}

void HashCache::discardJournals() {
    for (const std::wstring& written : ownJournals_)
        journals_.discard(written);
    for (const UnsettledJournal& written : takenUpJournals_)
        journals_.discard(written.file);
    ownJournals_.clear();
    takenUpJournals_.clear();
}

HashCache::WriteResult HashCache::writeRows(const std::vector<HashCacheRow>& rows,
                                            const std::vector<HashCacheEdit>& edits,
                                            const std::vector<std::string>& forgotten,
                                            std::chrono::milliseconds lockWait) {
    const int lockWaitMs = static_cast<int>(std::min<std::chrono::milliseconds::rep>(lockWait.count(), INT_MAX));
    if (lockWaitMs != kBusyTimeoutMs)
        sqlite3_busy_timeout(db_.get(), lockWaitMs);
    const bool begun = execSql("BEGIN IMMEDIATE", "flush begin");
    if (lockWaitMs != kBusyTimeoutMs)
        sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
    if (!begun)
        return WriteResult::BeginFailed;
    sqlite3_stmt* statement = storeStatement_.get();
    for (const HashCacheRow& row : rows) {
        bind_text(statement, 1, row.path);
        sqlite3_bind_int64(statement, 2, row.size);
        sqlite3_bind_int64(statement, 3, row.mtime);
        sqlite3_bind_int64(statement, 4, static_cast<sqlite3_int64>(row.hash));
        sqlite3_bind_int(statement, 5, row.day);
        const int code = sqlite3_step(statement);
        rewind(statement);
        if (code != SQLITE_DONE) {
            logging::warn("hash cache upsert failed: {}", message_of(db_.get()));
            noteResult(code);
            execSql("ROLLBACK", "flush rollback");
            return WriteResult::Dropped;
        }
    }
    if (!writeEdits(edits, forgotten)) {
        execSql("ROLLBACK", "flush rollback");
        return WriteResult::Dropped;
    }
    if (!execSql("COMMIT", "flush commit")) {
        // A transaction left open would make every later BEGIN fail.
        if (sqlite3_get_autocommit(db_.get()) == 0)
            execSql("ROLLBACK", "flush rollback");
        return WriteResult::Dropped;
    }
    return WriteResult::Written;
}

bool HashCache::writeEdits(const std::vector<HashCacheEdit>& edits, const std::vector<std::string>& forgotten) {
    if (edits.empty() && forgotten.empty())
        return true;
    int code = SQLITE_OK;
    SqliteStatement forget = prepare(db_.get(), kForgetSql, code);
    if (code == SQLITE_OK) {
        SqliteStatement move = prepare(db_.get(), kMoveSql, code);
        if (code == SQLITE_OK) {
            const int32_t today = today_();
            // Runs a statement bound to a path and the bounds of the rows below it.
            const auto runOnPath = [&](sqlite3_stmt* statement, const std::string& path, const std::string* to) {
                const auto [from, until] = paths_below(path);
                bind_text(statement, 1, path);
                bind_text(statement, 2, from);
                bind_text(statement, 3, until);
                if (to != nullptr)
                    bind_text(statement, 4, *to);
                const int stepped = sqlite3_step(statement);
                rewind(statement);
                return stepped;
            };
            for (const HashCacheEdit& edit : edits) {
                switch (edit.kind) {
                case HashCacheEdit::Kind::Store: {
                    sqlite3_stmt* store = storeStatement_.get();
                    bind_text(store, 1, edit.path);
                    sqlite3_bind_int64(store, 2, edit.size);
                    sqlite3_bind_int64(store, 3, edit.mtime);
                    sqlite3_bind_int64(store, 4, static_cast<sqlite3_int64>(edit.hash));
                    sqlite3_bind_int(store, 5, today);
                    code = sqlite3_step(store);
                    rewind(store);
                    break;
                }
                case HashCacheEdit::Kind::Forget: code = runOnPath(forget.get(), edit.path, nullptr); break;
                case HashCacheEdit::Kind::Move:
                    code = runOnPath(forget.get(), edit.to, nullptr);
                    if (code == SQLITE_DONE)
                        code = runOnPath(move.get(), edit.path, &edit.to);
                    break;
                }
                if (code != SQLITE_DONE)
                    break;
            }
            for (size_t i = 0; i < forgotten.size() && (code == SQLITE_DONE || code == SQLITE_OK); ++i) {
                if (forgotten[i] == kEveryRowPath)
                    code = sqlite3_exec(db_.get(), kForgetEverySql, nullptr, nullptr, nullptr) == SQLITE_OK
                               ? SQLITE_DONE
                               : sqlite3_extended_errcode(db_.get());
                else
                    code = runOnPath(forget.get(), forgotten[i], nullptr);
            }
        }
    }
    if (code == SQLITE_DONE || code == SQLITE_OK)
        return true;
    logging::warn("hash cache change of files failed: {}", message_of(db_.get()));
    noteResult(code);
    return false;
}

void HashCache::evict(uint64_t cap) {
    if (!isOpen() || cap == 0)
        return;
    flush();
    std::lock_guard<std::mutex> lock(dbMutex_);
    if (!db_)
        return;
    endReadTransaction();
    int code = SQLITE_OK;
    uint64_t count = 0;
    {
        SqliteStatement counter = prepare(db_.get(), kCountSql, code);
        if (code != SQLITE_OK) {
            noteResult(code);
            recoverIfDamaged();
            return;
        }
        code = sqlite3_step(counter.get());
        if (code == SQLITE_ROW)
            count = static_cast<uint64_t>(sqlite3_column_int64(counter.get(), 0));
        else
            noteResult(code);
    }
    if (count > cap) {
        const uint64_t doomed = count - cap + cap / 10;
        SqliteStatement eviction = prepare(db_.get(), kEvictSql, code);
        if (code != SQLITE_OK) {
            noteResult(code);
            recoverIfDamaged();
            return;
        }
        sqlite3_bind_int64(eviction.get(), 1, static_cast<sqlite3_int64>(doomed));
        code = sqlite3_step(eviction.get());
        if (code != SQLITE_DONE) {
            logging::warn("hash cache eviction failed: {}", message_of(db_.get()));
            noteResult(code);
        }
        eviction.reset();
        execSql("PRAGMA incremental_vacuum;", "post-evict vacuum");
        logging::info("hash cache evicted {} of {} entries (cap {})", doomed, count, cap);
    }
    recoverIfDamaged();
}

uint64_t HashCache::storedRowCount() {
    std::lock_guard<std::mutex> lock(dbMutex_);
    if (!db_)
        return 0;
    int code = SQLITE_OK;
    const SqliteStatement statement = prepare(db_.get(), kCountSql, code);
    if (code != SQLITE_OK || sqlite3_step(statement.get()) != SQLITE_ROW)
        return 0;
    return static_cast<uint64_t>(sqlite3_column_int64(statement.get(), 0));
}

void HashCache::clearAll() {
    if (!isOpen())
        return;
    std::lock_guard<std::mutex> lock(dbMutex_);
    if (!db_)
        return;
    takePending();
    endReadTransaction();
    if (execSql("DELETE FROM hashes; PRAGMA incremental_vacuum;", "clear")) {
        {
            std::lock_guard<std::mutex> pendingLock(pendingMutex_);
            pendingEdits_.clear();
            editsUnkept_ = false;
            journalPaths_.clear();
            noteWaitingEdits();
        }
        discardJournals();
    } else {
        // The old rows are still there: the changes must still reach them.
        keepUnwrittenEdits();
    }
    recoverIfDamaged();
}
