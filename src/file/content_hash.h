#pragma once
// The XXH3-64 hash of a file's content, once the background hashing has it.
#include <atomic>
#include <cstdint>

struct ContentHash {
    alignas(std::atomic_ref<uint64_t>::required_alignment) uint64_t value = 0;
    uint8_t valid = 0;

    // Two hashes not yet known count as equal: neither tells the files apart.
    bool operator==(const ContentHash& other) const {
        return valid ? other.valid && value == other.value : !other.valid;
    }

    // A worker publishes the hash of an entry that the view and the row
    // re-decisions read meanwhile: the value first, then the valid flag with
    // release order, so a reader that sees the flag sees the value too.
    void publish(uint64_t hash) {
        std::atomic_ref<uint64_t>(value).store(hash, std::memory_order_relaxed);
        std::atomic_ref<uint8_t>(valid).store(1, std::memory_order_release);
    }
    // What a reader on another thread may rely on.
    ContentHash load() const {
        ContentHash seen;
        seen.valid = std::atomic_ref<uint8_t>(const_cast<uint8_t&>(valid)).load(std::memory_order_acquire);
        if (seen.valid)
            seen.value = std::atomic_ref<uint64_t>(const_cast<uint64_t&>(value)).load(std::memory_order_relaxed);
        return seen;
    }
};
