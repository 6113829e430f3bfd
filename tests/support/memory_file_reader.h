#pragma once
// A text file's bytes held in memory, read from the start as the text decoder
// reads a file: for the tests of the decoder and of what reads through it.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "file/file_reader.h"

namespace testing_support {

class MemoryFileReader final : public IFileReader {
public:
    explicit MemoryFileReader(std::string bytes, std::string path = "memory")
        : bytes_(std::move(bytes)), path_(std::move(path)) {}
    int32_t read(void* buffer, int32_t count) override {
        const size_t n = std::min(static_cast<size_t>(count), bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<int32_t>(n);
    }
    std::string path() const override { return path_; }
    std::string dateTimeText() const override { return "DATE"; }
    int32_t size() const override { return static_cast<int32_t>(bytes_.size()); }

private:
    std::string bytes_;
    std::string path_;
    size_t at_ = 0;
};

}  // namespace testing_support
