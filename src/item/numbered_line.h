#pragma once
// A line's text as the views and printing show it: behind its line number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Width 0 gives no number; a negative index (no line on this side) gives
// blanks in its place. The text is tab-expanded.
std::string formatNumberedLine(int32_t index, int16_t width, int16_t tabSize, std::optional<std::string_view> text,
                               char marker);
// The same line appended to `out`, for callers that build one long text.
void appendNumberedLine(std::string& out, int32_t index, int16_t width, int16_t tabSize,
                        std::optional<std::string_view> text, char marker);
