#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace console {

// Writes UTF-8 text to the handle as it is: as UTF-16 on a console (right
// whatever its code page), as UTF-8 bytes otherwise, going on after partial
// writes to a pipe. Write errors are ignored; a missing handle writes nothing.
void write_to(HANDLE handle, std::string_view text);

// Writes the UTF-8 text as one line, as str::visible_text shows it (a name's
// control character would act on the terminal), and CR LF to standard output.
void write_line(const std::string& text);

}  // namespace console
