#pragma once
// Whether an existing SQLite file is this program's hash cache, told without
// changing it: a path typed as a cache must never turn another program's
// database into one.
#include <string>

enum class HashCacheIdentity {
    HashCache,   // carries the cache's application id, or is a cache made before it had one
    Foreign,     // a database of another kind
    Unreadable,  // could not be opened or read as a database
};

struct HashCacheIdentification {
    HashCacheIdentity identity = HashCacheIdentity::Unreadable;
    std::string reason;  // what was found, for a file that is not a cache
};

// Reads the file's application id, user version and schema through a
// read-only connection. Without a "-wal" file beside it the file is read as
// immutable (no locks, no journal files made); with one, its frames are read
// as well, and the connection never checkpoints it.
HashCacheIdentification identify_hash_cache_file(const std::wstring& path);
