/*
 * Reads a decimal number in one pass over white space, sign and digits, gathering the magnitude
 * unsigned against the limit for its sign and clamping the result to the caller's range.
 */
#include "util/leading_number.h"

namespace str {

int64_t leading_number_clamped(std::string_view text, int64_t minimum, int64_t maximum) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Accumulated as a magnitude that stops growing past the limit, so no
    // number of digits can overflow it.
    const uint64_t limit = negative ? (minimum < 0 ? 0 - static_cast<uint64_t>(minimum) : 0)
                                    : (maximum > 0 ? static_cast<uint64_t>(maximum) : 0);
    uint64_t magnitude = 0;
    bool beyond = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        if (beyond)
            continue;
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[at] - '0');
        // With maximum 255, "2567" runs 2, 25, 256: the 6 sets the flag, the 7 is skipped and 255
        // is returned.
        if (magnitude > limit)
            beyond = true;
    }
    if (beyond)
        return negative ? minimum : maximum;
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    // Matters when the range leaves out 0: with minimum 5, both "3" and a text without digits give
    // 5.
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

}  // namespace str
