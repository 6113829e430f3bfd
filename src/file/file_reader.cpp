/*
 * Takes or looks up the file's directory entry, opens the file, and then serves reads that each
 * start at the current position, so the order of calls decides which bytes come back.
 */
#include "file/file_reader.h"

#include <algorithm>
#include <stdexcept>

#include "file/file_system.h"
#include "util/str.h"

FileReader::FileReader(IFileSystem& fileSystem, const std::filesystem::path& path)
    : FileReader(fileSystem, path, nullptr) {}

FileReader::FileReader(IFileSystem& fileSystem, const std::filesystem::path& path, FFPtr entry)
    : pathText_(str::path_to_utf8(path)), entry_(std::move(entry)) {
    if (!entry_)
        entry_ = fileSystem.findEntry(path);
    if (!entry_)
        throw std::runtime_error("Failed to load file info: " + pathText_);
    if (!file_.openImpl(path, FileMode::Read))
        throw std::runtime_error("Failed to open file: " + pathText_);
    size_ = entry_->size32;
    file_.setLineIndex(-1);
}

int32_t FileReader::read(void* buffer, int32_t count) {
    const auto& reader = file_.reader();
    if (!reader || !reader->isOpen())
        throw std::runtime_error("Read error: " + pathText_);
    if (buffer == nullptr || count <= 0)
        return 0;
    const int64_t before = reader->tell();
    switch (reader->readAt(buffer, count, before)) {
    case 0: return count;
    // A short read: the result is how far the position moved, so going from 4096 to 5000 gives
    // 904, and no movement gives 0, the end.
    case 1: return static_cast<int32_t>(std::max<int64_t>(0, reader->tell() - before));
    default: throw std::runtime_error("Read error: " + pathText_);
    }
}
