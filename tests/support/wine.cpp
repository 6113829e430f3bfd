/*
 * Tells Wine from Windows by looking up functions that Wine's system DLLs export, and derives the
 * host and drive Z: spellings of a path from such a lookup.
 */
#include "support/wine.h"

#include <windows.h>

namespace testing_support {

bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace testing_support

namespace testing_support {

std::string host_path_of(const std::filesystem::path& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<UnixName>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (toUnix == nullptr)
        return {};
    char* name = toUnix(path.c_str());
    if (name == nullptr)
        return {};
    std::string unix(name);
    // Wine allocates the name on the process heap, so it is copied first and then released there.
    HeapFree(GetProcessHeap(), 0, name);
    return unix;
}

std::wstring z_drive_spelling(const std::filesystem::path& path) {
    const std::string unix = host_path_of(path);
    if (unix.empty())
        return {};
    std::wstring spelling = L"Z:";
    // Widens byte by byte: "/tmp/a" becomes "Z:\tmp\a", while a UTF-8 character of several bytes
    // would come apart.
    for (const char c : unix)
        spelling.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return spelling;
}

}  // namespace testing_support
