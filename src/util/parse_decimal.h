#pragma once
// Integers as this program stores them in text: the settings file's flag
// words and the converter rules' timeouts.
#include <cstdint>
#include <optional>
#include <string_view>

namespace str {

// Plain decimal: an optional '-' and at least one digit, nothing else (no
// '+', no blanks). Nothing when the value leaves int64_t.
std::optional<int64_t> parse_decimal(std::string_view text);

}  // namespace str
