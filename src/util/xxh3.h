#pragma once
// XXH3 through the fastest code this processor runs: the AVX2 build where
// the processor and system allow it, else the baseline (SSE2) build. Both
// give the same hashes; streaming states come from Xxh3StateHolder.
#include <cstddef>
#include <cstdint>

#include "util/xxh3_kernels.h"
#include "util/xxh3_state_holder.h"

namespace xxh3 {

// The table chosen for this process, once.
const Xxh3Kernels& kernels();
// "avx2" or "sse2", for the benchmark banner.
const char* kernelsName();

inline uint64_t hash64(const void* data, size_t length) {
    return kernels().hash64(data, length);
}

// Streaming XXH3-64 over a state of its own.
class Stream64 {
public:
    Stream64() : state_(Xxh3StateHolder::create()), kernels_(kernels()) { kernels_.reset64(state_.get()); }
    explicit Stream64(const Xxh3Kernels& chosen) : state_(Xxh3StateHolder::create()), kernels_(chosen) {
        kernels_.reset64(state_.get());
    }
    void reset() { kernels_.reset64(state_.get()); }
    void update(const void* data, size_t length) { kernels_.update64(state_.get(), data, length); }
    uint64_t digest() const { return kernels_.digest64(state_.get()); }

private:
    Xxh3StateHolder state_;
    const Xxh3Kernels& kernels_;
};

}  // namespace xxh3
