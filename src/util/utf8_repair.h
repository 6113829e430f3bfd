#pragma once
// Valid UTF-8 for outputs that must be UTF-8 whatever a file or a name held:
// a text file may carry bytes that decode to nothing.
#include <cstddef>
#include <string>
#include <string_view>

namespace str {

// The replacement character U+FFFD as UTF-8.
inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

// The byte length of the character starting at `at`: 1 for ASCII, 2 to 4 for
// a whole sequence in its shortest form of a code point up to U+10FFFF that
// is no surrogate; 0 for any other byte there (a stray continuation byte, a
// cut or overlong sequence, 0xF8 and above).
size_t valid_utf8_length(std::string_view text, size_t at);

// The text with each byte that starts no valid character replaced by U+FFFD;
// the walk goes on at the next byte.
std::string repair_utf8(std::string_view text);

}  // namespace str
