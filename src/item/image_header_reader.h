#pragma once
// The pixel size in the header of a picture whose FreeImage codec cannot load
// a header alone, read where its decoder reads it: the size the decoder will
// allocate, known before a pixel is decoded.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "item/image_dimensions.h"

enum class HeaderFormat {
    Gif,    // the first image descriptor, the picture FreeImage decodes
    Dds,    // the surface's width and height
    Sgi,    // width, and height unless the image is one row
    Koala,  // always 320 x 200
};

// Fills all of `bytes` from that offset of the file; false when the file ends
// first or cannot be read.
using ImageBytesAt = std::function<bool(uint64_t offset, std::span<uint8_t> bytes)>;

// None when the header ends early or holds no picture, or when (SGI) it has
// more channels than the decoder shows, whose row index the decoder would
// allocate first.
std::optional<ImageDimensions> readHeaderDimensions(HeaderFormat format, const ImageBytesAt& bytesAt);
