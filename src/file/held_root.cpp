#include "file/held_root.h"

#include <windows.h>

#include <exception>
#include <optional>

#include "file/long_path.h"

namespace {

// Others may read and write below the root, and open it too; no one may
// delete or rename it while it is held.
constexpr DWORD kHeldRootShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

HeldRoot::HeldRoot(const std::wstring& path) {
    std::wstring extended;
    try {
        extended = toExtendedLengthPath(path);
    } catch (const std::exception&) {
        error_ = ERROR_INVALID_NAME;
        return;
    }
    handle_.reset(CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES, kHeldRootShare, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle_) {
        error_ = GetLastError();
        return;
    }
    const std::optional<HandleFacts> facts = handle_facts(handle_.get(), error_);
    if (!facts) {
        handle_.reset();
        return;
    }
    facts_ = *facts;
}
