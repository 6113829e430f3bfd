#pragma once
// The bytes of an executable file, read only where they lie wholly inside
// it: an offset or a count that a header claims never sends a read past the
// file's end, whatever its value.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "file/file_file_reader.h"

class ExecutableBytes {
public:
    // A file that cannot be opened holds nothing.
    explicit ExecutableBytes(const std::filesystem::path& path);

    bool isOpen() const { return reader_.isOpen(); }
    uint64_t size() const { return static_cast<uint64_t>(reader_.size()); }

    // Whether [offset, offset + count) lies in the file; no sum can wrap.
    bool holds(uint64_t offset, uint64_t count) const { return offset <= size() && count <= size() - offset; }

    bool read(uint64_t offset, void* into, uint64_t count);

    template <class T>
    std::optional<T> read(uint64_t offset) {
        T value{};
        if (!read(offset, &value, sizeof(value)))
            return std::nullopt;
        return value;
    }

private:
    FileFileReader reader_;
};
