// The program inside the test installer packages: started (as the installed
// program is after an update), it writes "restarted.txt" beside itself.
#include <windows.h>

#include <string>

int wmain() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    path.resize(path.find_last_of(L"\\/") + 1);
    path += L"restarted.txt";
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, "restarted\n", 10, &written, nullptr);
    CloseHandle(file);
    return 0;
}
