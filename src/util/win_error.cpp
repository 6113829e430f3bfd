/*
 * Turns a Windows error code into the system's message and a ready line of text. Both factories
 * end in set(), which fills all three fields, with a substitute message when the lookup fails.
 */
#include "util/win_error.h"

#include <windows.h>

#include <fmt/format.h>

#include "util/str.h"

WinError WinError::fromLastError() {
    return fromCode(GetLastError());
}

WinError WinError::fromCode(uint32_t code) {
    WinError error;
    error.set(code);
    return error;
}

std::string trim_trailing_line_ends(std::string message) {
    const size_t end = message.find_last_not_of("\r\n");
    message.resize(end == std::string::npos ? 0 : end + 1);
    return message;
}

void WinError::set(uint32_t newCode) {
    code = newCode;
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call store a pointer to its own buffer, hence the
    // cast and the LocalFree. Inserts are ignored because no arguments are passed for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length != 0 && buffer != nullptr) {
        message = trim_trailing_line_ends(str::to_utf8(std::wstring_view(buffer, length)));
        LocalFree(buffer);
    } else {
        // Read before LocalFree, which may change the last error.
        const DWORD formatError = GetLastError();
        if (buffer != nullptr)
            LocalFree(buffer);
        message = fmt::format("Failed to retrieve error message. FormatMessage error code: {}", formatError);
    }
    text = fmt::format("Error ({}): {}", code, message);
}
