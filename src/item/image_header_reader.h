#pragma once
// The pixel size and depth in the header of a picture whose FreeImage codec
// cannot load a header alone (or, WebP, reads the whole file to do so), read
// where its decoder reads it: what the decoder will allocate, known before a
// pixel is decoded.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "item/image_dimensions.h"

enum class HeaderFormat {
    Gif,    // the first image descriptor, the picture FreeImage decodes
    Dds,    // the surface's width and height
    Sgi,    // width, and height unless the image is one row; the channels
    Koala,  // always 320 x 200
    Webp,   // the canvas, or the size of the one picture's bitstream
};

// Fills all of `bytes` from that offset of the file; false when the file ends
// first or cannot be read.
using ImageBytesAt = std::function<bool(uint64_t offset, std::span<uint8_t> bytes)>;

// The picture a header gives: its size and the depth of the bitmap the
// decoder makes of it.
struct HeaderPicture {
    ImageDimensions dimensions;
    uint32_t bitsPerPixel = 0;
};

// None when the header ends early or holds no picture, or when (SGI) it has
// more channels than the decoder shows, whose row index the decoder would
// allocate first.
std::optional<HeaderPicture> readHeaderPicture(HeaderFormat format, const ImageBytesAt& bytesAt);
