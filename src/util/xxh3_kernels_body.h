/* The body of one kernel table; the including unit picks the instruction set
   (XXH_VECTOR) and names the table (XXH3_KERNELS_TABLE). xxHash comes in
   inline (XXH_INLINE_ALL), so each unit has its own private copy. */
#include <xxhash.h>

#include "util/xxh3_kernels.h"

static uint64_t kernel_hash64(const void* data, size_t length) {
    return XXH3_64bits(data, length);
}

static void kernel_hash128(const void* data, size_t length, uint64_t* high, uint64_t* low) {
    const XXH128_hash_t hash = XXH3_128bits(data, length);
    *high = hash.high64;
    *low = hash.low64;
}

static void kernel_reset64(void* state) {
    XXH3_64bits_reset((XXH3_state_t*)state);
}

static void kernel_update64(void* state, const void* data, size_t length) {
    XXH3_64bits_update((XXH3_state_t*)state, data, length);
}

static uint64_t kernel_digest64(const void* state) {
    return XXH3_64bits_digest((const XXH3_state_t*)state);
}

static void kernel_reset128(void* state) {
    XXH3_128bits_reset((XXH3_state_t*)state);
}

static void kernel_update128(void* state, const void* data, size_t length) {
    XXH3_128bits_update((XXH3_state_t*)state, data, length);
}

static void kernel_digest128(const void* state, uint64_t* high, uint64_t* low) {
    const XXH128_hash_t hash = XXH3_128bits_digest((const XXH3_state_t*)state);
    *high = hash.high64;
    *low = hash.low64;
}

const struct Xxh3Kernels XXH3_KERNELS_TABLE = {
    kernel_hash64,   kernel_hash128,   kernel_reset64,   kernel_update64,
    kernel_digest64, kernel_reset128,  kernel_update128, kernel_digest128,
};
