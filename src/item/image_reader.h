#pragma once
// An image file's bytes as FreeImage's codecs and the header reader ask for
// them: reads from a position that seeks move, as fread and fseek do, served
// from windows of the file read ahead, since a codec reads a few bytes a
// call (a chunk's length, then its type). A few windows are kept, the one
// used longest ago read anew: a codec may read several streams of one file
// in turn (a tiled JPEG XR reads its bands' packets 8 KiB at a time from two
// places, tile after tile), which one window would read again at each turn. The file's size is taken once: a
// codec that goes on asking past the end of a file cut short (a byte or two
// a pixel it claims) gets nothing at once, without a system call, so
// decoding takes time in proportion to the bytes the file holds.
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct FreeImageIO;

class ImageReader {
public:
    // The handle stays its owner's and must outlive the reader. Its size is
    // read here; a file whose size cannot be read is read as empty.
    explicit ImageReader(HANDLE file);
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    // Fills `bytes` from the position, which moves past what was read; fewer
    // bytes at the file's end (as it was when the reader was made) or when a
    // read fails.
    size_t read(std::span<uint8_t> bytes);
    // As fseek: from the start, the position or the end (SEEK_SET, SEEK_CUR,
    // SEEK_END). False, the position kept, for a place before the start.
    bool seek(int64_t offset, int origin);
    int64_t position() const { return position_; }
    // The file's size when the reader was made.
    int64_t size() const { return size_; }
    // All of `bytes` from that offset; false when the file ends first.
    bool readAt(uint64_t offset, std::span<uint8_t> bytes);

    // FreeImage's read, seek and tell procedures over a reader given as its
    // handle; writes write nothing.
    static FreeImageIO io();

private:
    // Bytes read from the file at the offset, past the window; fewer at its
    // end or when a read fails.
    size_t readFile(int64_t offset, std::span<uint8_t> bytes) const;

    // Bytes of the file from `start`, read when `lastUse` was the count of
    // reads.
    struct Window {
        int64_t start = 0;
        std::vector<uint8_t> bytes;
        uint64_t lastUse = 0;
    };
    static constexpr size_t kWindows = 4;

    // The window holding the position; null when none does.
    Window* windowAtPosition();

    HANDLE file_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    uint64_t reads_ = 0;
    std::array<Window, kWindows> windows_;
};
