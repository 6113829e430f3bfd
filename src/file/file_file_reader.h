#pragma once
// IBaseFileReader over a Windows file handle opened with a share mode that
// denies nothing, so others may read, write, rename or delete the file while
// it is open here.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "file/base_file_reader.h"
#include "util/write_all.h"
#include "util/kernel_handle.h"

class FileFileReader : public IBaseFileReader {
public:
    FileFileReader() = default;
    explicit FileFileReader(FileStampReader stampReader) : stampReader_(std::move(stampReader)) {}
    // Writes go through `write` (a test's stand-in for the system's).
    FileFileReader(FileStampReader stampReader, FileWriteCall write)
        : stampReader_(std::move(stampReader)), write_(std::move(write)) {}
    ~FileFileReader() override;
    FileFileReader(const FileFileReader&) = delete;
    FileFileReader& operator=(const FileFileReader&) = delete;

    void open(const std::filesystem::path& path, FileMode mode) override;
    bool close() override;
    int32_t readAt(void* buffer, int64_t count, int64_t offset) override;
    bool writeAt(const void* buffer, int64_t count, int64_t offset) override;
    bool flush() override;
    bool setWriteTime(uint64_t fileTime) override;
    bool truncate(int64_t size) override;
    int64_t size() const override { return size_; }
    bool seek(int64_t offset) override;
    int64_t tell() const override { return position_; }
    bool isOpen() const override { return open_; }
    FileMode mode() const override { return mode_; }
    std::string_view path() const override { return path_; }
    std::optional<FileStamp> stamp() const override;
    std::shared_ptr<IBaseFileReader> clone() const override;

private:
    bool moveTo(int64_t offset);

    FileMode mode_ = FileMode::Read;
    int64_t position_ = 0;
    bool open_ = false;
    FileHandle handle_;  // empty when closed
    int64_t size_ = 0;
    bool synced_ = false;  // the handle's own pointer stands at position_
    std::string path_;     // never filled: BaseFile keeps the path
    FileStampReader stampReader_ = readHandleStamp;
    FileWriteCall write_ = system_write;
};

// Checks a path before it is opened; throws WindowsError with the reason.
void PreflightOpen(const std::filesystem::path& path, bool forWriting);
