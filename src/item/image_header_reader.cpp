#include "item/image_header_reader.h"

#include <array>
#include <cstdint>

#include "item/header_byte_order.h"

namespace {

template <size_t N>
bool readInto(const ImageBytesAt& bytesAt, uint64_t offset, std::array<uint8_t, N>& bytes) {
    return bytesAt(offset, std::span<uint8_t>(bytes));
}

// GIF: the screen descriptor, its colour table, then blocks up to the first
// image descriptor: extensions (a label and sub-blocks of a length byte each)
// are stepped over as the decoder's own scan steps over them.
constexpr uint64_t kGifScreenEnd = 13;
constexpr uint8_t kGifHasColourTable = 0x80;
constexpr uint8_t kGifColourTableSize = 0x07;
constexpr uint8_t kGifImageDescriptor = 0x2C;
constexpr uint8_t kGifExtension = 0x21;

std::optional<ImageDimensions> gifDimensions(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, kGifScreenEnd> screen{};
    if (!readInto(bytesAt, 0, screen))
        return std::nullopt;
    const uint8_t packed = screen[10];
    uint64_t at = kGifScreenEnd;
    if ((packed & kGifHasColourTable) != 0)
        at += 3 * (uint64_t{2} << (packed & kGifColourTableSize));
    std::array<uint8_t, 1> one{};
    for (;;) {
        if (!readInto(bytesAt, at++, one))
            return std::nullopt;
        if (one[0] == kGifImageDescriptor) {
            std::array<uint8_t, 9> descriptor{};
            if (!readInto(bytesAt, at, descriptor))
                return std::nullopt;
            return ImageDimensions{littleEndian16(&descriptor[4]), littleEndian16(&descriptor[6])};
        }
        if (one[0] != kGifExtension)
            return std::nullopt;  // the trailer, or no block at all
        // The extension's label, then its sub-blocks.
        ++at;
        // Each step reads a byte further into the file: the walk ends at its end.
        for (;;) {
            if (!readInto(bytesAt, at++, one))
                return std::nullopt;
            if (one[0] == 0)
                break;
            at += one[0];
        }
    }
}

// DDS: "DDS " and the surface description, whose height comes before its width.
std::optional<ImageDimensions> ddsDimensions(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, 20> header{};
    if (!readInto(bytesAt, 0, header))
        return std::nullopt;
    return ImageDimensions{littleEndian32(&header[16]), littleEndian32(&header[12])};
}

// SGI: big-endian magic 474, storage, bytes per channel, dimensions, x, y and
// channel counts. The decoder shows 1 to 4 channels.
constexpr uint16_t kSgiMagic = 474;
constexpr uint16_t kSgiMaxChannels = 4;

std::optional<ImageDimensions> sgiDimensions(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, 12> header{};
    if (!readInto(bytesAt, 0, header) || bigEndian16(&header[0]) != kSgiMagic)
        return std::nullopt;
    const uint16_t dimensionCount = bigEndian16(&header[4]);
    const uint16_t channels = dimensionCount < 3 ? 1 : bigEndian16(&header[10]);
    if (channels == 0 || channels > kSgiMaxChannels)
        return std::nullopt;
    return ImageDimensions{bigEndian16(&header[6]), dimensionCount < 2 ? 1u : bigEndian16(&header[8])};
}

// A Commodore 64 Koala picture has one size.
constexpr ImageDimensions kKoalaDimensions{320, 200};

}  // namespace

std::optional<ImageDimensions> readHeaderDimensions(HeaderFormat format, const ImageBytesAt& bytesAt) {
    switch (format) {
    case HeaderFormat::Gif: return gifDimensions(bytesAt);
    case HeaderFormat::Dds: return ddsDimensions(bytesAt);
    case HeaderFormat::Sgi: return sgiDimensions(bytesAt);
    case HeaderFormat::Koala: return kKoalaDimensions;
    }
    return std::nullopt;
}
