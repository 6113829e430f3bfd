#pragma once
// What every benchmark program needs: a wall clock with laps and the peak
// memory of the process.
#include <windows.h>
#include <psapi.h>

#include <fmt/format.h>

#include "util/console.h"

namespace bench_tools {

class Stopwatch {
public:
    Stopwatch() {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
    }
    // Seconds since the start or the previous lap.
    double lap() {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const double seconds =
            static_cast<double>(now.QuadPart - start_.QuadPart) / static_cast<double>(frequency_.QuadPart);
        start_ = now;
        return seconds;
    }

private:
    LARGE_INTEGER frequency_{};
    LARGE_INTEGER start_{};
};

struct PeakMemory {
    double workingSetMb = 0;
    double pagefileMb = 0;
};

// Zero when the system does not say.
inline PeakMemory peakMemory() {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory)))
        return {};
    constexpr double kMegabyte = 1024.0 * 1024.0;
    return {static_cast<double>(memory.PeakWorkingSetSize) / kMegabyte,
            static_cast<double>(memory.PeakPagefileUsage) / kMegabyte};
}

inline void printPeakMemory() {
    const PeakMemory peak = peakMemory();
    console::write_line(fmt::format("peak_mb working_set {:.0f} pagefile {:.0f}", peak.workingSetMb, peak.pagefileMb));
}

}  // namespace bench_tools
