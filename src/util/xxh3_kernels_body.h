/* The body of one kernel table; the including unit picks the instruction set
   (XXH_VECTOR) and names the table (XXH3_KERNELS_TABLE). xxHash comes in
   inline (XXH_INLINE_ALL), so each unit has its own private copy. */
#include <string.h>
#include <xxhash.h>

#include "util/xxh3_kernels.h"

#define KERNEL_BLOCK_STRIPES ((XXH_SECRET_DEFAULT_SIZE - XXH_STRIPE_LEN) / XXH_SECRET_CONSUME_RATE)
/* Where xxHash reads the secret for the scramble, the last stripe and the
   merge of a long input. */
#define KERNEL_SCRAMBLE_SECRET (XXH3_kSecret + XXH_SECRET_DEFAULT_SIZE - XXH_STRIPE_LEN)
#define KERNEL_LAST_STRIPE_SECRET (XXH3_kSecret + XXH_SECRET_DEFAULT_SIZE - XXH_STRIPE_LEN - XXH_SECRET_LASTACC_START)
#define KERNEL_MERGE_SECRET (XXH3_kSecret + XXH_SECRET_MERGEACCS_START)

_Static_assert(kXxh3StripeBytes == XXH_STRIPE_LEN, "stripe size");
_Static_assert(kXxh3BlockBytes == XXH_STRIPE_LEN * KERNEL_BLOCK_STRIPES, "block size");
_Static_assert(kXxh3Accumulators == XXH_ACC_NB, "accumulator count");
_Static_assert(kXxh3ShortInputMax == XXH3_MIDSIZE_MAX, "short input limit");
_Static_assert(kXxh3AccumulatorAlign % XXH_ACC_ALIGN == 0, "accumulator alignment");

static uint64_t kernel_hash64(const void* data, size_t length) {
    return XXH3_64bits(data, length);
}

static void kernel_hash128(const void* data, size_t length, uint64_t* high, uint64_t* low) {
    const XXH128_hash_t hash = XXH3_128bits(data, length);
    *high = hash.high64;
    *low = hash.low64;
}

static void kernel_start_long64(uint64_t* accumulators) {
    static const xxh_u64 initial[XXH_ACC_NB] = XXH3_INIT_ACC;
    memcpy(accumulators, initial, sizeof(initial));
}

static void kernel_consume_blocks64(uint64_t* accumulators, const void* blocks, size_t count) {
    /* A local copy, as the one-shot hash has, keeps them in registers. */
    XXH_ALIGN(XXH_ACC_ALIGN) xxh_u64 acc[XXH_ACC_NB];
    const xxh_u8* input = (const xxh_u8*)blocks;
    size_t n;
    memcpy(acc, accumulators, sizeof(acc));
    for (n = 0; n < count; n++, input += kXxh3BlockBytes) {
        XXH3_accumulate(acc, input, XXH3_kSecret, KERNEL_BLOCK_STRIPES, XXH3_accumulate_512);
        XXH3_scrambleAcc(acc, KERNEL_SCRAMBLE_SECRET);
    }
    memcpy(accumulators, acc, sizeof(acc));
}

static uint64_t kernel_finish_long64(const uint64_t* accumulators, const void* tail, size_t tailLength,
                                     const void* lastStripe, uint64_t totalLength) {
    XXH_ALIGN(XXH_ACC_ALIGN) xxh_u64 acc[XXH_ACC_NB];
    memcpy(acc, accumulators, sizeof(acc));
    /* The tail's stripes but the one holding its last byte, which the last
       stripe stands for. */
    XXH3_accumulate(acc, (const xxh_u8*)tail, XXH3_kSecret, (tailLength - 1) / XXH_STRIPE_LEN, XXH3_accumulate_512);
    XXH3_accumulate_512(acc, lastStripe, KERNEL_LAST_STRIPE_SECRET);
    return XXH3_mergeAccs(acc, KERNEL_MERGE_SECRET, (xxh_u64)totalLength * XXH_PRIME64_1);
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
    kernel_hash64,        kernel_hash128,  kernel_start_long64, kernel_consume_blocks64,
    kernel_finish_long64, kernel_reset128, kernel_update128,    kernel_digest128,
};
