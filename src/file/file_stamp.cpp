#include "file/file_stamp.h"

#include <winternl.h>

// One query of the open file for both values, so they always come from the
// same moment. GetFileInformationByHandle also reads the volume's serial
// number, which under Wine costs a round trip to another process (~3 ms a
// call, most of a small file's hashing); two lighter queries instead would let
// a rewrite fall between the size and the time.
std::optional<FileStamp> readHandleStamp(HANDLE file) {
    FILE_NETWORK_OPEN_INFORMATION info{};
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = NtQueryInformationFile(file, &status, &info, sizeof info, FileNetworkOpenInformation);
    if (result < 0) {
        SetLastError(RtlNtStatusToDosError(result));
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = static_cast<uint64_t>(info.EndOfFile.QuadPart);
    stamp.writeTime = static_cast<uint64_t>(info.LastWriteTime.QuadPart);
    return stamp;
}
