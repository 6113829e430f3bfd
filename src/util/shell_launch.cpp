/*
 * Sends a launch request to ShellExecuteW, or to a replacement function while one is set, and
 * translates failed results into Windows errors. The replacement is a global guarded by a mutex,
 * and shell_launch works on a copy of it. shell_launch_error expects a failed result, since it
 * would read a success value as an error code.
 */
#include "util/shell_launch.h"

#include <shellapi.h>

#include <mutex>
#include <utility>

namespace win {
namespace {

std::mutex launcherMutex;
ShellLauncher launcher;

ShellLauncher current_launcher() {
    // The copy is called after the lock is released, so a launcher may itself call
    // set_shell_launcher without a deadlock.
    std::lock_guard lock(launcherMutex);
    return launcher;
}

// The shell's own failure codes and the Windows errors they stand for.
struct ShellFailure {
    INT_PTR result;
    uint32_t error;
};
// 0 is "out of memory or resources", as SE_ERR_OOM.
constexpr ShellFailure kShellFailures[] = {
    {0, ERROR_NOT_ENOUGH_MEMORY},
    {SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY},
    {SE_ERR_SHARE, ERROR_SHARING_VIOLATION},
    {SE_ERR_ASSOCINCOMPLETE, ERROR_NO_ASSOCIATION},
    {SE_ERR_DDETIMEOUT, ERROR_DDE_FAIL},
    {SE_ERR_DDEFAIL, ERROR_DDE_FAIL},
    {SE_ERR_DDEBUSY, ERROR_DDE_FAIL},
    {SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
    {SE_ERR_DLLNOTFOUND, ERROR_DLL_NOT_FOUND},
};

const wchar_t* or_null(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

INT_PTR shell_launch(const ShellLaunch& request) {
    if (ShellLauncher replacement = current_launcher())
        return replacement(request);
    HINSTANCE result = ShellExecuteW(request.owner, or_null(request.verb), request.file.c_str(),
                                     or_null(request.parameters), or_null(request.directory), request.show);
    return reinterpret_cast<INT_PTR>(result);
}

WinError shell_launch_error(INT_PTR result) {
    // SE_ERR_NOASSOC becomes ERROR_NO_ASSOCIATION, while 2 is not in the table and passes through
    // unchanged.
    for (const ShellFailure& failure : kShellFailures)
        if (failure.result == result)
            return WinError::fromCode(failure.error);
    return WinError::fromCode(static_cast<uint32_t>(result));
}

ShellLauncher set_shell_launcher(ShellLauncher replacement) {
    std::lock_guard lock(launcherMutex);
    return std::exchange(launcher, std::move(replacement));
}

}  // namespace win
