// Telling this program's hash cache files from other SQLite databases without
// changing them: the application id every cache now carries, the exact
// tables of caches made before it, and nothing made or written beside a file
// that is looked at.
#include "bgd/hash_cache_identity.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bgd/hash_cache.h"
#include "bgd/hash_cache_schema.h"
#include "bgd/raw_database.h"
#include "bgd/sqlite_handles.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RawDatabase;
using testing_support::TempFolder;

// Builds databases over plain SQLite connections and checks what identify_hash_cache_file makes of
// each: a hash cache, a foreign database or an unreadable file. Where a test compares bytes or
// file names, it records them after the last write and again after the look, so a difference can
// only come from the look. Whether the building connection is closed or still held at that point
// decides if the content lies in the database file or in its WAL file.
constexpr int32_t kToday = 20000;

// A database made by a plain connection running `sql`. The connection is
// handed back open: while a caller holds it, a WAL file keeps its frames.
SqliteConnection make_database(const fs::path& path, const std::string& sql) {
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(str::path_to_utf8(path).c_str(), &raw,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Takes ownership before the code is checked, since sqlite3_open_v2 can hand back a connection
    // that needs closing even when it fails.
    SqliteConnection db(raw);
    EXPECT_EQ(code, SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "") << " in " << sql;
    // The message was allocated by sqlite3_exec and is freed only after the expectation has
    // printed it; on success the pointer is null and this does nothing.
    sqlite3_free(error);
    return db;
}

// The cache as older versions of the program made it: its tables and user
// version 1, no application id.
std::string legacy_cache_sql() {
    // The page size has to come before WAL mode, because a database already in WAL mode keeps the
    // page size it has. The row's size 5 and time 55 are the ones the lookup asks for later.
    return std::string("PRAGMA page_size=65536;PRAGMA journal_mode=WAL;") + kHashCacheSchema +
           "PRAGMA user_version=1;"
           "INSERT INTO hashes VALUES('C:\\old\\kept.txt', 5, 55, 555, 20000);";
}

std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(str::path_to_utf8(entry.path().filename()));
    return names;
}

TEST(HashCacheIdentity, ANewCacheCarriesTheApplicationIdAndAnOlderOneGetsItKeepingItsRows) {
    TempFolder folder;
    const fs::path made = folder.path() / L"made.db";
    { HashCache cache(made.wstring()); ASSERT_TRUE(cache.isOpen()); }
    EXPECT_EQ(RawDatabase(made).integer("PRAGMA application_id"), kHashCacheApplicationId);
    EXPECT_EQ(identify_hash_cache_file(made.wstring()).identity, HashCacheIdentity::HashCache);

    const fs::path older = folder.path() / L"older.db";
    // The returned connection is a temporary that closes at the end of this statement, which folds
    // the WAL frames into the file and removes the WAL file.
    make_database(older, legacy_cache_sql());
    // Makes sure the id is really missing, so that the next answer rests on the tables and user
    // version alone.
    ASSERT_EQ(RawDatabase(older).integer("PRAGMA application_id"), 0);
    EXPECT_EQ(identify_hash_cache_file(older.wstring()).identity, HashCacheIdentity::HashCache);
    {
        HashCache cache(older.wstring(), [] { return kToday; });
        ASSERT_TRUE(cache.isOpen());
        EXPECT_TRUE(cache.lookup(L"C:\\old\\kept.txt", 5, 55).valid) << "an older cache is used, not remade";
    }
    // The id was 0 before the HashCache above opened the file, so that opening stamped it while
    // keeping the row.
    EXPECT_EQ(RawDatabase(older).integer("PRAGMA application_id"), kHashCacheApplicationId);

    // One whose first open was cut short before the user version was stamped.
    const fs::path unstamped = folder.path() / L"unstamped.db";
    // Only the schema runs here, so the application id and the user version both stay at SQLite's
    // default of 0.
    make_database(unstamped, kHashCacheSchema);
    EXPECT_EQ(identify_hash_cache_file(unstamped.wstring()).identity, HashCacheIdentity::HashCache);
}

TEST(HashCacheIdentity, OtherDatabasesAreForeignAndNeitherChangedNorJoinedByFiles) {
    struct Case {
        const char* what;
        std::string sql;
        const char* reasonPart;
    };
    const std::string schema = kHashCacheSchema;
    // Each reason part also pins how the reason is worded: table names come in alphabetical order,
    // so "extra" stands before "hashes" although it was created after it.
    const Case cases[] = {
        {"notes at user version 5",
         "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes(text) VALUES('keep me');"
         "PRAGMA user_version=5;",
         "user version 5, tables: notes"},
        {"other tables at version 0", "CREATE TABLE people(name TEXT); CREATE TABLE places(name TEXT);",
         "user version 0, tables: people, places"},
        {"a table named hashes of other columns",
         "CREATE TABLE hashes(path TEXT PRIMARY KEY, hash INTEGER); PRAGMA user_version=1;", "tables: hashes"},
        {"the cache's tables and one more", schema + "CREATE TABLE extra(x); PRAGMA user_version=1;",
         "tables: extra, hashes"},
        {"the cache's tables at a user version no cache had", schema + "PRAGMA user_version=7;", "user version 7"},
        {"the cache's tables under another program's id", schema + "PRAGMA application_id=42;",
         "application id 42"},
        {"no tables", "CREATE TABLE gone(x); DROP TABLE gone;", "tables: none"},
        {"a WAL database of notes", "PRAGMA journal_mode=WAL; CREATE TABLE notes(text TEXT);", "tables: notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path path = folder.path() / L"other.db";
        // Closed at once, so even the WAL case starts as a single file. Its header still asks for
        // WAL mode, and an ordinary open and read would put "-wal" and "-shm" files beside it.
        make_database(path, c.sql);
        const std::string before = testing_support::read_file(path);
        const std::vector<std::string> filesBefore = files_in(folder.path());

        const HashCacheIdentification found = identify_hash_cache_file(path.wstring());
        EXPECT_EQ(found.identity, HashCacheIdentity::Foreign);
        EXPECT_NE(found.reason.find(c.reasonPart), std::string::npos) << found.reason;
        // Compared inside EXPECT_TRUE, so that a failure does not print two whole binary files.
        EXPECT_TRUE(testing_support::read_file(path) == before) << "the file's bytes are unchanged";
        EXPECT_EQ(files_in(folder.path()), filesBefore) << "no journal or shared-memory file left beside it";
    }
}

// A WAL file beside the database holds what was written since the last
// checkpoint; it is read, not folded into the file.
TEST(HashCacheIdentity, FramesStillInAWalFileAreReadAndLeftThere) {
    TempFolder folder;
    const fs::path older = folder.path() / L"older.db";
    // Must stay open to the end of the test: closing the last connection would fold the frames
    // into the database and delete the WAL file.
    const SqliteConnection writer = make_database(older, legacy_cache_sql());
    ASSERT_TRUE(fs::exists(fs::path(older.wstring() + L"-wal")));
    const std::string walBefore = testing_support::read_file(older.wstring() + L"-wal");
    const std::string before = testing_support::read_file(older);

    EXPECT_EQ(identify_hash_cache_file(older.wstring()).identity, HashCacheIdentity::HashCache)
        << "the tables are in the WAL file alone";
    EXPECT_TRUE(testing_support::read_file(older) == before);
    EXPECT_TRUE(testing_support::read_file(older.wstring() + L"-wal") == walBefore);

    const fs::path notes = folder.path() / L"notes.db";
    // Held open like the first writer, so the notes table is still in the WAL file when the
    // database is looked at.
    const SqliteConnection notesWriter = make_database(notes, "PRAGMA journal_mode=WAL; CREATE TABLE notes(x);");
    EXPECT_EQ(identify_hash_cache_file(notes.wstring()).identity, HashCacheIdentity::Foreign);
}

TEST(HashCacheIdentity, AFileSqliteCannotReadIsUnreadable) {
    TempFolder folder;
    const fs::path path = folder.path() / L"damaged.db";
    // The length 16 takes in the literal's closing null: 15 characters and that null are the full
    // signature a SQLite file begins with.
    std::string bytes("SQLite format 3", 16);
    // Spoils every header field after the signature: the two page size bytes, for one, read
    // 0x5a5a, or 23130, which is no power of two.
    bytes += std::string(4096, '\x5a');
    testing_support::write_file(path, bytes);
    const HashCacheIdentification found = identify_hash_cache_file(path.wstring());
    EXPECT_EQ(found.identity, HashCacheIdentity::Unreadable);
    EXPECT_NE(found.reason.find("cannot be"), std::string::npos) << found.reason;
    EXPECT_TRUE(testing_support::read_file(path) == bytes);
}

}  // namespace
