#include "file/folder_identity.h"

#include <windows.h>
#include <winternl.h>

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
    return FolderIdentity{info.dwVolumeSerialNumber,
                          static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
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
    uint32_t error = 0;
    return FolderPlace{*identity, final_path_of(folder.get(), error)};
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
