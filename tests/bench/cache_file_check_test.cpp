// Which --cache paths the benchmark hands to the hash cache, which deletes
// and remakes a file it finds damaged and adds its tables to any database.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "bench/cache_file_check.h"
#include "bgd/hash_cache.h"
#include "bgd/sqlite_handles.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

using bench::CacheFileKind;
using testing_support::TempFolder;
using testing_support::write_file;

// Builds one file for each kind of path that --cache may be given and checks how
// classify_cache_file sorts them into new, hash cache or foreign, and what reason it gives.
// make_database runs SQL to create the foreign databases, while the accepted one is made by
// HashCache itself, so the check is held to the format that class really writes. The files have to
// exist before the table of cases is walked.
void make_database(const std::filesystem::path& path, const char* sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(str::path_to_utf8(path).c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              SQLITE_OK);
    const SqliteConnection db(raw);
    ASSERT_EQ(sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST(CacheFileCheck, OnlyAbsentEmptyOrHashCacheFilesAreTaken) {
    TempFolder folder;
    write_file(folder.path() / "results.csv", "label,mode\r\nrun1,tree\r\n");
    write_file(folder.path() / "empty.db", "");
    // Thirteen bytes, fewer than the sixteen of the SQLite signature, so a short read must not
    // pass as a match.
    write_file(folder.path() / "short.db", "SQLite format");
    // The signature is "SQLite format 3" followed by a zero byte. Here the sixteenth byte is an
    // exclamation mark, so comparing only the visible text would accept a text file.
    write_file(folder.path() / "no-zero.db", std::string("SQLite format 3!rest of a text file"));
    { HashCache made(folder.path() / "real.db"); ASSERT_TRUE(made.isOpen()); }
    make_database(folder.path() / "notes.db", "CREATE TABLE notes(text TEXT); PRAGMA user_version=5;");
    make_database(folder.path() / "tables.db", "CREATE TABLE a(x); CREATE TABLE b(y);");

    struct Case {
        std::filesystem::path path;
        CacheFileKind kind;
        const char* reasonPart;
    };
    // A missing parent folder still counts as new. The foreign databases are told by their user
    // version and table names; tables.db never sets a version, so it reports SQLite's default of
    // 0.
    const Case cases[] = {
        {folder.path() / "missing.db", CacheFileKind::New, ""},
        {folder.path() / "missing-folder" / "c.db", CacheFileKind::New, ""},
        {folder.path() / "empty.db", CacheFileKind::New, ""},
        {folder.path() / "real.db", CacheFileKind::HashCache, ""},
        {folder.path() / "results.csv", CacheFileKind::Foreign, "not an SQLite database"},
        {folder.path() / "short.db", CacheFileKind::Foreign, "not an SQLite database"},
        {folder.path() / "no-zero.db", CacheFileKind::Foreign, "not an SQLite database"},
        {folder.path() / "notes.db", CacheFileKind::Foreign, "user version 5, tables: notes"},
        {folder.path() / "tables.db", CacheFileKind::Foreign, "user version 0, tables: a, b"},
        {folder.path(), CacheFileKind::Foreign, "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str::path_to_utf8(c.path));
        const bench::CacheFileCheck check = bench::classify_cache_file(c.path);
        EXPECT_EQ(check.kind, c.kind);
        EXPECT_NE(check.reason.find(c.reasonPart), std::string::npos) << check.reason;
    }
}

}  // namespace
