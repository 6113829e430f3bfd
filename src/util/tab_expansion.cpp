/*
 * Appends text with its tabs turned into blanks, copying text without tabs in one step and
 * otherwise tracking the column byte by byte.
 */
#include "util/tab_expansion.h"

#include <algorithm>

#include "util/str.h"

namespace str {

void append_expanded_tabs(std::string& out, std::string_view text, int tabSize) {
    const size_t firstTab = text.find('\t');
    if (firstTab == std::string_view::npos) {
        out.append(text);
        return;
    }
    // A size of 0 would make the modulo below divide by zero.
    tabSize = std::max(tabSize, 1);
    int column = 0;
    const auto advance = [&column](unsigned char c) {
        if (c == '\n')
            column = 0;
        else if (starts_utf8_char(c))
            ++column;
    };
    // The part before the first tab is copied whole; only its columns are counted.
    out.append(text.substr(0, firstTab));
    for (const char c : text.substr(0, firstTab))
        advance(static_cast<unsigned char>(c));
    for (const char c : text.substr(firstTab)) {
        if (c == '\t') {
            // With tabSize 4, a tab at column 5 adds 3 blanks and one at column 8 adds 4, so at
            // least one is written.
            const int blanks = tabSize - column % tabSize;
            out.append(static_cast<size_t>(blanks), ' ');
            column += blanks;
            continue;
        }
        out += c;
        advance(static_cast<unsigned char>(c));
    }
}

}  // namespace str
