/*
 * Reads both texts in step, one part at a time, and decides at the first pair that differs. A text
 * that has run out goes on giving 0, which makes "2.0" and "2.0.0" equal.
 */
#include "update/version_compare.h"

namespace update {
namespace {

constexpr std::string_view kLeadingBlanks = " \t";
constexpr std::string_view kTrailingBlanks = " \t\r";

unsigned part_value(std::string_view part) {
    const size_t first = part.find_first_not_of(kLeadingBlanks);
    part = first == std::string_view::npos ? std::string_view{} : part.substr(first);
    const size_t last = part.find_last_not_of(kTrailingBlanks);
    part = last == std::string_view::npos ? std::string_view{} : part.substr(0, last + 1);
    unsigned value = 0;
    for (const char c : part) {
        // Whatever follows the leading digits is ignored: "1beta" counts as 1, "beta" and an empty
        // part as 0.
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, value never passes 10000009 before it is cut. Parts above the
        // cap therefore compare equal.
        if (value > kVersionPartCap)
            return kVersionPartCap;
    }
    return value;
}

// The next part of a dotted text, consumed from its front; 0 once it has run out.
struct PartReader {
    std::string_view rest;
    bool done = false;

    unsigned next() {
        if (done)
            return 0;
        const size_t dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        if (dot == std::string_view::npos)
            done = true;
        else
            rest.remove_prefix(dot + 1);
        return part_value(part);
    }
};

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
    PartReader left{a};
    PartReader right{b};
    // Both must run out: "2.0" against "2.0.1" needs a third round, 0 against 1, to give -1.
    while (!left.done || !right.done) {
        const unsigned x = left.next();
        const unsigned y = right.next();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace update
