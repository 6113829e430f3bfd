#pragma once
// A file on disk as the file classes see it: a shared reader plus the path,
// the error text of the last open, the current line, range copies and the
// content hash. Reader exceptions end here as false plus the error text (and
// the system's code, when the reader gave one).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "file/base_file_reader.h"
#include "file/item_path.h"

class BaseFile {
public:
    BaseFile();
    explicit BaseFile(std::shared_ptr<IBaseFileReader> reader);
    virtual ~BaseFile();
    BaseFile(const BaseFile&) = delete;
    BaseFile& operator=(const BaseFile&) = delete;

    virtual bool seekTo(int64_t offset, int32_t line);
    virtual bool rewind();
    virtual bool open(const std::filesystem::path& path);
    // Called after every successful open; false closes the file again.
    virtual bool resetBuffer(FileMode mode);

    bool openImpl(const std::filesystem::path& path, FileMode mode);
    // Makes the file `path` new and opens it for writing, as a maker of a
    // numbered name does: 0, or the Windows error (a name taken gives
    // ERROR_FILE_EXISTS; a failure that carried no code ERROR_OPEN_FAILED),
    // with the error text set.
    uint32_t openNew(const std::filesystem::path& path);
    // Puts what was written on the disk; false without an open reader or
    // when the system refuses.
    bool flush();
    std::string_view errorText() const { return errorText_; }
    // The code of the last open's failure as the reader threw it; empty when
    // the open did not fail or its failure carried no code.
    const std::error_code& errorCode() const { return errorCode_; }

    // Which end of a copy failed: reading this file, or writing the target.
    enum class CopyEnd : uint8_t { None, Source, Target };

    // Copies `length` bytes from `offset` of this file to the current position
    // of the target. On failure `failedEnd`, when given, says which end.
    bool copyRange(BaseFile& target, int64_t offset, int64_t length, CopyEnd* failedEnd = nullptr);

    // Opens the path for reading and hashes the whole file with XXH3-64. The
    // cancel flag is read before each block; the counter gets every byte hashed.
    // The hash counts only when size and last-write time read on the handle
    // before and after agree and the bytes hashed number that size: a file
    // written meanwhile fails with an error text saying so. contentStamp then
    // gives the size and time the hash belongs to.
    bool computeContentHash(const std::filesystem::path& path, const std::atomic<bool>* cancel = nullptr,
                            std::atomic<uint64_t>* byteCounter = nullptr);

    const std::shared_ptr<IBaseFileReader>& reader() const { return reader_; }
    const ItemPath& path() const { return path_; }
    int32_t lineIndex() const { return lineIndex_; }
    void setLineIndex(int32_t line) { lineIndex_ = line; }
    uint64_t contentHash() const { return contentHash_; }
    bool contentHashValid() const { return contentHashValid_; }
    const FileStamp& contentStamp() const { return contentStamp_; }

protected:
    int32_t lineIndex_ = 0;
    std::shared_ptr<IBaseFileReader> reader_;
    std::string errorText_;
    std::error_code errorCode_;
    ItemPath path_;
    uint64_t contentHash_ = 0;
    bool contentHashValid_ = false;
    FileStamp contentStamp_;
};
