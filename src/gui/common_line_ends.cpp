#include "gui/common_line_ends.h"

#include <algorithm>
#include <cctype>

namespace {

bool same_byte(char a, char b, bool ignoreCase) {
    if (a == b)
        return true;
    return ignoreCase && std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

}  // namespace

CommonLineEnds common_line_ends(std::string_view left, std::string_view right, bool ignoreCase) {
    const size_t shorter = std::min(left.size(), right.size());
    size_t equal = 0;
    while (equal < shorter && same_byte(left[equal], right[equal], ignoreCase))
        ++equal;
    CommonLineEnds ends;
    // Back to just after the last blank of the equal start.
    ends.prefix = equal;
    while (ends.prefix > 0 && left[ends.prefix - 1] != ' ')
        --ends.prefix;

    const size_t room = shorter - ends.prefix;
    size_t tail = 0;
    while (tail < room && same_byte(left[left.size() - 1 - tail], right[right.size() - 1 - tail], ignoreCase))
        ++tail;
    // Forward to just after a blank inside the equal end: the byte before the
    // kept end must be that blank on both sides.
    ends.suffix = tail;
    while (ends.suffix > 0 && (ends.suffix == tail || left[left.size() - ends.suffix - 1] != ' '))
        --ends.suffix;
    return ends;
}
