#pragma once
// A picture's bytes held in memory, read as the header readers read a file.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "item/image_header_reader.h"

// The bytes stay the caller's and must outlive the reader.
inline ImageBytesAt headerBytesInMemory(const std::vector<uint8_t>& file) {
    return [&file](uint64_t offset, std::span<uint8_t> bytes) {
        if (offset > file.size() || file.size() - offset < bytes.size())
            return false;
        std::memcpy(bytes.data(), file.data() + offset, bytes.size());
        return true;
    };
}
