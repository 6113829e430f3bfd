/*
 * Feeds FreeImage's callbacks from an ImageReader passed as their opaque handle, answering small
 * reads out of 64 KiB windows of the file. A seek only moves the position; the file is read once a
 * read finds no window over that position. The file reads give explicit offsets, so the one
 * position is shared by the codecs and the header reader, and a new pass has to seek to its start
 * first.
 */
#include "item/image_reader.h"

#include <FreeImage.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Read ahead at once: most chunks and headers lie within it; a read of as
// much or more goes straight to the caller's buffer.
constexpr size_t kReadAheadBytes = size_t{64} * 1024;
// One ReadFile moves at most this much; a codec may ask for more at once.
constexpr size_t kMaxFileReadBytes = size_t{1} << 30;

ImageReader& readerOf(fi_handle handle) {
    return *static_cast<ImageReader*>(handle);
}

// Counts whole items as fread does: 10 bytes read for items of 4 return 2, though the position has
// moved past all 10. The zero test also keeps the division below from dividing by zero.
unsigned DLL_CALLCONV readProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    if (size == 0 || count == 0)
        return 0;
    const size_t read = readerOf(handle).read(std::span(static_cast<uint8_t*>(buffer), size_t{size} * count));
    return static_cast<unsigned>(read / size);
}

unsigned DLL_CALLCONV writeProc(void*, unsigned, unsigned, fi_handle) {
    return 0;
}

int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin) {
    return readerOf(handle).seek(offset, origin) ? 0 : -1;
}

// As ftell: -1 for a position a long cannot hold.
long DLL_CALLCONV tellProc(fi_handle handle) {
    const int64_t position = readerOf(handle).position();
    return position <= LONG_MAX ? static_cast<long>(position) : -1;
}

}  // namespace

ImageReader::ImageReader(HANDLE file) : file_(file) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file_, &size))
        size_ = size.QuadPart;
    // Made here, so that a read from inside a codec, under a decode's
    // allowance, allocates nothing.
    for (Window& window : windows_)
        window.bytes.reserve(kReadAheadBytes);
}

// A window that holds no bytes spans nothing, so fresh windows and ones emptied by a failed read
// do not match.
ImageReader::Window* ImageReader::windowAtPosition() {
    for (Window& window : windows_)
        if (position_ >= window.start && position_ < window.start + static_cast<int64_t>(window.bytes.size()))
            return &window;
    return nullptr;
}

size_t ImageReader::read(std::span<uint8_t> bytes) {
    if (position_ >= size_)
        return 0;
    // Cutting the request to the file's end first keeps the loop from asking the system for bytes
    // beyond it.
    bytes = bytes.first(std::min(bytes.size(), static_cast<size_t>(size_ - position_)));
    size_t done = 0;
    ++reads_;
    while (done < bytes.size()) {
        // A window may cover only the front of a request: 100 bytes wanted at 65500 take 36 from a
        // window over 0 to 65535, and the next turn reads the other 64 through a window starting
        // at 65536.
        if (Window* window = windowAtPosition()) {
            window->lastUse = reads_;
            const int64_t windowEnd = window->start + static_cast<int64_t>(window->bytes.size());
            const size_t count = std::min(bytes.size() - done, static_cast<size_t>(windowEnd - position_));
            std::memcpy(bytes.data() + done, window->bytes.data() + (position_ - window->start), count);
            done += count;
            position_ += static_cast<int64_t>(count);
            continue;
        }
        // Ends the loop even when short, because readFile has already gone on until the end or a
        // failure.
        if (bytes.size() - done >= kReadAheadBytes) {
            const size_t count = readFile(position_, bytes.subspan(done));
            done += count;
            position_ += static_cast<int64_t>(count);
            break;
        }
        // The window used longest ago is read anew here.
        Window& oldest = *std::min_element(windows_.begin(), windows_.end(),
                                           [](const Window& a, const Window& b) { return a.lastUse < b.lastUse; });
        // Stays within the capacity reserved in the constructor; the second resize cuts the window
        // to what arrived.
        oldest.bytes.resize(kReadAheadBytes);
        oldest.bytes.resize(readFile(position_, oldest.bytes));
        oldest.start = position_;
        oldest.lastUse = reads_;
        if (oldest.bytes.empty())
            break;
    }
    return done;
}

bool ImageReader::seek(int64_t offset, int origin) {
    int64_t base = 0;
    switch (origin) {
    case SEEK_SET: break;
    case SEEK_CUR: base = position_; break;
    case SEEK_END: base = size_; break;
    default: return false;
    }
    // Only the start is a limit: as with fseek, a position past the end is accepted, and read then
    // gives nothing.
    if (offset < 0 && base + offset < 0)
        return false;
    position_ = base + offset;
    return true;
}

// Leaves the shared position behind the bytes read, so a codec must be rewound after it.
bool ImageReader::readAt(uint64_t offset, std::span<uint8_t> bytes) {
    return offset <= INT64_MAX && seek(static_cast<int64_t>(offset), SEEK_SET) && read(bytes) == bytes.size();
}

size_t ImageReader::readFile(int64_t offset, std::span<uint8_t> bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED at{};
        const auto from = static_cast<uint64_t>(offset) + done;
        // The offset goes in two halves: 5 GiB is 1 in the high part and 0x40000000 in the low.
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD got = 0;
        const auto piece = static_cast<DWORD>(std::min(bytes.size() - done, kMaxFileReadBytes));
        if (!ReadFile(file_, bytes.data() + done, piece, &got, &at) || got == 0)
            break;
        done += got;
    }
    return done;
}

FreeImageIO ImageReader::io() {
    FreeImageIO io{};
    io.read_proc = readProc;
    io.write_proc = writeProc;
    io.seek_proc = seekProc;
    io.tell_proc = tellProc;
    return io;
}
