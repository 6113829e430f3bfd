/*
 * Takes the thread count from the environment's text when that is a whole number in range, else
 * from half the hardware threads held between two bounds.
 */
#include "item/scan_thread_count.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <thread>

int32_t scanThreadCount(std::optional<std::string_view> setting, unsigned hardwareThreads) {
    if (setting && !setting->empty()) {
        int32_t value = 0;
        const char* end = setting->data() + setting->size();
        // The whole text must be digits: "8x" stops early and gives the default.
        const auto [stop, error] = std::from_chars(setting->data(), end, value);
        if (error == std::errc() && stop == end && value >= 1 && value <= kMaxScanThreads)
            return value;
    }
    // Six hardware threads give 3, thirty-two give 8, and an unknown count, reported as 0, gives
    // 2.
    const auto half = static_cast<int32_t>(std::min<unsigned>(hardwareThreads / 2, kMaxDefaultScanThreads));
    return std::clamp(half, kMinDefaultScanThreads, kMaxDefaultScanThreads);
}

int32_t scanThreadCount() {
    const char* setting = std::getenv("NORVO_SCAN_THREADS");
    return scanThreadCount(setting != nullptr ? std::optional<std::string_view>(setting) : std::nullopt,
                           std::thread::hardware_concurrency());
}
