#include "util/full_path.h"

#include <windows.h>

#include "util/str.h"
#include "util/windows_error.h"

namespace win {

void to_full_path(std::string& path) {
    const std::wstring wide = str::to_utf16(path);
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // A long path does not fit the usual buffer: the call then reports the size it needs.
    if (length >= buffer.size()) {
        buffer.assign(length, L'\0');
        length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    }
    if (length == 0 || length >= buffer.size())
        throw WindowsError::fromLastError();
    buffer.resize(length);
    path = str::to_utf8(buffer);
}

}  // namespace win
