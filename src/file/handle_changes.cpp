#include "file/handle_changes.h"

#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

uint32_t rename_into(HANDLE object, HANDLE folder, std::wstring_view name, bool replace) {
    const size_t nameBytes = name.size() * sizeof(wchar_t);
    if (name.empty() || nameBytes > UINT16_MAX)
        return ERROR_INVALID_NAME;
    // The request ends in the name, which begins at the structure's own
    // one-character array. The system refuses a request shorter than the
    // structure, which a one-character name alone would make (the padding
    // after the array counts).
    std::vector<std::byte> request(
        std::max(sizeof(FILE_RENAME_INFORMATION), offsetof(FILE_RENAME_INFORMATION, FileName) + nameBytes));
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(request.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    std::memcpy(rename->FileName, name.data(), nameBytes);
    // The system's own call: the Win32 wrapper refuses a root folder in the
    // request on some systems.
    IO_STATUS_BLOCK status{};
    const NTSTATUS outcome =
        NtSetInformationFile(object, &status, rename, static_cast<ULONG>(request.size()), FileRenameInformation);
    return NT_SUCCESS(outcome) ? ERROR_SUCCESS : RtlNtStatusToDosError(outcome);
}

uint32_t mark_for_deletion(HANDLE object) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(object, FileDispositionInfo, &disposition, sizeof disposition))
        return GetLastError();
    return ERROR_SUCCESS;
}
