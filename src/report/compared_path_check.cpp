#include "report/compared_path_check.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "file/folder_identity.h"

namespace {

std::optional<std::wstring> full_path(const std::filesystem::path& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::nullopt;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    if (length == 0 || length >= needed)
        return std::nullopt;
    return std::wstring(buffer.data(), length);
}

}  // namespace

namespace report {

bool names_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a.empty() || b.empty())
        return false;
    const std::optional<std::wstring> fullA = full_path(a);
    const std::optional<std::wstring> fullB = full_path(b);
    if (fullA && fullB &&
        CompareStringOrdinal(fullA->c_str(), static_cast<int>(fullA->size()), fullB->c_str(),
                             static_cast<int>(fullB->size()), TRUE) == CSTR_EQUAL)
        return true;
    const std::optional<FolderIdentity> identityA = folderIdentity(a.native());
    if (!identityA)
        return false;
    const std::optional<FolderIdentity> identityB = folderIdentity(b.native());
    return identityB && *identityA == *identityB;
}

}  // namespace report
