/*
 * Sends UTF-8 text to a console or to a redirected handle, choosing the route by the kind of
 * handle.
 */
#include "util/console.h"

#include "util/str.h"
#include "util/visible_text.h"

namespace console {

void write_to(HANDLE handle, std::string_view text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds only on console handles, so files and pipes fall through to the byte
    // loop.
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = str::to_utf16(text);
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    size_t offset = 0;
    while (offset < text.size()) {
        // Stopping at zero bytes written prevents an endless loop, since the offset would no
        // longer advance.
        if (!WriteFile(handle, text.data() + offset, static_cast<DWORD>(text.size() - offset), &written, nullptr) ||
            written == 0)
            return;
        offset += written;
    }
}

void write_line(const std::string& text) {
    write_to(GetStdHandle(STD_OUTPUT_HANDLE), str::visible_text(text) + "\r\n");
}

}  // namespace console
