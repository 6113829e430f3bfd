#pragma once
// The XXH3-64 hash of a file's content, once the background hashing has it.
#include <cstdint>

struct ContentHash {
    uint64_t value = 0;
    uint8_t valid = 0;

    // Two hashes not yet known count as equal: neither tells the files apart.
    bool operator==(const ContentHash& other) const {
        return valid ? other.valid && value == other.value : !other.valid;
    }
};
