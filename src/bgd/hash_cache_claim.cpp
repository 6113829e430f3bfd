/*
 * Decides whether a database file may be used as this program's cache, must be made anew, belongs
 * to something else or just cannot be read at present. The judgement takes the application id
 * first, then the names and the SQL text of the tables, and stops at the first finding that
 * settles it. When SQLite itself fails, the result code decides, and for a plain error also the id
 * read straight from the file's header. The expected table text comes from running the program's
 * own schema in a memory database.
 */
#include "bgd/hash_cache_claim.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "bgd/hash_cache_schema.h"
#include "bgd/sqlite_handles.h"
#include "util/kernel_handle.h"

namespace {

// Extended result codes keep the primary code in the low byte.
constexpr int kPrimaryCodeMask = 0xff;
// The database header: its magic text, and where the application id lies in
// it (big-endian).
constexpr size_t kDatabaseHeaderBytes = 100;
constexpr char kSqliteMagic[] = "SQLite format 3";
constexpr size_t kApplicationIdOffset = 68;
constexpr char kCacheTableName[] = "hashes";
// The underscore is escaped because LIKE would otherwise take it for any one character and also
// hide a table named, say, "sqliteXdata".
constexpr char kClaimTablesSql[] =
    "SELECT name, sql FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name";

// The application id in the file's own header; none when the file is not
// to be read or is no SQLite database.
std::optional<int32_t> header_application_id(const std::wstring& path) {
    // The full sharing mode matters: SQLite may hold the same file open for writing, and a
    // narrower mode would make this open fail.
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    std::array<unsigned char, kDatabaseHeaderBytes> header{};
    DWORD got = 0;
    // sizeof counts the terminating zero, so all 16 bytes of the magic are compared. A file
    // shorter than the header gives no id.
    if (!file || !ReadFile(file.get(), header.data(), kDatabaseHeaderBytes, &got, nullptr) ||
        got != kDatabaseHeaderBytes || std::memcmp(header.data(), kSqliteMagic, sizeof kSqliteMagic) != 0)
        return std::nullopt;
    uint32_t id = 0;
    // Puts the big-endian bytes together whatever the machine's byte order: 00 00 01 02 gives 0,
    // 0, 1, then 258.
    for (size_t i = 0; i < sizeof id; ++i)
        id = (id << 8) | header[kApplicationIdOffset + i];
    return static_cast<int32_t>(id);
}

std::string message_or_code(sqlite3* db, int code) {
    const char* message = sqlite3_errmsg(db);
    return message != nullptr && *message != '\0' ? message : sqlite3_errstr(code);
}

CacheFileJudgement foreign_by_id(int64_t id) {
    return {CacheFileVerdict::Foreign, fmt::format("is another program's database (application id {})", id)};
}

// SQLite failed to read the database with `code`: what the file is.
CacheFileJudgement judge_unreadable(sqlite3* db, int code, const std::wstring& path) {
    const std::string message = message_or_code(db, code);
    if (sqlite_reports_damage(code))
        return {CacheFileVerdict::Damaged, fmt::format("is damaged ({})", message)};
    // Neither damage nor a plain error, a busy or locked database for instance, says nothing about
    // whose file it is, so no ownership is judged from it.
    if (!sqlite_reports_plain_error(code))
        return {CacheFileVerdict::Inaccessible, fmt::format("cannot be read now ({})", message)};
    // The same plain error means damage in a file bearing this program's id, but a foreign file
    // under any other id, under 0 or without a readable header.
    const std::optional<int32_t> id = header_application_id(path);
    if (id == kHashCacheApplicationId)
        return {CacheFileVerdict::Damaged, fmt::format("is damaged ({})", message)};
    if (id.has_value() && *id != 0)
        return foreign_by_id(*id);
    return {CacheFileVerdict::Foreign,
            fmt::format("cannot be read as a database ({}) and bears no mark of this program's cache", message)};
}

}  // namespace

bool sqlite_reports_damage(int code) {
    // An extended code such as SQLITE_CORRUPT_VTAB (267) is reduced to 11, SQLITE_CORRUPT.
    const int primary = code & kPrimaryCodeMask;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool sqlite_reports_plain_error(int code) {
    const int primary = code & kPrimaryCodeMask;
    return primary == SQLITE_ERROR || primary == SQLITE_SCHEMA || primary == SQLITE_MISMATCH ||
           primary == SQLITE_FORMAT;
}

const std::string& hash_cache_table_sql() {
    // Built once, at the first call. Reading the text back from sqlite_master gives it as SQLite
    // stores it, which can differ from the schema's own spelling, so it compares equal with a real
    // cache's entry.
    static const std::string sql = [] {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
        const SqliteConnection db(raw);
        std::string text;
        if (sqlite3_exec(db.get(), kHashCacheSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
            return text;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT sql FROM sqlite_master WHERE type='table' AND name='hashes'", -1,
                           &statement, nullptr);
        const SqliteStatement query(statement);
        if (sqlite3_step(query.get()) == SQLITE_ROW)
            text = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
        return text;
    }();
    return sql;
}

CacheFileJudgement judge_cache_file(sqlite3* db, const std::wstring& path) {
    int64_t applicationId = 0;
    {
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &raw, nullptr);
        const SqliteStatement query(raw);
        if (code == SQLITE_OK)
            code = sqlite3_step(query.get());
        if (code != SQLITE_ROW)
            return judge_unreadable(db, code, path);
        applicationId = sqlite3_column_int64(query.get(), 0);
    }
    if (applicationId != 0 && applicationId != kHashCacheApplicationId)
        return foreign_by_id(applicationId);

    std::string otherTables;
    bool otherShape = false;
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db, kClaimTablesSql, -1, &raw, nullptr);
    const SqliteStatement tables(raw);
    // A failed prepare skips the loop and reaches the check below with its code, as a failed step
    // does; only SQLITE_DONE means that every table was seen.
    while (code == SQLITE_OK || code == SQLITE_ROW) {
        code = sqlite3_step(tables.get());
        if (code != SQLITE_ROW)
            break;
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0));
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 1));
        if (name != nullptr && std::strcmp(name, kCacheTableName) == 0) {
            // The comparison is by exact text, so even a difference in spacing counts as another
            // shape.
            otherShape = sql == nullptr || hash_cache_table_sql() != sql;
        } else {
            otherTables += otherTables.empty() ? "" : ", ";
            otherTables += name != nullptr ? name : "?";
        }
    }
    if (code != SQLITE_DONE)
        return judge_unreadable(db, code, path);
    // A file without the id is a cache made before caches carried it, or one
    // just made, only while it holds no table of its own.
    if (applicationId == 0 && !otherTables.empty())
        return {CacheFileVerdict::Foreign, fmt::format("is a database of another kind (tables: {})", otherTables)};
    // Comes after the ownership test: with id 0, a differing "hashes" beside a table "users" is
    // foreign, but alone it is damaged. Under the program's own id, further tables are tolerated.
    if (otherShape)
        return {CacheFileVerdict::Damaged, "holds its table of hashes in another shape"};
    return {};
}
