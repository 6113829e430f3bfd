#pragma once
// Pictures of a kind FreeImage's codec recognises but has no reading for,
// told from the header so that the user is told why in words: FreeImage's
// TARGA decoder returns no picture and no reason for a 16-bit grey and alpha
// TGA (as GIMP writes them), its DDS decoder none for a DX10 header or any
// compression but DXT1, DXT3 and DXT5, and its TIFF decoder refuses the
// header of a tiled picture with separate planes. Such a file is compared by
// its bytes, its first row saying why.
#include <optional>
#include <string>

#include "item/image_dimensions.h"
#include "item/image_header_reader.h"

struct UnreadablePicture {
    ImageDimensions dimensions;
    // "FreeImage reads no 16-bit grey and alpha TGA".
    std::string reason;
};

// The kind of picture a file FreeImage recognises as `format` (a
// FREE_IMAGE_FORMAT) holds, when its codec has no reading for it;
// `headerLoaded` says whether the codec loaded its header (a TIFF's codec
// refuses some kinds there). None for every kind the codec reads, a damaged
// file of such a kind among them.
std::optional<UnreadablePicture> unreadablePicture(int format, const ImageBytesAt& bytesAt, bool headerLoaded);

// What such a picture shows in place of the picture: "Image of 64 x 64
// pixels, not decoded (FreeImage reads no 16-bit grey and alpha TGA):
// compared by its bytes".
std::string unreadableImageText(const UnreadablePicture& picture);
