#pragma once
// The window mode's hash cache: "hashcache.db" beside the settings file.
#include <cstdint>
#include <memory>
#include <string>

#include "bgd/hash_cache.h"

inline constexpr wchar_t kHashCacheFileName[] = L"hashcache.db";

// The cache file's path in the folder of the settings file (UTF-8 path).
std::wstring hash_cache_path_beside(const std::string& settingsPath);

// The open cache beside the settings file; null when switched off or when the
// database cannot be opened (the program then runs without one). For a cache
// switched on that could not be opened, `notOpened` (when given) gets the
// line a console mode's log says it with: "the hash cache could not be
// opened: ..." and why.
std::unique_ptr<HashCache> open_hash_cache_beside(const std::string& settingsPath, bool enabled,
                                                  std::string* notOpened = nullptr);

// The eviction cap of the HashCacheMax setting: a negative one is 0, which
// never evicts.
uint64_t hash_cache_cap(int32_t setting);
