#pragma once
// How many background workers may exist at once.
#include <cstdint>
#include <optional>

namespace bgd_threads {

constexpr uint64_t kMost = 64;
// Network volumes answer slowly per file; more requests in flight hide that.
constexpr uint64_t kRemote = 16;
constexpr uint64_t kFewestByDefault = 2;
constexpr uint64_t kMostByDefault = 8;

// The value of NORVO_BGD_THREADS as the C library converts a decimal (leading
// blanks and a sign allowed, stopping at the first non-digit); none unless it
// is 1 to 64.
std::optional<uint64_t> parseVariable(const char* text);
// NORVO_BGD_THREADS, read once per process.
std::optional<uint64_t> fromEnvironment();

// Half the hardware threads, 2 to 8.
uint64_t defaultFor(uint64_t hardwareThreads);
// The variable, else the setting (above 0, at most 64), else 16 with a
// network volume, else the default.
uint64_t limit(std::optional<uint64_t> variable, int32_t configured, bool remoteInvolved, uint64_t byDefault);

}  // namespace bgd_threads
