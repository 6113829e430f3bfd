// Stands in for msiexec in the tests of the installing mode. Called as
//   msiexec.exe /i "<package>" /passive /norestart /l*v "<log>"
// it writes the log, records in it whether it could delete or write the
// package (it must be held locked), and exits with the code in the
// environment variable CORVANTA_TEST_MSIEXEC_EXIT (0 when unset).
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

int wmain() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring package;
    std::wstring log;
    for (int i = 1; i + 1 < count; ++i) {
        if (std::wstring(args[i]) == L"/i")
            package = args[i + 1];
        if (std::wstring(args[i]) == L"/l*v")
            log = args[i + 1];
    }
    LocalFree(args);

    const HANDLE writer = CreateFileW(package.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool couldWrite = writer != INVALID_HANDLE_VALUE;
    if (couldWrite)
        CloseHandle(writer);
    const bool couldDelete = DeleteFileW(package.c_str()) != FALSE;
    const HANDLE reader = CreateFileW(package.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool couldRead = reader != INVALID_HANDLE_VALUE;
    if (couldRead)
        CloseHandle(reader);

    std::string text = "package ";
    text += couldRead ? "readable" : "unreadable";
    text += couldWrite ? ", written" : ", not written";
    text += couldDelete ? ", deleted\n" : ", not deleted\n";
    const HANDLE file = CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    wchar_t code[32] = {};
    if (GetEnvironmentVariableW(L"CORVANTA_TEST_MSIEXEC_EXIT", code, 32) == 0)
        return 0;
    return _wtoi(code);
}
