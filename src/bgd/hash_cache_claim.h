#pragma once
// Whether a database opened as the hash cache is this program's to use, told
// before anything is written to it. Another program's database is never
// taken over; a cache whose shape SQLite cannot use is damage, made anew as
// any damaged cache is.
#include <sqlite3.h>

#include <string>

enum class CacheFileVerdict {
    Usable,        // a cache, or a new or empty database
    Damaged,       // this program's cache, unreadable or of another shape
    Foreign,       // another program's database, or one that may be
    Inaccessible,  // not to be read now: held by another copy, a failed read
};

struct CacheFileJudgement {
    CacheFileVerdict verdict = CacheFileVerdict::Usable;
    // What was found, for every verdict but Usable, said of the file: "is
    // another program's database (application id 7)".
    std::string reason;
};

// Reads the application id and the tables through `db`, a connection open on
// `path`, and reads nothing else. Where SQLite cannot read the database with
// a plain error (a header field out of range, for one), the file's own header
// tells whose it is.
CacheFileJudgement judge_cache_file(sqlite3* db, const std::wstring& path);

// SQLite's result says the file is damaged or no database at all.
bool sqlite_reports_damage(int code);
// A plain error: the statement does not fit the database (a table of another
// shape), or SQLite does not take the file's format.
bool sqlite_reports_plain_error(int code);

// The text SQLite keeps for the cache's `hashes` table.
const std::string& hash_cache_table_sql();
