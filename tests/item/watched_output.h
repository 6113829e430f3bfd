#pragma once
// A text file whose save tells each write of its numbered file and the
// moment before that file is flushed, so that a test can look at the disk
// there (or stop the save there).
#include <functional>
#include <memory>
#include <utility>

#include "file/file_file_reader.h"
#include "file/text_file.h"
#include "item/norvo_file.h"

// The real file reader, telling after each write and before the flush.
class WatchedFileReader final : public IBaseFileReader {
public:
    WatchedFileReader(std::function<void()> afterWrite, std::function<void()> beforeFlush)
        : afterWrite_(std::move(afterWrite)), beforeFlush_(std::move(beforeFlush)) {}

    void open(const std::filesystem::path& path, FileMode mode) override { real_.open(path, mode); }
    bool close() override { return real_.close(); }
    int32_t readAt(void* buffer, int64_t count, int64_t offset) override {
        return real_.readAt(buffer, count, offset);
    }
    bool writeAt(const void* buffer, int64_t count, int64_t offset) override {
        const bool written = real_.writeAt(buffer, count, offset);
        if (afterWrite_)
            afterWrite_();
        return written;
    }
    bool flush() override {
        if (beforeFlush_)
            beforeFlush_();
        return real_.flush();
    }
    bool setWriteTime(uint64_t fileTime) override { return real_.setWriteTime(fileTime); }
    bool truncate(int64_t size) override { return real_.truncate(size); }
    int64_t size() const override { return real_.size(); }
    bool seek(int64_t offset) override { return real_.seek(offset); }
    int64_t tell() const override { return real_.tell(); }
    bool isOpen() const override { return real_.isOpen(); }
    FileMode mode() const override { return real_.mode(); }
    std::string_view path() const override { return real_.path(); }
    std::optional<FileStamp> stamp() const override { return real_.stamp(); }
    std::shared_ptr<IBaseFileReader> clone() const override {
        return std::make_shared<WatchedFileReader>(afterWrite_, beforeFlush_);
    }

private:
    FileFileReader real_;
    std::function<void()> afterWrite_;
    std::function<void()> beforeFlush_;
};

// A text file whose numbered file is written through a WatchedFileReader.
class WatchedNorvoFile final : public NorvoFile {
public:
    std::function<void()> afterWrite;
    std::function<void()> beforeFlush;

    std::unique_ptr<TextFile> newOutputFile() override {
        return std::make_unique<TextFile>(std::make_shared<WatchedFileReader>(afterWrite, beforeFlush));
    }
};
