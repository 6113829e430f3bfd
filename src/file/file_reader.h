#pragma once
// Sequential reading of one file for the text decoder, with the file's
// directory entry for its date and size.
#include <cstdint>
#include <filesystem>
#include <string>

#include "file/base_file.h"
#include "file/folder_entry.h"

class IFileSystem;

class IFileReader {
public:
    virtual ~IFileReader() = default;
    // Bytes read; 0 at the end.
    virtual int32_t read(void* buffer, int32_t count) = 0;
    virtual std::string path() const = 0;
    virtual std::string dateTimeText() const = 0;
    virtual int32_t size() const = 0;
};

class FileReader : public IFileReader {
public:
    // Throws std::runtime_error when the entry is missing or the open fails.
    FileReader(IFileSystem& fileSystem, const std::filesystem::path& path);
    // With the entry the caller already found; null looks it up.
    FileReader(IFileSystem& fileSystem, const std::filesystem::path& path, FFPtr entry);

    // Throws std::runtime_error "Read error: {path}" on a failed read.
    int32_t read(void* buffer, int32_t count) override;
    std::string path() const override { return pathText_; }
    std::string dateTimeText() const override { return entry_->dateTimeText(); }
    int32_t size() const override { return size_; }

private:
    std::string pathText_;  // for messages
    BaseFile file_;
    FFPtr entry_;
    int32_t size_ = 0;
};
