// The recorder the tests register as the program of .htm, .html, .txt and
// .json files: it appends its own command line (UTF-8) as one line to the
// file named by CORVANTA_LAUNCH_RECORD and ends. "--register" registers it,
// "--unregister" gives the extensions back their programs.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/launch_recorder.h"

namespace {

std::string utf8(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// A mutex shared by every recorder, so two launches at once write whole lines.
constexpr wchar_t kWriteMutex[] = L"Local\\CorvantaTests.LaunchRecorder";

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"--register") {
        wchar_t self[MAX_PATH]{};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        return testing_support::register_launch_recorder(self) ? 0 : 1;
    }
    if (argc == 2 && std::wstring(argv[1]) == L"--unregister")
        return testing_support::unregister_launch_recorder() ? 0 : 1;
    std::vector<wchar_t> target(32768);
    const DWORD length = GetEnvironmentVariableW(testing_support::kLaunchRecordVariable, target.data(),
                                                 static_cast<DWORD>(target.size()));
    if (length == 0 || length >= target.size())
        return 0;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kWriteMutex);
    if (mutex != nullptr)
        WaitForSingleObject(mutex, INFINITE);
    HANDLE file = CreateFileW(target.data(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const std::string line = utf8(GetCommandLineW()) + "\n";
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(file);
    }
    if (mutex != nullptr) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    return 0;
}
