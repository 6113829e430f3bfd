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

/* A streaming state is an XXH3_state_t made by XXH3_createState; every table
   lays it out alike. */
struct Xxh3Kernels {
    uint64_t (*hash64)(const void* data, size_t length);
    void (*hash128)(const void* data, size_t length, uint64_t* high, uint64_t* low);
    void (*reset64)(void* state);
    void (*update64)(void* state, const void* data, size_t length);
    uint64_t (*digest64)(const void* state);
    void (*reset128)(void* state);
    void (*update128)(void* state, const void* data, size_t length);
    void (*digest128)(const void* state, uint64_t* high, uint64_t* low);
};

extern const struct Xxh3Kernels corvanta_xxh3_baseline_kernels;
extern const struct Xxh3Kernels corvanta_xxh3_avx2_kernels;

#ifdef __cplusplus
}
#endif
