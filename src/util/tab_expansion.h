#pragma once
// Tab expansion appended to a text being built: long texts made of many
// lines are then written without a string per line.
#include <string>
#include <string_view>

// Tabs reach the next multiple of tabSize (1 at least), counting UTF-8
// characters from the start of `text`; a line feed starts a new line.
namespace str {

void append_expanded_tabs(std::string& out, std::string_view text, int tabSize);

}  // namespace str
