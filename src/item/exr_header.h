#pragma once
// An OpenEXR file's header read here rather than by its codec: the codec
// allocates what each attribute claims (a preview picture, an opaque block)
// before reading it, and a table and buffers by the rows the data window
// claims as soon as it opens the file, even to read the header alone.
#include <cstdint>
#include <optional>

#include "item/image_decode_cost.h"
#include "item/image_header_reader.h"

// The picture of the first part: its data window's size, the bitmap
// FreeImage makes of its channels and the codec's tables and buffers. None
// when the header breaks, an attribute claims more bytes than the file holds
// past it, or the data window or channel list is missing or empty.
std::optional<ImageHeader> readExrHeader(const ImageBytesAt& bytesAt, uint64_t fileSize);
