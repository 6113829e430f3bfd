#include "report/compared_path_check.h"

#include <windows.h>

#include <exception>
#include <optional>
#include <string>

#include "file/folder_identity.h"
#include "file/long_path.h"
#include "util/str.h"

namespace {

// The full path in plain form: "\\?\", "\??\" and "\\.\" spellings of one
// drive path or share come out as one text.
std::optional<std::wstring> full_path(const std::filesystem::path& path) {
    try {
        return toPlainPath(toExtendedLengthPath(path.native()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

namespace report {

bool names_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a.empty() || b.empty())
        return false;
    const std::optional<std::wstring> fullA = full_path(a);
    const std::optional<std::wstring> fullB = full_path(b);
    if (fullA && fullB && str::equals_as_file_names(*fullA, *fullB))
        return true;
    const std::optional<FolderIdentity> identityA = folderIdentity(a.native());
    if (!identityA)
        return false;
    const std::optional<FolderIdentity> identityB = folderIdentity(b.native());
    return identityB && *identityA == *identityB;
}

}  // namespace report
