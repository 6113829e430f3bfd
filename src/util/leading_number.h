#pragma once
// The number at the start of a typed text, read the way strtol reads it
// (leading white space, an optional sign, decimal digits, anything after
// them ignored), but saturating instead of wrapping: a value beyond the
// limits gives the nearest limit. No digits give 0.
#include <cstdint>
#include <string_view>

namespace str {

int64_t leading_number_clamped(std::string_view text, int64_t minimum, int64_t maximum);

}  // namespace str
