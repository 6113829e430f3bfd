#pragma once
// Whether a --cache path may be handed to the hash cache. The cache deletes
// and remakes a file it finds damaged and adds its tables to a database it
// opens, so a file typed there by mistake (results.csv for --out, another
// program's database) would be lost or changed: only a hash cache is taken.
#include <filesystem>
#include <string>

namespace bench {

enum class CacheFileKind {
    New,        // absent or empty: the cache makes it
    HashCache,  // a hash cache database of this program
    Foreign,    // anything else, or a file that cannot be read or checked
};

struct CacheFileCheck {
    CacheFileKind kind = CacheFileKind::Foreign;
    std::string reason;  // why a foreign file is not taken
};

// Reads the file without changing it or making any file beside it.
CacheFileCheck classify_cache_file(const std::filesystem::path& path);

}  // namespace bench
