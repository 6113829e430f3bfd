#pragma once
// What libtiff's decoder of a TIFF's compression keeps beside the strip or
// tile it decodes into, told from the first directory and the first strip's
// stream: LZMA's dictionary, ZSTD's window, a lossless WebP strip's ARGB
// picture and WebP's copy of the compressed strip, PixarLog's and LogLuv's
// strip of samples at their own depth, and the coefficients of a
// progressive JPEG strip. The other compressions keep their state and a
// line or two, which the decoder's fixed share holds.
#include <cstdint>

#include "item/image_header_reader.h"

// Bytes of those buffers; `largestChunkBytes` is the largest compressed
// strip or tile. 0 when the directory cannot be read (the decoder then
// fails before it makes them).
uint64_t tiffCodecStateBytes(const ImageBytesAt& bytesAt, uint64_t largestChunkBytes);
