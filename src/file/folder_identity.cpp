/*
 * Opens what a path leads to and reads its identity, the volume serial number with the file index,
 * from the open handle. keptFinalPath builds on the rest: it takes the final path from
 * folderPlace, puts the caller's own spelling of names back into it, and has folderIdentity open
 * the result before trusting it. A failed open or query comes back as an empty optional or string,
 * without an error code.
 */
#include "file/folder_identity.h"

#include <windows.h>
#include <winternl.h>

#include <string_view>
#include <vector>

#include "file/handle_facts.h"
#include "util/kernel_handle.h"

namespace {

FileHandle open_attributes(const std::wstring& path) {
    // Attributes only: a folder that may not be listed still has an identity.
    return FileHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<FolderIdentity> identity_of(HANDLE folder) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(folder, &info))
        return std::nullopt;
    // The cast comes before the shift, since a 32-bit value cannot be shifted by 32. High 1 and
    // low 2 give 0x100000002.
    return FolderIdentity{info.dwVolumeSerialNumber,
                          static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// The views point into the text of `path`, which must outlive them. The result holds at least one
// name, if only an empty one, so front() is valid on it; "\\?\C:\dir" gives "", "", "?", "C:",
// "dir".
std::vector<std::wstring_view> names_in(std::wstring_view path) {
    std::vector<std::wstring_view> names;
    for (size_t start = 0;;) {
        const size_t separator = path.find(L'\\', start);
        names.push_back(path.substr(start, separator == std::wstring_view::npos ? separator : separator - start));
        if (separator == std::wstring_view::npos)
            return names;
        start = separator + 1;
    }
}

}  // namespace

std::optional<FolderIdentity> folderIdentity(const std::wstring& path) {
    const FileHandle folder = open_attributes(path);
    if (!folder)
        return std::nullopt;
    return identity_of(folder.get());
}

std::optional<FolderPlace> folderPlace(const std::wstring& path) {
    const FileHandle folder = open_attributes(path);
    if (!folder)
        return std::nullopt;
    const std::optional<FolderIdentity> identity = identity_of(folder.get());
    if (!identity)
        return std::nullopt;
    // The error is dropped here; callers see a failed read as an empty final path.
    uint32_t error = 0;
    return FolderPlace{*identity, final_path_of(folder.get(), error)};
}

std::wstring keptFinalPath(const std::wstring& path) {
    const std::optional<FolderPlace> opened = folderPlace(path);
    if (!opened || opened->finalPath.empty())
        return {};
    // Separators at the end name no element: a volume's root keeps its own.
    const auto trimmed = [](std::wstring_view text) {
        while (text.size() > 1 && text.back() == L'\\' && text[text.size() - 2] != L':')
            text.remove_suffix(1);
        return text;
    };
    const std::vector<std::wstring_view> given = names_in(trimmed(path));
    std::vector<std::wstring_view> names = names_in(trimmed(opened->finalPath));
    // Goes from the last names towards the first and stops at the first pair that differs. Given
    // "C:\link\R " with the final path "\\?\C:\dir\R", "R " replaces "R", "link" does not match
    // "dir", and the result is "\\?\C:\dir\R ".
    for (size_t g = given.size(), f = names.size(); g > 0 && f > 0 && same_final_name(given[g - 1], names[f - 1]);
         --g, --f)
        names[f - 1] = given[g - 1];
    std::wstring kept(names.front());
    for (size_t i = 1; i < names.size(); ++i) {
        kept += L'\\';
        kept += names[i];
    }
    // A path that fails to open gives an empty optional, which equals no identity, so it falls
    // through to the second choice.
    if (folderIdentity(kept) == opened->identity)
        return kept;
    // A path given in a form whose own ends the system drops on opening
    // ("C:\\R " opens "C:\\R"): the final path as the system gave it.
    return kept != opened->finalPath && folderIdentity(opened->finalPath) == opened->identity ? opened->finalPath
                                                                                              : std::wstring();
}

std::optional<uint64_t> fileIndex(const std::wstring& path) {
    const FileHandle file = open_attributes(path);
    if (!file)
        return std::nullopt;
    // The file system's internal information is the index and nothing else.
    IO_STATUS_BLOCK status{};
    LARGE_INTEGER index{};
    if (!NT_SUCCESS(NtQueryInformationFile(file.get(), &status, &index, sizeof index, FileInternalInformation)))
        return std::nullopt;
    return static_cast<uint64_t>(index.QuadPart);
}
