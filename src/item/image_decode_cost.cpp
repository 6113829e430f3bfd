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

// FreeImage's scaling to the drawn size keeps, on each axis, a table of
// weights: for each drawn line those of the picture's lines it averages, 8
// bytes each, every line of the picture in one table at least and in three
// when the picture is scarcely shrunk, with a table entry and a block of
// its own for each drawn line; and between the axes a temporary picture as
// wide as the drawn one and as tall as the picture, whose rows take 4 bytes
// at least. No pane or page is drawn past 16,384 pixels a side.
constexpr uint64_t kScaleWeightBytes = 8;
constexpr uint64_t kScaleDrawnLineBytes = 48;
constexpr uint64_t kScaleRowBytes = 4;
constexpr uint64_t kLargestDrawnSide = 16384;

uint64_t scalingLineBytes(uint64_t pictureLines) {
    return saturatingAdd(saturatingMultiply(pictureLines, kScaleWeightBytes),
                         std::min(pictureLines, kLargestDrawnSide) * kScaleDrawnLineBytes);
}

// What scaling a picture to the drawn size takes by its lines and columns,
// whatever its depth.
uint64_t scalingBytes(ImageDimensions dimensions) {
    return saturatingAdd(saturatingAdd(scalingLineBytes(dimensions.width), scalingLineBytes(dimensions.height)),
                         uint64_t{dimensions.height} * kScaleRowBytes);
}

// As makeDrawableCopy goes: 24- and 32-bit colour is scaled as it is (the
// scaled copy is the size drawn, not counted here); so is a grey palette,
// through a copy of its own depth when white is zero; other standard bitmaps
// are widened to 32 bits first; 16-bit colour is narrowed to a 32-bit copy;
// floating-point colour is tone-mapped through a float copy into 24 bits;
// one-channel types are scaled to an 8-bit grey copy, which is scaled as it
// is. And what the scaling takes by the lines.
uint64_t drawnCopyBytes(ImageDimensions dimensions, DecodedPixels pixels) {
    uint64_t copies = 0;
    switch (pixels.imageType) {
    case FIT_BITMAP:
        if (pixels.greyPalette)
            copies = bitmapBytes(dimensions, pixels.bitsPerPixel);
        else if (pixels.bitsPerPixel != 24 && pixels.bitsPerPixel != kDrawnBitsPerPixel)
            copies = bitmapBytes(dimensions, kDrawnBitsPerPixel);
        break;
    case FIT_RGB16:
    case FIT_RGBA16: copies = bitmapBytes(dimensions, kDrawnBitsPerPixel); break;
    case FIT_RGBF:
    case FIT_RGBAF:
        copies = saturatingAdd(bitmapBytes(dimensions, kToneMappedFloatBitsPerPixel),
                               bitmapBytes(dimensions, kToneMappedBitsPerPixel));
        break;
    default: copies = bitmapBytes(dimensions, kStandardGreyBitsPerPixel); break;
    }
    return saturatingAdd(copies, scalingBytes(dimensions));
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
