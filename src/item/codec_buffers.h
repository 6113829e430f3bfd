#pragma once
// The buffers a codec keeps beside the bitmap it makes, in proportion to the
// picture, told from the header before a pixel is decoded.
#include <cstdint>

#include "item/image_decode_cost.h"
#include "item/image_header_reader.h"

// Bytes of those buffers for a picture of that format (a FREE_IMAGE_FORMAT)
// whose decoder makes a bitmap of `pixels`, in a file of `fileSize` bytes;
// UINT64_MAX when the header cannot be read far enough to tell.
uint64_t codecBufferBytes(int format, ImageDimensions dimensions, DecodedPixels pixels, const ImageBytesAt& bytesAt,
                          uint64_t fileSize);
