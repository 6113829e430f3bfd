/*
 * Chooses the hash functions at the first call and keeps that choice, which kernelsName recognises
 * by address.
 */
#include "util/xxh3.h"

#include "util/cpu_features.h"

namespace xxh3 {

const Xxh3Kernels& kernels() {
    static const Xxh3Kernels& chosen =
        cpu_features::hasAvx2() ? corvanta_xxh3_avx2_kernels : corvanta_xxh3_baseline_kernels;
    return chosen;
}

const char* kernelsName() {
    return &kernels() == &corvanta_xxh3_avx2_kernels ? "avx2" : "sse2";
}

}  // namespace xxh3
