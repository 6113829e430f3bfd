/*
 * Makes and removes directory links and backdates folders, taking one path under Wine and another
 * on real Windows. Under Wine, both link functions start a host program through run_host and then
 * poll GetFileAttributesW until the link has appeared or gone. On Windows they call the Win32 API
 * directly and do not wait.
 */
#include "update/folder_link.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "support/child_process.h"
#include "support/wine.h"

namespace update_testing {

namespace {

// 50 steps of 100 ms limit the sleeping in one wait to about five seconds.
constexpr int kLinkWaitSteps = 50;
constexpr DWORD kLinkWaitStepMs = 100;


// Expects ASCII text without quotes: each char is widened by itself and nothing is escaped.
std::wstring quoted_wide(const std::string& text) { return L"\"" + std::wstring(text.begin(), text.end()) + L"\""; }

bool run_host(const std::wstring& program, const std::string& first, const std::string& second = {}) {
    std::wstring commandLine = program + L" " + quoted_wide(first);
    if (!second.empty())
        commandLine += L" " + quoted_wide(second);
    testing_support::ChildProcess child(commandLine);
    if (!child.started())
        return false;
    const DWORD code = child.waitForExit();
    if (code != 0)
        std::fprintf(stderr, "%ls: exit code %lu\n", commandLine.c_str(), code);
    return code == 0;
}

}  // namespace

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    if (testing_support::running_under_wine()) {
        // The exit code is not used here; whether the link shows up below decides the result.
        run_host(L"Z:\\bin\\ln -sfn", testing_support::host_path_of(target),
                 testing_support::host_path_of(link.parent_path()) + "/" + link.filename().string());
        // A host program may still run when Wine reports its end.
        for (int i = 0; i < kLinkWaitSteps; ++i) {
            if (GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
                return true;
            Sleep(kLinkWaitStepMs);
        }
        return false;
    }
    return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

void remove_folder_link(const std::filesystem::path& link) {
    if (testing_support::running_under_wine()) {
        run_host(L"Z:\\bin\\rm -f", testing_support::host_path_of(link));
        for (int i = 0; i < kLinkWaitSteps && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
            Sleep(kLinkWaitStepMs);
        return;
    }
    // On a directory link this deletes the link and leaves the target's contents alone.
    RemoveDirectoryW(link.c_str());
}

bool age_folder(const std::filesystem::path& folder, int minutesAgo) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // A FILETIME counts 100 ns ticks, 10000000 to the second, so 5 minutes are 3000000000 ticks.
    // The cast comes first because that product would overflow an int.
    ticks.QuadPart -= static_cast<ULONGLONG>(minutesAgo) * 60 * 10000000;
    FILETIME then{ticks.LowPart, ticks.HighPart};
    const bool set = SetFileTime(handle, nullptr, nullptr, &then) != FALSE;
    CloseHandle(handle);
    return set;
}

}  // namespace update_testing
