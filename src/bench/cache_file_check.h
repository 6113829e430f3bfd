#pragma once
// Whether a --cache path may be handed to the hash cache. The cache deletes
// and remakes a file that is not an SQLite database, so a file typed there by
// mistake (results.csv for --out) would be lost.
#include <filesystem>

namespace bench {

enum class CacheFileKind {
    New,       // absent or empty: the cache makes it
    Database,  // begins with the SQLite file header
    Foreign,   // anything else, or a file that cannot be read or checked
};

CacheFileKind classify_cache_file(const std::filesystem::path& path);

}  // namespace bench
