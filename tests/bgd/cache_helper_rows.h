#pragma once
// The rows the helper copies store, so that the test knows what to find.
#include <string>

#include "bgd/hash_cache.h"

inline HashCacheRow cache_helper_row(int i) {
    HashCacheRow row;
    row.path = "C:\\shared\\tree\\file" + std::to_string(i) + ".bin";
    row.size = i;
    row.mtime = 133000000000000000LL + i;
    row.hash = 0x9E3779B97F4A7C15ULL * static_cast<unsigned long long>(i + 1);
    row.day = 20000;
    return row;
}
