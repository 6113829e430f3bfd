/*
 * Stamps the step texts of an analysis with the performance counter and turns the stamps into
 * phase times. TimingStatusIO only collects while the analysis runs; analysis_phases later finds
 * the bounds by the beginning of the texts, so it depends on their wording.
 */
#include "bench/timing_status_io.h"

#include <windows.h>

#include <optional>

void TimingStatusIO::setStep(std::string_view text) {
    // The tick is taken before the text is copied. The list has no lock, so steps must not arrive
    // from two threads at once.
    events_.push_back({bench::performance_ticks(), std::string(text)});
}

namespace bench {
namespace {

// The earliest match counts; a step reported again does not move the bound.
std::optional<int64_t> first_tick(const std::vector<TimingStatusIO::Event>& events, std::string_view prefix) {
    for (const TimingStatusIO::Event& event : events)
        if (std::string_view(event.text).starts_with(prefix))
            return event.tick;
    return std::nullopt;
}

}  // namespace

int64_t performance_ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

int64_t performance_frequency() {
    // Windows fixes the frequency at system start, so one query is enough.
    static const int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    return frequency;
}

AnalysisPhases analysis_phases(const std::vector<TimingStatusIO::Event>& events, int64_t start, int64_t end,
                               int64_t ticksPerSecond) {
    const auto ms = [ticksPerSecond](int64_t from, int64_t to) {
        return static_cast<double>(to - from) * 1000.0 / static_cast<double>(ticksPerSecond);
    };
    const std::optional<int64_t> left = first_tick(events, "analyzing left");
    std::optional<int64_t> right = first_tick(events, "analyzing both");
    if (!right)
        right = first_tick(events, "analyzing right");
    const std::optional<int64_t> comparing = first_tick(events, "comparing");
    AnalysisPhases phases;
    // At 1000 ticks a second, left at 0, both at 40, comparing at 100 and the end at 130 give 40,
    // 60 and 30 ms.
    if (left && right)
        phases.scanLeft = ms(*left, *right);
    if (right && comparing)
        phases.scanRight = ms(*right, *comparing);
    phases.match = comparing ? ms(*comparing, end) : ms(start, end);
    return phases;
}

}  // namespace bench
