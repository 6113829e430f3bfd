#pragma once
// An output stream over an open file handle, for writers that take a
// std::ostream: the bytes go through a buffer of its own and reach the file
// whole (write_all), and the first failed write puts the stream in its bad
// state with the system's reason kept.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <vector>

class HandleStreamBuffer final : public std::streambuf {
public:
    HandleStreamBuffer(HANDLE file, size_t bufferBytes);
    HandleStreamBuffer(const HandleStreamBuffer&) = delete;
    HandleStreamBuffer& operator=(const HandleStreamBuffer&) = delete;

    // ERROR_SUCCESS, or the Windows error of the first write that failed.
    uint32_t error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;

private:
    bool flushBuffer();

    HANDLE file_;
    std::vector<char> buffer_;
    uint32_t error_ = ERROR_SUCCESS;
};

class HandleOutputStream final : public std::ostream {
public:
    HandleOutputStream(HANDLE file, size_t bufferBytes) : std::ostream(nullptr), buffer_(file, bufferBytes) {
        rdbuf(&buffer_);
    }
    uint32_t error() const { return buffer_.error(); }

private:
    HandleStreamBuffer buffer_;
};
