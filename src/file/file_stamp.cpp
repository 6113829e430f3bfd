#include "file/file_stamp.h"

namespace {

// A writer touching the file between our reads makes us read again; a file
// rewritten without pause for this many rounds is reported as unreadable
// rather than stamped with a size and a time from different moments.
constexpr int kMaxStampRounds = 8;

bool queryWriteTime(HANDLE file, uint64_t& writeTime) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        return false;
    writeTime = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
    return true;
}

bool querySize(HANDLE file, uint64_t& size) {
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        return false;
    size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    return true;
}

}  // namespace

// The time, the size, then the time again: when both times agree the size was
// read while the file carried that time, so the pair describes one version as
// far as any size-and-time check can tell. These two queries are answered
// from the open file itself; GetFileInformationByHandle and the one query
// returning both values (FileNetworkOpenInformation) go by the file's name
// through another process under Wine, several times the cost of reading a
// small file.
std::optional<FileStamp> readHandleStamp(HANDLE file) {
    for (int round = 0; round < kMaxStampRounds; ++round) {
        FileStamp stamp;
        uint64_t timeAfter = 0;
        if (!queryWriteTime(file, stamp.writeTime) || !querySize(file, stamp.size) ||
            !queryWriteTime(file, timeAfter)) {
            return std::nullopt;
        }
        if (timeAfter == stamp.writeTime)
            return stamp;
    }
    SetLastError(ERROR_SHARING_VIOLATION);
    return std::nullopt;
}
