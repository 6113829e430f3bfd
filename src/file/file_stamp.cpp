#include "file/file_stamp.h"

std::optional<FileStamp> readHandleStamp(HANDLE file) {
    // Times and size only: GetFileInformationByHandle also asks for the
    // volume's serial number, which under Wine is a round trip to the mount
    // manager costing milliseconds, twice per hashed file.
    FILE_BASIC_INFO times{};
    FILE_STANDARD_INFO sizes{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof(times)) ||
        !GetFileInformationByHandleEx(file, FileStandardInfo, &sizes, sizeof(sizes)))
        return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<uint64_t>(sizes.EndOfFile.QuadPart);
    stamp.writeTime = static_cast<uint64_t>(times.LastWriteTime.QuadPart);
    return stamp;
}
