#pragma once
// The positioned, low-level file interface under every file the model reads
// or writes. Only open throws; reads and writes report failure by result.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "file/file_mode.h"
#include "file/file_stamp.h"

class IBaseFileReader {
public:
    virtual ~IBaseFileReader() = default;
    virtual void open(const std::filesystem::path& path, FileMode mode) = 0;
    virtual bool close() = 0;
    // 0 all bytes read, 1 fewer (end of file), -1 failure.
    virtual int32_t readAt(void* buffer, int64_t count, int64_t offset) = 0;
    virtual bool writeAt(const void* buffer, int64_t count, int64_t offset) = 0;
    // Puts what was written on the disk; false when closed or refused.
    virtual bool flush() = 0;
    // Gives the file this last-write time (a FILETIME value, UTC), which the
    // writes before it no longer change; false when closed or refused.
    virtual bool setWriteTime(uint64_t fileTime) = 0;
    // Ends the file after `size` bytes, through the open handle; false when
    // closed or refused. The position stays where it is.
    virtual bool truncate(int64_t size) = 0;
    virtual int64_t size() const = 0;
    virtual bool seek(int64_t offset) = 0;
    virtual int64_t tell() const = 0;
    virtual bool isOpen() const = 0;
    virtual FileMode mode() const = 0;
    virtual std::string_view path() const = 0;
    // Size and last-write time as the system reports them now; empty when
    // closed or when the system refuses.
    virtual std::optional<FileStamp> stamp() const = 0;
    // A new, unopened reader of the same kind.
    virtual std::shared_ptr<IBaseFileReader> clone() const = 0;
};
