#pragma once
// What the processor and the system offer beyond the x86-64 baseline.

namespace cpu_features {

// AVX2 usable: the processor has AVX and AVX2 and the system saves the
// 256-bit registers on a thread switch (OSXSAVE set, XCR0 holds the SSE and
// AVX state bits).
bool hasAvx2();

}  // namespace cpu_features
