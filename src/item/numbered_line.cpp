#include "item/numbered_line.h"

#include <fmt/format.h>

#include "util/str.h"

std::string formatNumberedLine(int32_t index, int16_t width, int16_t tabSize, std::optional<std::string_view> text,
                               char marker) {
    std::string line;
    if (width != 0) {
        if (index < 0)
            line = fmt::format("{:>{}} ", "", width + 1);
        else
            line = fmt::format("{:>{}d}{} ", index + 1, width, marker);
    }
    if (text && !text->empty())
        line += str::expand_tabs(*text, tabSize);
    return line;
}
