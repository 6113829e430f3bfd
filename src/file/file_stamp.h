#pragma once
// Size and last-write time of an open file. Hashing reads them before and
// after the bytes: when they differ, someone wrote the file meanwhile and the
// hash may mix two versions.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>

struct FileStamp {
    uint64_t size = 0;
    uint64_t writeTime = 0;  // FILETIME value, UTC
    bool operator==(const FileStamp&) const = default;
};

// Reads the stamp of an open handle; empty when the system refuses. Tests
// inject one that changes between two reads.
using FileStampReader = std::function<std::optional<FileStamp>(HANDLE)>;

// The size and write time of the handle, read so that both belong to one
// version of the file.
std::optional<FileStamp> readHandleStamp(HANDLE file);
