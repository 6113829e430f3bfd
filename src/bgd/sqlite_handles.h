#pragma once
// Owners of SQLite's two handle kinds: a connection and a prepared statement.
#include <sqlite3.h>

#include "util/unique_handle.h"

// A connection from sqlite3_open_v2. Closed with sqlite3_close_v2, which
// also ends a connection whose statements are still being finalised.
struct SqliteConnectionTraits {
    using Handle = sqlite3*;
    static Handle invalid() noexcept { return nullptr; }
    static bool close(Handle handle) noexcept { return sqlite3_close_v2(handle) == SQLITE_OK; }
};

// A statement from sqlite3_prepare_v2, ended with sqlite3_finalize. Its
// result repeats the last step's error, not a failure to finalise: the
// statement is gone either way.
struct SqliteStatementTraits {
    using Handle = sqlite3_stmt*;
    static Handle invalid() noexcept { return nullptr; }
    static bool close(Handle handle) noexcept {
        sqlite3_finalize(handle);
        return true;
    }
};

using SqliteConnection = UniqueHandle<SqliteConnectionTraits>;
using SqliteStatement = UniqueHandle<SqliteStatementTraits>;
