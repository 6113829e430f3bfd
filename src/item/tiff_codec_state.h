#pragma once
// What libtiff's decoder of a TIFF's compression keeps beside the strip or
// tile it decodes into, told from the first directory and the streams of
// its strips or tiles, the largest any of them asks: LZMA's dictionary,
// ZSTD's window, a lossless WebP strip's ARGB picture and WebP's copy of the
// compressed strip, PixarLog's strip of samples at its own depth (as wide as
// the picture, tiles or not) and LogLuv's, and the coefficients of a
// progressive JPEG strip. The other compressions keep their state and a
// line or two, which the decoder's fixed share holds.
#include <cstdint>

#include "item/image_header_reader.h"

// Strips or tiles whose streams are read to tell what their decoder asks;
// past them, the most the codec can ask stands for the rest. A picture of
// 65,536 rows in strips of a row each, as libtiff writes wide pictures, is
// read whole. Each costs a read or two of its stream's start.
inline constexpr uint64_t kMaxInspectedTiffChunks = uint64_t{1} << 16;

// Bytes of those buffers; `largestChunkBytes` is the largest compressed
// strip or tile. 0 when the directory cannot be read (the decoder then
// fails before it makes them).
uint64_t tiffCodecStateBytes(const ImageBytesAt& bytesAt, uint64_t largestChunkBytes);
