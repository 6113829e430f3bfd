#pragma once
/* The XXH3 functions the program hashes with, as one table per instruction
   set. A table's code runs only on a processor (and system) that has its
   instructions. Plain C: the AVX2 table's unit is built with -mavx2, and C
   keeps its inline helpers from being shared with code built without it. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* XXH3's layout of a long input (default secret): 64-byte stripes, sixteen
   to a block, eight 64-bit accumulators; inputs up to 240 bytes are hashed
   another way. */
enum {
    kXxh3StripeBytes = 64,
    kXxh3BlockBytes = 1024,
    kXxh3Accumulators = 8,
    kXxh3ShortInputMax = 240,
    /* The accumulators' address must be a multiple of this. */
    kXxh3AccumulatorAlign = 64,
};

/* A 128-bit streaming state is an XXH3_state_t made by XXH3_createState;
   every table lays it out alike. */
struct Xxh3Kernels {
    uint64_t (*hash64)(const void* data, size_t length);
    void (*hash128)(const void* data, size_t length, uint64_t* high, uint64_t* low);
    /* The pieces of a 64-bit hash over a long input fed in turns: the
       starting accumulators; whole blocks (accumulated, then scrambled) that
       are known not to end the input; the hash from the accumulators, the
       input after the last whole block consumed (1 to kXxh3BlockBytes bytes),
       the input's last stripe (kXxh3StripeBytes bytes, which may reach back
       before that tail) and the input's whole length. */
    void (*startLong64)(uint64_t* accumulators);
    void (*consumeBlocks64)(uint64_t* accumulators, const void* blocks, size_t count);
    uint64_t (*finishLong64)(const uint64_t* accumulators, const void* tail, size_t tailLength, const void* lastStripe,
                             uint64_t totalLength);
    void (*reset128)(void* state);
    void (*update128)(void* state, const void* data, size_t length);
    void (*digest128)(const void* state, uint64_t* high, uint64_t* low);
};

extern const struct Xxh3Kernels corvanta_xxh3_baseline_kernels;
extern const struct Xxh3Kernels corvanta_xxh3_avx2_kernels;

#ifdef __cplusplus
}
#endif
