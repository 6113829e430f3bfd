#pragma once
// Sizes and counts as the user reads numbers: digits grouped by threes with
// the regional thousands separator.
#include <cstdint>
#include <string>
#include <string_view>

// With the separator of the current regional settings snapshot.
std::string formatGroupedNumber(uint64_t value);

// The separator is inserted whole; it may be several bytes or empty.
std::string formatGroupedNumber(uint64_t value, std::string_view separator);
