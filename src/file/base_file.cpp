/*
 * Keeps path, line, error and content hash around a shared reader. Every open runs through
 * openImpl, where exceptions from the reader are turned into a text and, if there is one, a code.
 * Copying and hashing follow the reader's own position and compare it before and after a read to
 * learn how many bytes came. A file once opened stays open, after hashing too, and another open is
 * refused until the reader is closed.
 */
#include "file/base_file.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <vector>

#include "file/file_file_reader.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/windows_error.h"
#include "util/xxh3.h"

namespace {
constexpr int64_t kCopyBlock = 16384;
constexpr int64_t kHashBlock = 32768;
constexpr const char* kNoStampText = "size and time of the open file not to be had";
constexpr const char* kReadFailedText = "read failed";
constexpr const char* kChangedWhileReadText = "the file changed while it was read";
}  // namespace

BaseFile::BaseFile() : reader_(std::make_shared<FileFileReader>()) {}

BaseFile::BaseFile(std::shared_ptr<IBaseFileReader> reader) : reader_(std::move(reader)) {}

BaseFile::~BaseFile() {
    // The reader is shared, yet it is closed here: anyone else still holding it finds it closed.
    // It may also be null, as the constructor takes any pointer.
    if (reader_)
        reader_->close();
}

uint32_t BaseFile::openNew(const std::filesystem::path& path) {
    if (openImpl(path, FileMode::WriteNew))
        return ERROR_SUCCESS;
    // An exception without a system code, or a resetBuffer that refuses, leaves errorCode_ empty;
    // ERROR_OPEN_FAILED then stands in, so a failure is not reported as 0.
    return errorCode_ ? windows_code(errorCode_, ERROR_OPEN_FAILED) : ERROR_OPEN_FAILED;
}

bool BaseFile::openImpl(const std::filesystem::path& path, FileMode mode) {
    if (!reader_) {
        errorText_ = "missing file i/o";
        return false;
    }
    // Refused before anything is reset, so the file already open keeps its line and path.
    if (reader_->isOpen()) {
        errorText_ = "already open";
        return false;
    }
    lineIndex_ = 0;
    errorText_.clear();
    errorCode_.clear();
    try {
        reader_->open(path, mode);
    } catch (const std::exception& e) {
        errorText_ = e.what();
        if (const auto* failure = dynamic_cast<const std::system_error*>(&e))
            errorCode_ = failure->code();
        logging::error("error on open file '{}': {}", str::path_to_utf8(path), errorText_);
        return false;
    } catch (...) {
        errorText_ = "unknown exception";
        logging::error("error on open file '{}': unknown exception", str::path_to_utf8(path));
        return false;
    }
    // Set before resetBuffer, so that an override can already use the path.
    path_.assign(path);
    if (!resetBuffer(mode)) {
        reader_->close();
        return false;
    }
    return true;
}

bool BaseFile::flush() {
    return reader_ && reader_->flush();
}

bool BaseFile::open(const std::filesystem::path& path) {
    return openImpl(path, FileMode::Read);
}

bool BaseFile::resetBuffer(FileMode) {
    return true;
}

bool BaseFile::seekTo(int64_t offset, int32_t line) {
    if (offset < 0 || !reader_ || !reader_->isOpen() || !reader_->seek(offset))
        return false;
    // The line is taken on the caller's word and stored only once the seek has worked.
    lineIndex_ = line;
    return true;
}

bool BaseFile::rewind() {
    // Unlike in seekTo, the line goes back to 0 even when the seek then fails.
    lineIndex_ = 0;
    if (!reader_ || !reader_->isOpen())
        return false;
    return reader_->seek(0);
}

bool BaseFile::copyRange(BaseFile& target, int64_t offset, int64_t length, CopyEnd* failedEnd) {
    const auto fail = [failedEnd](CopyEnd end) {
        if (failedEnd != nullptr)
            *failedEnd = end;
        return false;
    };
    // Succeeds without touching either end, so neither file needs to be open.
    if (length == 0)
        return true;
    if (length < 0 || !seekTo(offset, 0))
        return fail(CopyEnd::Source);
    std::vector<char> buffer(static_cast<size_t>(std::min(length, kCopyBlock)), 0);
    int64_t remaining = length;
    while (remaining > 0) {
        if (!reader_->isOpen())
            return fail(CopyEnd::Source);
        const int64_t ask = std::min(remaining, static_cast<int64_t>(buffer.size()));
        const int64_t before = reader_->tell();
        const int32_t result = reader_->readAt(buffer.data(), ask, before);
        if (result == -1)
            return fail(CopyEnd::Source);
        // A result of 1 says only that fewer bytes came, so the count is taken from how far the
        // position moved.
        const int64_t taken = result == 0 ? ask : std::max<int64_t>(0, reader_->tell() - before);
        // The source ended too early. Asked for 40000 bytes of a 20000-byte file, the loop copies
        // 16384, then 3616, then gets nothing and fails here; what was written stays in the
        // target.
        if (taken == 0)
            return fail(CopyEnd::Source);
        if (!target.reader_ || !target.reader_->isOpen())
            return fail(CopyEnd::Target);
        if (!target.reader_->writeAt(buffer.data(), taken, target.reader_->tell()))
            return fail(CopyEnd::Target);
        remaining -= taken;
    }
    return true;
}

bool BaseFile::computeContentHash(const std::filesystem::path& path, const std::atomic<bool>* cancel,
                                  std::atomic<uint64_t>* byteCounter) {
    // Cleared first, so that a failed run does not leave an earlier file's hash marked valid.
    contentHashValid_ = false;
    contentStamp_ = {};
    if (!openImpl(path, FileMode::Read))
        return false;
    const std::optional<FileStamp> opened = reader_->stamp();
    if (!opened) {
        errorText_ = kNoStampText;
        return false;
    }
    xxh3::Stream64 stream;
    std::vector<char> buffer(kHashBlock, 0);
    uint64_t hashed = 0;
    for (;;) {
        // A cancel returns false without setting an error text, unlike the failures below.
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return false;
        const int64_t before = reader_->tell();
        const int32_t result = reader_->readAt(buffer.data(), kHashBlock, before);
        if (result == -1) {
            errorText_ = kReadFailedText;
            return false;
        }
        const int64_t taken = reader_->tell() - before;
        if (taken > 0) {
            stream.update(buffer.data(), static_cast<size_t>(taken));
            hashed += static_cast<uint64_t>(taken);
            if (byteCounter != nullptr)
                byteCounter->fetch_add(static_cast<uint64_t>(taken), std::memory_order_relaxed);
        }
        // Tested after the update, since the last partial block arrives together with this result.
        // A 65536-byte file gives two full blocks, then an empty read that ends the loop.
        if (result == 1)
            break;
    }
    const std::optional<FileStamp> after = reader_->stamp();
    if (!after) {
        errorText_ = kNoStampText;
        return false;
    }
    // The byte count is a check of its own: reading that stopped short of the size fails even when
    // both stamps agree.
    if (*after != *opened || hashed != opened->size) {
        errorText_ = kChangedWhileReadText;
        return false;
    }
    contentHash_ = stream.digest();
    contentHashValid_ = true;
    contentStamp_ = *opened;
    return true;
}
