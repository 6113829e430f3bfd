/*
 * Settles the number of background workers from the first source that gives one; limit() reads
 * nothing itself and gets each source as an argument.
 */
#include "bgd/bgd_thread_limit.h"

#include <algorithm>
#include <cstdlib>

namespace bgd_threads {

std::optional<uint64_t> parseVariable(const char* text) {
    if (text == nullptr)
        return std::nullopt;
    const long value = std::strtol(text, nullptr, 10);
    // Text without digits converts to 0 and is refused here; testing below 1 first keeps a
    // negative from wrapping in the cast.
    if (value < 1 || static_cast<unsigned long>(value) > kMost)
        return std::nullopt;
    return static_cast<uint64_t>(value);
}

std::optional<uint64_t> fromEnvironment() {
    static const std::optional<uint64_t> kept = parseVariable(std::getenv("NORVO_BGD_THREADS"));
    return kept;
}

uint64_t defaultFor(uint64_t hardwareThreads) {
    // 12 hardware threads give 6; 32 are cut to 8, and 0 (count unknown) is raised to 2.
    return std::clamp<uint64_t>(hardwareThreads / 2, kFewestByDefault, kMostByDefault);
}

uint64_t limit(std::optional<uint64_t> variable, int32_t configured, bool remoteInvolved, uint64_t byDefault) {
    if (variable)
        return *variable;
    // A setting above 64 is cut to 64, whereas such a variable counts as not given.
    if (configured > 0)
        return std::min<uint64_t>(static_cast<uint64_t>(configured), kMost);
    if (remoteInvolved)
        return kRemote;
    return byDefault;
}

}  // namespace bgd_threads
