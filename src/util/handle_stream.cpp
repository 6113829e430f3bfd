/*
 * Collects stream output in a buffer and writes it to the handle when the buffer is full or the
 * stream is flushed. Callers must flush at the end for the last bytes to arrive.
 */
#include "util/handle_stream.h"

#include <algorithm>
#include <cstring>

#include "util/write_all.h"

HandleStreamBuffer::HandleStreamBuffer(HANDLE file, size_t bufferBytes)
    : file_(file), buffer_(std::max<size_t>(bufferBytes, 1)) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// The first error sticks: later calls discard the pending bytes and fail without touching the
// file.
bool HandleStreamBuffer::flushBuffer() {
    const size_t pending = static_cast<size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (error_ != ERROR_SUCCESS)
        return false;
    if (pending != 0)
        error_ = write_all(file_, buffer_.data(), pending);
    return error_ == ERROR_SUCCESS;
}

HandleStreamBuffer::int_type HandleStreamBuffer::overflow(int_type c) {
    if (!flushBuffer())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int HandleStreamBuffer::sync() {
    return flushBuffer() ? 0 : -1;
}

// With an empty buffer of 4 bytes, 10 bytes go in as 4, 4 and 2, and the last 2 stay buffered.
std::streamsize HandleStreamBuffer::xsputn(const char* bytes, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        if (pptr() == epptr() && !flushBuffer())
            return done;
        const std::streamsize room = epptr() - pptr();
        const std::streamsize part = std::min(room, count - done);
        std::memcpy(pptr(), bytes + done, static_cast<size_t>(part));
        pbump(static_cast<int>(part));
        done += part;
    }
    return done;
}
