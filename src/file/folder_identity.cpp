#include "file/folder_identity.h"

#include <windows.h>

#include "util/kernel_handle.h"

std::optional<FolderIdentity> folderIdentity(const std::wstring& path) {
    // Attributes only: a folder that may not be listed still has an identity.
    const FileHandle folder(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(folder.get(), &info))
        return std::nullopt;
    return FolderIdentity{info.dwVolumeSerialNumber,
                          static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}
