#pragma once
// What libtiff keeps of a TIFF's compressed data while it decodes: one strip
// or tile at a time, read whole into a buffer that grows to the largest of
// them. A photograph stored as one compressed strip keeps all of its
// compressed bytes there beside the decoded strip and the bitmap.
#include <cstdint>
#include <optional>

#include "item/image_header_reader.h"

// The largest byte count of a strip or tile that the first directory (the
// picture decoded) gives, classic TIFF or BigTIFF; none when the directory
// cannot be read, or gives no counts (libtiff then takes them from the
// file's size).
std::optional<uint64_t> largestTiffChunkBytes(const ImageBytesAt& bytesAt);

// What libtiff's buffer grows to for a strip or tile claimed at
// `claimedBytes` in a file of `fileSize` bytes: the claim (in whole
// kilobytes), or, where the file ends first, the step its reading had
// reached (it reads 1 MiB, then 10 more, then 100 more, then the rest).
uint64_t tiffChunkBufferBytes(uint64_t claimedBytes, uint64_t fileSize);
