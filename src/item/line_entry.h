#pragma once
// One line of a line table: what the comparison needs to know about a line
// without holding its text.
#include <cstdint>

struct LineEntry {
    // XXH3-64 of the normalised line (or of the token in a string item).
    uint64_t hash = 0;
    // Index of the matched line on the other side; -1 while unmatched.
    int32_t link = -1;
    // Byte offset of the line's first byte in its source; -1 on the further
    // bytes of a token in a string item.
    int32_t sourceOffset = 0;
};
static_assert(sizeof(LineEntry) == 16, "line tables are sized and chunked by this record");
