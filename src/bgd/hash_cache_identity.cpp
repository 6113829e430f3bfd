/*
 * Judges through a read-only connection whose database a file is. A nonzero application id settles
 * it; with an id of 0 the schema is compared, row for row, with one built in memory from
 * kHashCacheSchema. `Reader` runs the queries and keeps the first error, after which its reads do
 * nothing, so a single check after the three reads covers them all.
 */
#include "bgd/hash_cache_identity.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bgd/hash_cache.h"
#include "bgd/hash_cache_schema.h"
#include "bgd/sqlite_handles.h"
#include "util/str.h"

namespace {

constexpr wchar_t kWalSuffix[] = L"-wal";
// A copy writing to the file holds its lock briefly.
constexpr int kReadBusyTimeoutMs = 2000;
// Both sides are sorted alike, so comparing them with == doesn't depend on the order the tables
// were made in.
constexpr char kSchemaRowsSql[] = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name";
constexpr char kTableNamesSql[] = "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name";

using SchemaRow = std::array<std::string, 4>;

// The path as a "file:" URI with every byte but letters and digits escaped,
// so that no character of a Windows path reads as part of the URI.
std::string file_uri(const std::wstring& path, bool immutable) {
    std::string uri = "file:";
    // Unsigned, so that UTF-8 bytes above 127 format as two hex digits, not as negative numbers.
    // "C:\a b" becomes "file:C%3A%5Ca%20b"; a bare '#' in a folder name would end the path.
    for (const unsigned char c : str::to_utf8(path)) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            uri.push_back(static_cast<char>(c));
        else
            uri += fmt::format("%{:02X}", c);
    }
    uri += immutable ? "?mode=ro&immutable=1" : "?mode=ro";
    return uri;
}

std::string column_text(sqlite3_stmt* statement, int column) {
    // The text is fetched before its byte count, which then counts its UTF-8 form. NULL, as in the
    // `sql` of an automatic index, reads as empty.
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                         static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                           : std::string();
}

// Reads a database; the first failure's message stays in `error`.
class Reader {
public:
    explicit Reader(sqlite3* db) : db_(db) {}

    int64_t integer(const char* sql) {
        int64_t value = 0;
        // The value stays 0 when the read fails, which is also the id of an unstamped database, so
        // ask failed() before believing it.
        each_row(sql, [&](sqlite3_stmt* row) { value = sqlite3_column_int64(row, 0); });
        return value;
    }

    std::vector<SchemaRow> schema() {
        std::vector<SchemaRow> rows;
        each_row(kSchemaRowsSql, [&](sqlite3_stmt* row) {
            rows.push_back({column_text(row, 0), column_text(row, 1), column_text(row, 2), column_text(row, 3)});
        });
        return rows;
    }

    std::string tableNames() {
        std::string names;
        each_row(kTableNamesSql, [&](sqlite3_stmt* row) {
            if (!names.empty())
                names += ", ";
            names += column_text(row, 0);
        });
        return names.empty() ? "none" : names;
    }

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

private:
    template <typename Take>
    void each_row(const char* sql, Take take) {
        if (failed())
            return;
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr);
        // Finalized only on return, after the error message has been copied from the connection.
        const SqliteStatement statement(raw);
        // SQLITE_OK can only be the prepare's result and lets the first step run. A failed prepare
        // skips the loop and is reported below.
        while (code == SQLITE_OK || code == SQLITE_ROW) {
            code = sqlite3_step(statement.get());
            if (code == SQLITE_ROW)
                take(statement.get());
        }
        if (code != SQLITE_DONE) {
            const char* message = sqlite3_errmsg(db_);
            // Never left empty, because failed() tells an error by its text.
            error_ = message != nullptr && *message != '\0' ? message : "unknown error";
        }
    }

    sqlite3* db_;
    std::string error_;
};

// What a cache made by the schema holds, read from a database in memory.
std::vector<SchemaRow> cache_schema() {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
    const SqliteConnection db(raw);
    if (sqlite3_exec(db.get(), kHashCacheSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return {};
    // Read back with the same query as the file's schema, so both lists hold the text as SQLite
    // stores it.
    return Reader(db.get()).schema();
}

}  // namespace

HashCacheIdentification identify_hash_cache_file(const std::wstring& path) {
    // Looked up before opening, because an immutable connection ignores a "-wal" file and would
    // miss commits that lie only there.
    const bool walBeside = GetFileAttributesW((path + kWalSuffix).c_str()) != INVALID_FILE_ATTRIBUTES;
    sqlite3* raw = nullptr;
    const int openCode =
        sqlite3_open_v2(file_uri(path, !walBeside).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // Owned before the result is checked: a failed open usually still yields a handle, which holds
    // the message and must be closed.
    const SqliteConnection db(raw);
    if (openCode != SQLITE_OK)
        return {HashCacheIdentity::Unreadable,
                fmt::format("it cannot be opened as a database ({})", raw != nullptr ? sqlite3_errmsg(raw) : "?")};
    // Closing would otherwise fold the frames of a "-wal" file into the file.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.get(), kReadBusyTimeoutMs);

    // SQLite opens files lazily, so one that is no database usually fails at the first read here,
    // not at the open.
    Reader reader(db.get());
    const int64_t applicationId = reader.integer("PRAGMA application_id");
    const int64_t userVersion = reader.integer("PRAGMA user_version");
    const std::vector<SchemaRow> schema = reader.schema();
    if (reader.failed())
        return {HashCacheIdentity::Unreadable, fmt::format("it cannot be read as a database ({})", reader.error())};
    // The id alone is enough; neither the user version nor the tables are weighed.
    if (applicationId == kHashCacheApplicationId)
        return {HashCacheIdentity::HashCache, {}};
    if (applicationId != 0)
        return {HashCacheIdentity::Foreign,
                fmt::format("it is another program's database (application id {})", applicationId)};
    // Caches made before the id was stamped: their tables exactly, and the
    // user version they were given (0 until the first open finished).
    if (userVersion >= 0 && userVersion <= HashCache::kSchemaVersion && schema == cache_schema())
        return {HashCacheIdentity::HashCache, {}};
    // Also reached with matching tables when the user version is negative or above kSchemaVersion.
    return {HashCacheIdentity::Foreign, fmt::format("it is a database of another kind (user version {}, tables: {})",
                                                    userVersion, reader.tableNames())};
}
