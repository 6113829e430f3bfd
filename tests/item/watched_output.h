#pragma once
// A text file whose save tells each write of its numbered file and the
// moment before that file is flushed, so that a test can look at the disk
// there (or stop the save there); its writes or its flush can fail with a
// Windows error, as a full disk or a lost share makes them, and its volume
// can fill up as a nearly full one does under Wine.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "file/file_file_reader.h"
#include "file/text_file.h"
#include "item/norvo_file.h"

// Windows errors that a reader's calls fail with instead of doing their work;
// 0 lets them work.
struct ReaderRefusals {
    uint32_t write = 0;
    uint32_t flush = 0;
    // The bytes the volume still takes, when set: the system's write that
    // reaches the end takes what fits and reports success, as Wine's does,
    // and every one after it fails as on a full disk.
    std::optional<uint64_t> freeBytes;
};

// The system's writes on a volume with `freeBytes` left.
inline FileWriteCall nearlyFullVolume(uint64_t freeBytes) {
    auto left = std::make_shared<uint64_t>(freeBytes);
    return [left](HANDLE file, const void* data, DWORD size, DWORD& taken) {
        taken = 0;
        if (*left == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        if (!system_write(file, data, static_cast<DWORD>(std::min<uint64_t>(size, *left)), taken))
            return false;
        *left -= taken;
        return true;
    };
}

// The real file reader, telling after each write and before the flush.
class WatchedFileReader final : public IBaseFileReader {
public:
    WatchedFileReader(std::function<void()> afterWrite, std::function<void()> beforeFlush, ReaderRefusals refusals = {})
        : real_(readHandleStamp,
                refusals.freeBytes ? nearlyFullVolume(*refusals.freeBytes) : FileWriteCall(system_write)),
          afterWrite_(std::move(afterWrite)),
          beforeFlush_(std::move(beforeFlush)),
          refusals_(refusals) {}

    void open(const std::filesystem::path& path, FileMode mode) override { real_.open(path, mode); }
    bool close() override { return real_.close(); }
    int32_t readAt(void* buffer, int64_t count, int64_t offset) override {
        return real_.readAt(buffer, count, offset);
    }
    bool writeAt(const void* buffer, int64_t count, int64_t offset) override {
        if (refusals_.write != 0) {
            SetLastError(refusals_.write);
            return false;
        }
        const bool written = real_.writeAt(buffer, count, offset);
        if (afterWrite_)
            afterWrite_();
        return written;
    }
    bool flush() override {
        if (beforeFlush_)
            beforeFlush_();
        if (refusals_.flush != 0) {
            SetLastError(refusals_.flush);
            return false;
        }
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
        return std::make_shared<WatchedFileReader>(afterWrite_, beforeFlush_, refusals_);
    }

private:
    FileFileReader real_;
    std::function<void()> afterWrite_;
    std::function<void()> beforeFlush_;
    ReaderRefusals refusals_;
};

// A text file whose numbered file is written through a WatchedFileReader.
class WatchedNorvoFile final : public NorvoFile {
public:
    std::function<void()> afterWrite;
    std::function<void()> beforeFlush;
    ReaderRefusals refusals;

    std::unique_ptr<TextFile> newOutputFile() override {
        return std::make_unique<TextFile>(std::make_shared<WatchedFileReader>(afterWrite, beforeFlush, refusals));
    }
};
