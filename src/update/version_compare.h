#pragma once
// Dotted version strings compared part by part ("2.0" equals "2.0.0",
// "2.0.10" is newer than "2.0.9", "2.1beta" equals "2.1").
#include <string_view>

namespace update {

// A part's value stops growing here, so that no text overflows it.
inline constexpr unsigned kVersionPartCap = 1000000;

// -1 when a is older than b, 0 when equal, 1 when newer.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace update
