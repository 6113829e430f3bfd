#pragma once
// Two long paired lines usually differ in a few words; their equal start and
// end need no token comparison, which costs about a microsecond a byte.
#include <cstddef>
#include <string_view>

struct CommonLineEnds {
    size_t prefix = 0;  // bytes
    size_t suffix = 0;  // bytes
};

// The equal start and end of two tab-expanded lines, each cut just after a
// blank (or at the line's edge) so that both cuts fall between tokens at every
// level, and never overlapping. ASCII letters compare without case when
// `ignoreCase`, as the tokens do.
CommonLineEnds common_line_ends(std::string_view left, std::string_view right, bool ignoreCase);
