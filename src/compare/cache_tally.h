#pragma once
// Hash-cache hits and lookups counted while a pair was shown.
#include <cstdint>

struct CacheTally {
    uint64_t hits = 0;
    uint64_t lookups = 0;

    bool operator==(const CacheTally&) const = default;
};
