/*
 * Builds one display line: a right-aligned number, a marker and a space, then the text with its
 * tabs expanded. The returning form passes an empty string to the appending form, so both give the
 * same characters.
 */
#include "item/numbered_line.h"

#include <fmt/format.h>

#include <charconv>
#include <iterator>

#include "util/tab_expansion.h"

namespace {

// Digits of the largest line number, an int32_t.
constexpr size_t kMaxNumberDigits = 10;

}  // namespace

std::string formatNumberedLine(int32_t index, int16_t width, int16_t tabSize, std::optional<std::string_view> text,
                               char marker) {
    std::string line;
    appendNumberedLine(line, index, width, tabSize, text, marker);
    return line;
}

void appendNumberedLine(std::string& out, int32_t index, int16_t width, int16_t tabSize,
                        std::optional<std::string_view> text, char marker) {
    if (width > 0) {
        const auto columns = static_cast<size_t>(width);
        if (index < 0) {
            // Two more than the width, for the marker and the space, so the text starts in the
            // same column as on a numbered line.
            out.append(columns + 2, ' ');
        } else {
            char digits[kMaxNumberDigits];
            // Widened first, because the largest index plus one, 2147483648, overflows an int32_t.
            const auto written = std::to_chars(digits, digits + kMaxNumberDigits, int64_t{index} + 1);
            const auto count = static_cast<size_t>(written.ptr - digits);
            // A number wider than its column is written whole: index 999 at width 3 gives 1000.
            if (count < columns)
                out.append(columns - count, ' ');
            out.append(digits, count);
            out += marker;
            out += ' ';
        }
    } else if (width < 0) {
        // Kept as the formatter answers it (it refuses a negative width).
        if (index < 0)
            fmt::format_to(std::back_inserter(out), "{:>{}} ", "", width + 1);
        else
            fmt::format_to(std::back_inserter(out), "{:>{}d}{} ", index + 1, width, marker);
    }
    if (text && !text->empty())
        str::append_expanded_tabs(out, *text, tabSize);
}
