#pragma once
// A list of masks as the user typed it (one per line or ';'-separated),
// normalised into one form.
#include <string>
#include <string_view>

// Items end at "\n", "\r" or ';'; blanks and tabs around them and empty items
// are dropped; the rest are joined with `separator`.
std::string splitPatternList(std::string_view text, std::string_view separator);
