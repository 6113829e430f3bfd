#pragma once
// XXH3 through the fastest code this processor runs: the AVX2 build where
// the processor and system allow it, else the baseline (SSE2) build. Both
// give the same hashes. Stream64 hashes input fed in pieces; 128-bit
// streaming states come from Xxh3StateHolder.
#include <cstddef>
#include <cstdint>

#include "util/xxh3_kernels.h"
#include "util/xxh3_state_holder.h"
#include "util/xxh3_stream64.h"

namespace xxh3 {

// The table chosen for this process, once.
const Xxh3Kernels& kernels();
// "avx2" or "sse2", for the benchmark banner.
const char* kernelsName();

inline uint64_t hash64(const void* data, size_t length) {
    return kernels().hash64(data, length);
}

}  // namespace xxh3
