#pragma once
// The one way the program hands a file or address to the Windows shell
// (ShellExecuteW). Help pages, the third-party notices and written reports go
// through it, so tests can put a recorder in place and no viewer ever starts.
#include <windows.h>

#include <functional>
#include <string>

#include "util/win_error.h"

namespace win {

struct ShellLaunch {
    HWND owner = nullptr;
    std::wstring verb = L"open";  // empty: the file type's default verb
    std::wstring file;
    std::wstring parameters;  // empty: none
    std::wstring directory;   // empty: none
    int show = SW_SHOWNORMAL;
};

// ShellExecuteW's result: above kShellLaunchFailureLimit is a success, at or
// below it an error code (2 file not found, 31 no association...).
inline constexpr INT_PTR kShellLaunchFailureLimit = 32;
inline bool shell_launch_succeeded(INT_PTR result) {
    return result > kShellLaunchFailureLimit;
}

INT_PTR shell_launch(const ShellLaunch& request);

// The Windows error behind a failed launch's result, with the system's text:
// the shell's own codes (31 no association, 26 sharing, 28-30 DDE...) as
// the errors they stand for; the others (2 file not found, 5 access
// denied...) are Windows errors already.
WinError shell_launch_error(INT_PTR result);

// Tests answer launches through this instead of starting programs: while a
// launcher is set, shell_launch calls it and starts nothing. Returns the
// previous launcher; pass an empty function to start programs again.
using ShellLauncher = std::function<INT_PTR(const ShellLaunch& request)>;
ShellLauncher set_shell_launcher(ShellLauncher launcher);

}  // namespace win
