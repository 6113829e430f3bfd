/*
 * Places the cache in the settings file's folder and opens it there, turning a failed open into
 * null. A null result that leaves a given `notOpened` untouched means the cache was switched off.
 */
#include "bgd/hash_cache_file.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "util/str.h"

std::wstring hash_cache_path_beside(const std::string& settingsPath) {
    // A settings path without a folder has an empty parent, so the cache lands in the current
    // folder.
    return (std::filesystem::path(str::to_utf16(settingsPath)).parent_path() / kHashCacheFileName).wstring();
}

std::unique_ptr<HashCache> open_hash_cache_beside(const std::string& settingsPath, bool enabled,
                                                  std::string* notOpened) {
    if (!enabled)
        return nullptr;
    auto cache = std::make_unique<HashCache>(hash_cache_path_beside(settingsPath));
    if (!cache->isOpen()) {
        if (notOpened != nullptr) {
            const std::string& reason = cache->unavailableReason();
            *notOpened = fmt::format("the hash cache could not be opened: \"{}\" {}", str::to_utf8(cache->path()),
                                     reason.empty() ? "cannot be used" : reason);
        }
        return nullptr;
    }
    return cache;
}

uint64_t hash_cache_cap(int32_t setting) {
    // Clamped before the cast, or -1 would become 18446744073709551615.
    return static_cast<uint64_t>(std::max(setting, 0));
}
