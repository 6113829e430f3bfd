#include "support/host_shell.h"

#include <windows.h>

#include <atomic>

#include "support/wine.h"

namespace testing_support {

namespace {

// Wine starts a host program detached: the script marks its end with a file.
// A script that has not ended after this long never will.
constexpr ULONGLONG kHostScriptPatienceMs = 120000;
constexpr DWORD kHostScriptPollMs = 10;


}  // namespace

std::string host_quoted(const std::filesystem::path& path) {
    const std::string unix = host_path_of(path);
    if (unix.empty())
        return {};
    std::string quoted = "'";
    for (const char c : unix)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool run_host_shell(const std::string& script) {
    if (!running_under_wine())
        return false;
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path marker =
        std::filesystem::temp_directory_path() /
        (L"corvanta-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".done");
    std::filesystem::remove(marker);
    // The command line is split by Windows' rules: the script is one
    // argument in double quotes, so it holds none itself.
    if (script.find('"') != std::string::npos)
        return false;
    const std::string command = "/bin/sh -c \"" + script + "; touch " + host_quoted(marker) + "\"";
    std::wstring line(command.begin(), command.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    if (process.hProcess != nullptr)
        CloseHandle(process.hProcess);
    if (process.hThread != nullptr)
        CloseHandle(process.hThread);
    const ULONGLONG start = GetTickCount64();
    while (!std::filesystem::exists(marker)) {
        if (GetTickCount64() - start > kHostScriptPatienceMs)
            return false;
        Sleep(kHostScriptPollMs);
    }
    std::filesystem::remove(marker);
    return true;
}

}  // namespace testing_support
