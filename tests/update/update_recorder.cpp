// Stands in for a program the update code starts. It appends to a file
// beside itself named after it ("Corvanta.exe.txt") one line per argument
// (as CommandLineToArgvW splits its command line, UTF-8) after a line with its current folder, then
// ends; with the single argument "--wait" it records and then sleeps for a
// minute, so tests find it running.
//
// The record is written beside under another name and renamed into place,
// so a test that sees the file sees all of it.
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

// What an earlier start recorded; empty when there is none.
std::string read_all(const std::wstring& path) {
    std::string bytes;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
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

    std::wstring part = path + L".part";
    part += std::to_wstring(GetCurrentProcessId());
    const HANDLE file =
        CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const std::string before = read_all(path);
    DWORD written = 0;
    const std::string all = before + text;
    const bool wrote = WriteFile(file, all.data(), static_cast<DWORD>(all.size()), &written, nullptr) &&
                       written == all.size();
    CloseHandle(file);
    if (!wrote || !MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(part.c_str());
        return 1;
    }
    if (wait)
        Sleep(kWaitMs);
    return 0;
}
