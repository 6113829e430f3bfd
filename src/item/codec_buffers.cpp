#include "item/codec_buffers.h"

#include <windows.h>

#include <FreeImage.h>

#include <algorithm>
#include <array>

#include "item/header_byte_order.h"
#include "item/jpeg_frame.h"
#include "item/tiff_codec_state.h"
#include "item/tiff_strips.h"

namespace {

// What a JPEG that cannot be walked here may keep: four full-size
// components (CMYK), gathered whole.
constexpr JpegFrame kJpegWorstFrame{4 * kJpegFullSizeComponent, true};

uint64_t jpegCoefficientBytes(ImageDimensions dimensions, const ImageBytesAt& bytesAt) {
    return bufferedCoefficientBytes(readJpegFrame(bytesAt).value_or(kJpegWorstFrame), dimensions.width,
                                    dimensions.height);
}

// OpenJPEG decodes every component into 32-bit samples before FreeImage
// copies them into its bitmap, and a JP2 palette into one component a
// palette column.
constexpr uint64_t kJpeg2000SampleBytes = 4;
constexpr uint32_t kJp2BoxHeader = 8;
constexpr uint32_t kJp2HeaderBox = 0x6A703268;   // "jp2h"
constexpr uint32_t kJp2PaletteBox = 0x70636C72;  // "pclr"
// Boxes looked at before the palette is given up for missing.
constexpr int kJp2MaxBoxes = 64;

// The palette's columns (NPC of the "pclr" box in the "jp2h" box); 0 with
// none. Boxes of a 64-bit length are taken as running to the end.
uint64_t jp2PaletteColumns(const ImageBytesAt& bytesAt) {
    uint64_t at = 0;
    uint64_t end = UINT64_MAX;
    for (int box = 0; box < kJp2MaxBoxes && at < end; ++box) {
        std::array<uint8_t, kJp2BoxHeader> header{};
        if (!bytesAt(at, header))
            return 0;
        const uint32_t length = bigEndian32(header.data());
        const uint32_t type = bigEndian32(&header[4]);
        if (type == kJp2HeaderBox) {
            // Into the header box: its boxes follow its own header.
            end = length >= kJp2BoxHeader ? at + length : UINT64_MAX;
            at += kJp2BoxHeader;
            continue;
        }
        if (type == kJp2PaletteBox) {
            std::array<uint8_t, 3> palette{};
            return bytesAt(at + kJp2BoxHeader, palette) ? palette[2] : 0;
        }
        if (length < kJp2BoxHeader)
            return 0;
        at += length;
    }
    return 0;
}

// TIFF: a decoded strip or tile beside the bitmap; pictures of YCbCr, Lab or
// old JPEG go through a 32-bit raster of their own, and CMYK ones through a
// second bitmap without the black: as much again as the bitmap, or 4 bytes a
// pixel. And libtiff's buffer of the largest compressed strip or tile (see
// tiff_strips.h), and what its decoder of the compression keeps beside it
// (tiff_codec_state.h).
constexpr uint64_t kTiffRasterBytes = 4;
// PSD: CMYK and multichannel pictures lose their fourth channel into a
// second bitmap; compressed ones keep a 4-byte and a 2-byte line size for
// each row of each channel.
constexpr uint16_t kPsdModeCmyk = 4;
constexpr uint16_t kPsdModeMultichannel = 7;
constexpr uint64_t kPsdLineSizeBytes = 6;
constexpr uint64_t kPsdChannelsAt = 12;
constexpr uint64_t kPsdModeAt = 24;
// WebP: the whole file read into memory and the copy the container reader
// makes of its chunks, libwebp's own copy of the picture, and 32 bits a
// pixel of a lossless one. An animation's reader keeps a few structures for
// each frame, whose chunks may take some 40 bytes of the file: 5 bytes of
// them for each byte of it.
constexpr uint64_t kWebpFileCopies = 2;
constexpr uint64_t kWebpLosslessBytes = 4;
constexpr uint64_t kWebpFrameStructuresPerByte = 5;
constexpr uint64_t kWebpExtendedChunkAt = 12;
constexpr uint32_t kWebpExtendedTag = 0x58385056;  // "VP8X"
constexpr uint8_t kWebpAnimationFlag = 0x02;

// The extended header's animation flag.
bool webpIsAnimated(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, 9> chunk{};
    return bytesAt(kWebpExtendedChunkAt, chunk) && littleEndian32(chunk.data()) == kWebpExtendedTag &&
           (chunk[8] & kWebpAnimationFlag) != 0;
}
// DDS: 32-bit pixels without alpha are narrowed into a second, 24-bit bitmap.
constexpr uint32_t kDdsNarrowedBits = 24;
// GIF: the decoder's line buffer grows with the picture, a byte a pixel at
// most; its string table of every LZW code takes 4 MiB, whatever the size.
constexpr uint64_t kGifBufferBytes = 1;
constexpr uint64_t kGifFixedBytes = uint64_t{4} << 20;
// SGI: a compressed picture's two tables of 4-byte row offsets and lengths,
// each a row of each channel, taken as four channels.
constexpr uint64_t kSgiRowTableBytes = uint64_t{2} * 4 * 4;
// LibRaw: the raw data and its working image of four 16-bit channels, held
// while the 48-bit bitmap is filled. Measured by bench/image_peak.sh at 24
// megapixels, a decode peaks at 16.06 bytes a pixel with the bitmap for a
// Bayer DNG or an ARRI file (2 of raw data, 8 of working image, 6 of
// bitmap) and at 22.07 for a linear DNG, whose raw data holds four channels
// too; pixels twice as tall as wide stretch the working image and the
// bitmap to twice the rows: 30.06 a pixel of the header's, 24 beside its
// bitmap. And the interpolation's tiles, 26 bytes for each of 512 x 512
// pixels, whatever the picture's size.
constexpr uint64_t kRawBufferBytes = 24;
constexpr uint64_t kRawFixedBytes = uint64_t{8} << 20;
// JPEG XR: a conversion buffer of up to 128 bits a pixel.
constexpr uint64_t kJxrConversionBytes = 16;
// PNG: a pointer a row.
constexpr uint64_t kPngRowPointerBytes = 8;
// BMP: a 4-bit picture may be RLE, decoded through a byte a pixel.
constexpr uint32_t kBmpRleBits = 4;

uint64_t psdBuffers(ImageDimensions dimensions, DecodedPixels pixels, const ImageBytesAt& bytesAt) {
    std::array<uint8_t, 2> channels{};
    std::array<uint8_t, 2> mode{};
    if (!bytesAt(kPsdChannelsAt, channels) || !bytesAt(kPsdModeAt, mode))
        return UINT64_MAX;
    const uint64_t channelCount = bigEndian16(channels.data());
    const uint16_t colourMode = bigEndian16(mode.data());
    uint64_t bytes = saturatingMultiply(dimensions.height, channelCount * kPsdLineSizeBytes);
    if (colourMode == kPsdModeCmyk || colourMode == kPsdModeMultichannel)
        bytes = saturatingAdd(bytes, bitmapBytes(dimensions, pixels.bitsPerPixel));
    return bytes;
}

uint64_t jpeg2000Components(DecodedPixels pixels) {
    switch (pixels.imageType) {
    case FIT_UINT16: return 1;
    case FIT_RGB16: return 3;
    case FIT_RGBA16: return 4;
    default: return (pixels.bitsPerPixel + 7) / 8;
    }
}

}  // namespace

uint64_t codecBufferBytes(int format, ImageDimensions dimensions, DecodedPixels pixels, const ImageBytesAt& bytesAt,
                          uint64_t fileSize) {
    const uint64_t pixelCount = dimensions.pixels();
    switch (format) {
    case FIF_JPEG: return jpegCoefficientBytes(dimensions, bytesAt);
    case FIF_J2K: return saturatingMultiply(pixelCount, kJpeg2000SampleBytes * jpeg2000Components(pixels));
    case FIF_JP2:
        return saturatingMultiply(pixelCount,
                                  kJpeg2000SampleBytes * (jpeg2000Components(pixels) + jp2PaletteColumns(bytesAt)));
    case FIF_TIFF: {
        // Counts it cannot read, libtiff takes from the file's size.
        const uint64_t largestChunk = largestTiffChunkBytes(bytesAt).value_or(fileSize);
        return saturatingAdd(
            saturatingAdd(std::max(bitmapBytes(dimensions, pixels.bitsPerPixel),
                                   saturatingMultiply(pixelCount, kTiffRasterBytes)),
                          tiffChunkBufferBytes(largestChunk, fileSize)),
            tiffCodecStateBytes(bytesAt, std::min(largestChunk, fileSize)));
    }
    case FIF_PSD: return psdBuffers(dimensions, pixels, bytesAt);
    case FIF_WEBP: {
        const uint64_t fileCopies = kWebpFileCopies + (webpIsAnimated(bytesAt) ? kWebpFrameStructuresPerByte : 0);
        return saturatingAdd(saturatingMultiply(fileSize, fileCopies),
                             saturatingAdd(bitmapBytes(dimensions, pixels.bitsPerPixel),
                                           saturatingMultiply(pixelCount, kWebpLosslessBytes)));
    }
    case FIF_DDS: return bitmapBytes(dimensions, kDdsNarrowedBits);
    case FIF_GIF: return saturatingAdd(saturatingMultiply(pixelCount, kGifBufferBytes), kGifFixedBytes);
    case FIF_SGI: return saturatingMultiply(dimensions.height, kSgiRowTableBytes);
    case FIF_RAW: return saturatingAdd(saturatingMultiply(pixelCount, kRawBufferBytes), kRawFixedBytes);
    case FIF_JXR: return saturatingMultiply(pixelCount, kJxrConversionBytes);
    case FIF_PNG: return saturatingMultiply(dimensions.height, kPngRowPointerBytes);
    case FIF_BMP: return pixels.bitsPerPixel == kBmpRleBits ? pixelCount : 0;
    default: return 0;
    }
}
