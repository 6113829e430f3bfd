#include "support/frozen_folder.h"

#include <windows.h>

#include <utility>

#include "support/host_shell.h"
#include "util/kernel_handle.h"
#include "util/win_error.h"

namespace testing_support {

FrozenFolder::FrozenFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    if (!run_host_shell("chattr +i " + host_quoted(folder_)))
        return;
    // The host gives no account of the command: a file tried there, as the
    // program makes its files, tells.
    const std::filesystem::path probe = folder_ / L"frozen-probe.tmp";
    FileHandle made(CreateFileW(probe.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!made) {
        refusal_ = WinError::fromLastError().message;
        return;
    }
    made.close();
    DeleteFileW(probe.c_str());
}

FrozenFolder::~FrozenFolder() {
    run_host_shell("chattr -i " + host_quoted(folder_));
}

}  // namespace testing_support
