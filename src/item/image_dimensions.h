#pragma once
// The pixel size a picture's header gives, and the largest picture decoded.
#include <cstdint>
#include <string>

struct ImageDimensions {
    uint32_t width = 0;
    uint32_t height = 0;

    uint64_t pixels() const { return uint64_t{width} * height; }
    bool operator==(const ImageDimensions&) const = default;
};

// Pixels of the largest picture decoded. A header is only a claim: 12 KB of
// BMP may say 64 x 100,000,000, which decodes into 19 GB, and a 2.6 MB PNG of
// 30,000 x 30,000 into 2.6 GB. 16,384 x 16,384 (268 megapixels: 1 GiB at 32
// bits a pixel, 1.5 GiB at 48) is the largest texture many graphics programs
// make, and lies above the 151 megapixels of the largest camera backs, above
// most stitched panoramas and page-long screenshots. A picture past it is
// compared by its bytes.
inline constexpr uint64_t kMaxDecodedImagePixels = uint64_t{16384} * 16384;

inline bool isDecodable(ImageDimensions dimensions) {
    return dimensions.pixels() <= kMaxDecodedImagePixels;
}

// What a picture past the bound shows in place of the picture:
// "Image of 64 x 100000000 pixels, not decoded (more than 268435456 pixels):
// compared by its bytes".
std::string undecodedImageText(ImageDimensions dimensions);
