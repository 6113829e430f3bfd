#include "util/shell_launch.h"

#include <shellapi.h>

#include <mutex>
#include <utility>

namespace win {
namespace {

std::mutex launcherMutex;
ShellLauncher launcher;

ShellLauncher current_launcher() {
    std::lock_guard lock(launcherMutex);
    return launcher;
}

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

ShellLauncher set_shell_launcher(ShellLauncher replacement) {
    std::lock_guard lock(launcherMutex);
    return std::exchange(launcher, std::move(replacement));
}

}  // namespace win
