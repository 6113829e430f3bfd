// Stands in for a program the update code starts. It appends to a file
// beside itself named after it ("Corvanta.exe.txt") one line per argument
// (as CommandLineToArgvW splits its command line, UTF-8) after a line with its current folder, then
// ends; with the single argument "--wait" it records and then sleeps for a
// minute, so tests find it running.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

constexpr DWORD kWaitMs = 60000;

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    path += L".txt";

    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::string text = utf8(folder) + "\n";
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i)
        text += utf8(args[i]) + "\n";
    const bool wait = count == 2 && std::wstring(args[1]) == L"--wait";
    LocalFree(args);

    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    if (wait)
        Sleep(kWaitMs);
    return 0;
}
