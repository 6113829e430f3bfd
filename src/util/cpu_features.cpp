/*
 * Decides once whether AVX2 code may run, by asking the processor through CPUID and the system
 * through XCR0.
 */
#include "util/cpu_features.h"

#include <cpuid.h>

#include <cstdint>

namespace cpu_features {
namespace {

constexpr unsigned kLeafFeatures = 1;
constexpr unsigned kLeafExtendedFeatures = 7;
constexpr unsigned kEcxOsXsave = 1u << 27;
constexpr unsigned kEcxAvx = 1u << 28;
constexpr unsigned kEbxAvx2 = 1u << 5;
// XCR0 bits: the system saves the SSE (XMM) and AVX (upper YMM) state.
constexpr uint64_t kXcr0SseState = 1u << 1;
constexpr uint64_t kXcr0AvxState = 1u << 2;

uint64_t readXcr0() {
    uint32_t low = 0;
    uint32_t high = 0;
    // The assembler takes the mnemonic without -mxsave.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return static_cast<uint64_t>(high) << 32 | low;
}

bool detectAvx2() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // The highest supported leaf is checked first, as leaf 7 means nothing on a processor that
    // stops below it.
    if (__get_cpuid_max(0, nullptr) < kLeafExtendedFeatures)
        return false;
    if (!__get_cpuid(kLeafFeatures, &eax, &ebx, &ecx, &edx))
        return false;
    // This must precede readXcr0: xgetbv raises an invalid-opcode fault when OSXSAVE is clear.
    if ((ecx & kEcxOsXsave) == 0 || (ecx & kEcxAvx) == 0)
        return false;
    const uint64_t wanted = kXcr0SseState | kXcr0AvxState;
    // Both bits are required: wanted is 2 | 4 = 6, so an XCR0 of 3 fails and 7 passes.
    if ((readXcr0() & wanted) != wanted)
        return false;
    if (!__get_cpuid_count(kLeafExtendedFeatures, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return (ebx & kEbxAvx2) != 0;
}

}  // namespace

bool hasAvx2() {
    // Initialized on the first call, safely across threads; later calls reuse the result.
    static const bool available = detectAvx2();
    return available;
}

}  // namespace cpu_features
