#pragma once
// What makes an SQLite file this program's hash cache: its application id,
// and the tables it holds.
#include <cstdint>

// Stamped into every cache file ("CVHC" read as a big-endian number), so that
// a database of another program is never taken for one. Files made before
// the stamp are known by their exact tables and a user version of 0 or 1.
inline constexpr int32_t kHashCacheApplicationId = 1129728067;

inline constexpr char kHashCacheSchema[] =
    "CREATE TABLE IF NOT EXISTS hashes (    path      TEXT    PRIMARY KEY,    size      INTEGER NOT NULL,"
    "    mtime     INTEGER NOT NULL,    hash      INTEGER NOT NULL,    last_used INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS idx_last_used ON hashes(last_used);";
