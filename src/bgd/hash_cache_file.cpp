#include "bgd/hash_cache_file.h"

#include <algorithm>
#include <filesystem>

#include "util/str.h"

std::wstring hash_cache_path_beside(const std::string& settingsPath) {
    return (std::filesystem::path(str::to_utf16(settingsPath)).parent_path() / kHashCacheFileName).wstring();
}

std::unique_ptr<HashCache> open_hash_cache_beside(const std::string& settingsPath, bool enabled) {
    if (!enabled)
        return nullptr;
    auto cache = std::make_unique<HashCache>(hash_cache_path_beside(settingsPath));
    if (!cache->isOpen())
        return nullptr;
    return cache;
}

uint64_t hash_cache_cap(int32_t setting) {
    return static_cast<uint64_t>(std::max(setting, 0));
}
