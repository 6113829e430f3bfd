#pragma once
#include <string>

namespace console {

// Writes the UTF-8 text and CR LF to standard output: as UTF-16 on a console
// (right whatever its code page), as UTF-8 bytes when redirected. Write errors
// are ignored; without a standard output nothing is written.
void write_line(const std::string& text);

}  // namespace console
