#include "item/unreadable_image.h"

#include <windows.h>

#include <FreeImage.h>
#include <fmt/format.h>

#include <array>
#include <cstdint>

#include "item/header_byte_order.h"
#include "item/tiff_directory.h"
#include "item/tiff_tags.h"

namespace {

// TARGA: the image type and pixel depth of its 18-byte header. FreeImage
// reads colour-mapped and grey pictures of 8 bits a pixel and true colour
// of 16, 24 and 32, plain or run-length coded; a grey picture of 16 bits is
// grey and alpha.
constexpr size_t kTgaHeaderBytes = 18;
constexpr size_t kTgaImageTypeAt = 2;
constexpr size_t kTgaWidthAt = 12;
constexpr size_t kTgaHeightAt = 14;
constexpr size_t kTgaDepthAt = 16;
constexpr uint8_t kTgaColourMapped = 1;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaGrey = 3;
// Run-length coded types are the plain ones plus 8.
constexpr uint8_t kTgaRunLengthCoded = 8;
constexpr uint8_t kTgaIndexDepth = 8;
constexpr uint8_t kTgaGreyAndAlphaDepth = 16;

// DDS: "DDS ", then the surface description (height at 12, width at 16)
// and its pixel format's flags and four-character code. FreeImage reads
// RGB pixels and DXT1, DXT3 and DXT5 blocks, nothing else.
constexpr size_t kDdsHeaderBytes = 92;
constexpr size_t kDdsHeightAt = 12;
constexpr size_t kDdsWidthAt = 16;
constexpr size_t kDdsPixelFlagsAt = 80;
constexpr size_t kDdsFourCcAt = 84;
constexpr uint32_t kDdsAlphaOnly = 0x2;
constexpr uint32_t kDdsFourCc = 0x4;
constexpr uint32_t kDdsRgb = 0x40;
constexpr uint32_t kDdsYuv = 0x200;
constexpr uint32_t kDdsLuminance = 0x20000;

constexpr uint32_t fourCc(const char (&code)[5]) {
    return uint32_t{static_cast<uint8_t>(code[0])} | uint32_t{static_cast<uint8_t>(code[1])} << 8 |
           uint32_t{static_cast<uint8_t>(code[2])} << 16 | uint32_t{static_cast<uint8_t>(code[3])} << 24;
}
constexpr uint32_t kDx10 = fourCc("DX10");
constexpr std::array<uint32_t, 3> kDdsReadCodes = {fourCc("DXT1"), fourCc("DXT3"), fourCc("DXT5")};

// TIFF: FreeImage refuses, with the header, separate planes of LogLuv and
// of the tiled pictures it reads tile by tile: those not read through
// libtiff's RGBA reader (YCbCr and Lab), nor as half floats, nor as 8-bit
// grey or palette with alpha.
constexpr uint64_t kMinIsWhite = 0;
constexpr uint64_t kMinIsBlack = 1;
constexpr uint64_t kRgb = 2;
constexpr uint64_t kPalette = 3;
constexpr uint64_t kYCbCr = 6;
constexpr uint64_t kCieLab = 8;
constexpr uint64_t kIccLab = 9;
constexpr uint64_t kItuLab = 10;
constexpr uint64_t kLogLuv = 32845;
constexpr uint64_t kFloatSamples = 3;
constexpr uint64_t kHalfFloatBits = 16;
constexpr uint64_t kRgbSamples = 3;
constexpr uint64_t kByteSamples = 8;

std::optional<UnreadablePicture> unreadableTga(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, kTgaHeaderBytes> header{};
    if (!bytesAt(0, header))
        return std::nullopt;
    const auto type = static_cast<uint8_t>(header[kTgaImageTypeAt] & ~kTgaRunLengthCoded);
    const uint8_t depth = header[kTgaDepthAt];
    const char* kind = nullptr;
    if ((type == kTgaColourMapped || type == kTgaGrey) && depth != kTgaIndexDepth)
        kind = type == kTgaColourMapped ? "colour-mapped" : depth == kTgaGreyAndAlphaDepth ? "grey and alpha" : "grey";
    else if (type == kTgaTrueColour && depth == kTgaIndexDepth)
        kind = "true-colour";
    if (kind == nullptr)
        return std::nullopt;
    return UnreadablePicture{{littleEndian16(&header[kTgaWidthAt]), littleEndian16(&header[kTgaHeightAt])},
                             fmt::format("FreeImage reads no {}-bit {} TGA", depth, kind)};
}

// A four-character code as its characters when they are letters and
// digits, else as the number Direct3D gives such formats.
std::string ddsPixelFormatName(uint32_t code) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(code >> (8 * i));
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' '))
            return std::to_string(code);
        name.push_back(static_cast<char>(c));
    }
    return name;
}

std::optional<UnreadablePicture> unreadableDds(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, kDdsHeaderBytes> header{};
    if (!bytesAt(0, header))
        return std::nullopt;
    const uint32_t flags = littleEndian32(&header[kDdsPixelFlagsAt]);
    const uint32_t code = littleEndian32(&header[kDdsFourCcAt]);
    if ((flags & kDdsRgb) != 0)
        return std::nullopt;
    std::string reason;
    if ((flags & kDdsFourCc) != 0) {
        for (const uint32_t read : kDdsReadCodes)
            if (code == read)
                return std::nullopt;
        reason = code == kDx10 ? "FreeImage reads no DDS with a DX10 header"
                               : "FreeImage reads no DDS of the pixel format " + ddsPixelFormatName(code);
    } else if ((flags & kDdsLuminance) != 0) {
        reason = "FreeImage reads no grey (luminance) DDS";
    } else if ((flags & kDdsYuv) != 0) {
        reason = "FreeImage reads no YUV DDS";
    } else if ((flags & kDdsAlphaOnly) != 0) {
        reason = "FreeImage reads no alpha-only DDS";
    } else {
        reason = "FreeImage reads no DDS but of RGB pixels or DXT1, DXT3 and DXT5 blocks";
    }
    return UnreadablePicture{{littleEndian32(&header[kDdsWidthAt]), littleEndian32(&header[kDdsHeightAt])},
                             std::move(reason)};
}

std::optional<UnreadablePicture> unreadableTiff(const ImageBytesAt& bytesAt) {
    const std::optional<TiffDirectory> directory = TiffDirectory::read(bytesAt);
    if (!directory || directory->first(kTiffPlanarConfigTag).value_or(1) != kTiffSeparatePlanes)
        return std::nullopt;
    const uint64_t photometric = directory->first(kTiffPhotometricTag).value_or(kMinIsWhite);
    const uint64_t samples = directory->first(kTiffSamplesPerPixelTag).value_or(1);
    const uint64_t bits = directory->first(kTiffBitsPerSampleTag).value_or(1);
    const ImageDimensions dimensions{static_cast<uint32_t>(directory->first(kTiffImageWidthTag).value_or(0)),
                                     static_cast<uint32_t>(directory->first(kTiffImageLengthTag).value_or(0))};
    if (photometric == kLogLuv)
        return UnreadablePicture{dimensions, "FreeImage reads no LogLuv TIFF with separate planes"};
    if (!directory->has(kTiffTileWidthTag))
        return std::nullopt;
    const bool readAsRgba =
        photometric == kYCbCr || photometric == kCieLab || photometric == kIccLab || photometric == kItuLab;
    const bool halfFloats = photometric == kRgb && samples == kRgbSamples && bits == kHalfFloatBits &&
                            directory->first(kTiffSampleFormatTag).value_or(1) == kFloatSamples;
    const bool eightBitWithAlpha =
        (photometric == kMinIsWhite || photometric == kMinIsBlack || photometric == kPalette) && samples > 1 &&
        bits == kByteSamples;
    if (readAsRgba || halfFloats || eightBitWithAlpha)
        return std::nullopt;
    return UnreadablePicture{dimensions, "FreeImage reads no tiled TIFF with separate planes"};
}

}  // namespace

std::optional<UnreadablePicture> unreadablePicture(int format, const ImageBytesAt& bytesAt, bool headerLoaded) {
    switch (format) {
    case FIF_TARGA: return unreadableTga(bytesAt);
    case FIF_DDS: return unreadableDds(bytesAt);
    // What its codec reads, it loads the header of.
    case FIF_TIFF: return headerLoaded ? std::nullopt : unreadableTiff(bytesAt);
    default: return std::nullopt;
    }
}

std::string unreadableImageText(const UnreadablePicture& picture) {
    return fmt::format("Image of {} x {} pixels, not decoded ({}): compared by its bytes", picture.dimensions.width,
                       picture.dimensions.height, picture.reason);
}
