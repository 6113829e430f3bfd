#pragma once
// How many threads list a folder tree.
#include <cstdint>
#include <optional>
#include <string_view>

// At most this many, whatever the environment asks.
inline constexpr int32_t kMaxScanThreads = 64;
// Without a usable setting: half the hardware threads, within these bounds.
inline constexpr int32_t kMinDefaultScanThreads = 2;
inline constexpr int32_t kMaxDefaultScanThreads = 8;

// `setting` is the text of NORVO_SCAN_THREADS when set: a decimal number from
// 1 to kMaxScanThreads wins; anything else gives the default.
int32_t scanThreadCount(std::optional<std::string_view> setting, unsigned hardwareThreads);
// The same from the process environment and the machine.
int32_t scanThreadCount();
