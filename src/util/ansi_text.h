#pragma once
// Text in the system's ANSI code page, the encoding of unmarked files that are
// not UTF-8.
#include <string>
#include <string_view>

namespace ansi_text {

std::string to_utf8(std::string_view ansi);
// Characters the code page lacks become its default character.
std::string from_utf8(std::string_view utf8);
// True when every character of the UTF-8 text has its own byte sequence in the
// code page (no default character, no best-fit look-alike).
bool can_hold(std::string_view utf8);

}  // namespace ansi_text
