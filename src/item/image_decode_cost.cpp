#include "item/image_decode_cost.h"

#include <windows.h>

#include <FreeImage.h>
#include <fmt/format.h>

#include <algorithm>

namespace {

constexpr uint32_t kDrawnBitsPerPixel = 32;
constexpr uint32_t kStandardGreyBitsPerPixel = 8;
// A tone-mapped picture is first copied to 32-bit floats a channel, then to
// 24-bit colour.
constexpr uint32_t kToneMappedFloatBitsPerPixel = 96;
constexpr uint32_t kToneMappedBitsPerPixel = 24;
constexpr uint32_t kBytesPerMegabyte = 1024 * 1024;

// As makeDrawableCopy goes: 24- and 32-bit colour is scaled as it is (the
// scaled copy is the size drawn, not counted here); other standard bitmaps
// are widened to 32 bits first; 16-bit colour is narrowed to a 32-bit copy;
// floating-point colour is tone-mapped through a float copy into 24 bits;
// one-channel types are scaled to 8-bit grey, then widened to 32 bits.
uint64_t drawnCopyBytes(ImageDimensions dimensions, DecodedPixels pixels) {
    switch (pixels.imageType) {
    case FIT_BITMAP:
        if (pixels.bitsPerPixel == 24 || pixels.bitsPerPixel == kDrawnBitsPerPixel)
            return 0;
        return bitmapBytes(dimensions, kDrawnBitsPerPixel);
    case FIT_RGB16:
    case FIT_RGBA16: return bitmapBytes(dimensions, kDrawnBitsPerPixel);
    case FIT_RGBF:
    case FIT_RGBAF:
        return saturatingAdd(bitmapBytes(dimensions, kToneMappedFloatBitsPerPixel),
                             bitmapBytes(dimensions, kToneMappedBitsPerPixel));
    default:
        return saturatingAdd(bitmapBytes(dimensions, kStandardGreyBitsPerPixel),
                             bitmapBytes(dimensions, kDrawnBitsPerPixel));
    }
}

}  // namespace

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t saturatingMultiply(uint64_t a, uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

uint64_t bitmapBytes(ImageDimensions dimensions, uint32_t bitsPerPixel) {
    // A width of 32 bits times at most 128 bits a pixel fits.
    const uint64_t rowBytes = (uint64_t{dimensions.width} * bitsPerPixel + 31) / 32 * 4;
    return saturatingMultiply(rowBytes, dimensions.height);
}

ImageHeader imageHeader(ImageDimensions dimensions, DecodedPixels pixels, uint64_t codecBufferBytes) {
    ImageHeader header;
    header.dimensions = dimensions;
    header.keptBytes = bitmapBytes(dimensions, pixels.bitsPerPixel);
    header.decoderBytes = saturatingAdd(saturatingAdd(header.keptBytes, codecBufferBytes), kDecoderFixedBytes);
    header.drawnBytes = drawnCopyBytes(dimensions, pixels);
    return header;
}

uint64_t megabytesOf(uint64_t bytes) {
    return bytes / kBytesPerMegabyte + (bytes % kBytesPerMegabyte != 0 ? 1 : 0);
}

std::string undecodedImageText(const ImageHeader& header) {
    return fmt::format(
        "Image of {} x {} pixels, not decoded (decoding it takes {} MB, more than the {} MB allowed): compared by its "
        "bytes",
        header.dimensions.width, header.dimensions.height, megabytesOf(header.decodeBytes()),
        megabytesOf(kMaxImageDecodeBytes));
}

std::string overAllowanceText(const ImageHeader& header) {
    return fmt::format(
        "Image of {} x {} pixels, not decoded (decoding it took more than the {} MB its header accounts for): "
        "compared by its bytes",
        header.dimensions.width, header.dimensions.height, megabytesOf(header.decoderBytes));
}

std::string overAllowancePairText(const ImageHeader& header, const ImageHeader& refused, bool refusedOnTheLeft) {
    return fmt::format(
        "Image of {} x {} pixels, not decoded (decoding the {} picture took more than the {} MB its header "
        "accounts for): compared by its bytes",
        header.dimensions.width, header.dimensions.height, refusedOnTheLeft ? "left" : "right",
        megabytesOf(refused.decoderBytes));
}

std::string undecodedPairText(const ImageHeader& header, const ImageHeader& other) {
    return fmt::format(
        "Image of {} x {} pixels, not decoded (decoding it and the other picture takes {} MB, more than the {} MB "
        "allowed): compared by its bytes",
        header.dimensions.width, header.dimensions.height,
        megabytesOf(pairDecodeBytes(header, other)), megabytesOf(kMaxImageDecodeBytes));
}

uint64_t ImageHeader::passingBytes() const {
    return std::max(decoderBytes - std::min(keptBytes, decoderBytes), drawnBytes);
}

uint64_t ImageHeader::decodeBytes() const {
    return saturatingAdd(keptBytes, passingBytes());
}

uint64_t pairDecodeBytes(const ImageHeader& left, const ImageHeader& right) {
    return saturatingAdd(saturatingAdd(left.keptBytes, right.keptBytes),
                         std::max(left.passingBytes(), right.passingBytes()));
}
