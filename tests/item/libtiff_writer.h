#pragma once
// Small TIFF pictures of every compression the program's libtiff has,
// written by libtiff itself, or, for the compressions it only decodes
// (NeXT, ThunderScan, CCITT RLE and RLE/W, old-style JPEG) and a
// progressive JPEG strip, their strips written here and stored as they are.
#include <cstdint>
#include <string>

struct LibTiffLayout {
    uint32_t width = 128;
    uint32_t height = 128;
    // A COMPRESSION_ value.
    uint16_t compression = 1;
    // Rows a strip, 0 for one strip; or tiles of this side when `tiled`.
    uint32_t rowsPerStrip = 0;
    bool tiled = false;
    uint32_t tileSide = 64;
    // JPEG: YCbCr samples rather than RGB. WebP: lossless.
    bool variant = false;
    // JPEG: one strip holding a progressive JPEG, stored as it is.
    bool progressive = false;
};

// The picture's bytes; empty when libtiff refused it.
std::string libTiffBytes(const LibTiffLayout& layout);
