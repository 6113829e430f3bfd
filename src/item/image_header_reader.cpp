#include "item/image_header_reader.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

uint16_t littleEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t littleEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

uint16_t bigEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint32_t bigEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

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

// IFF: "FORM", its size, "ILBM" or "PBM ", then chunks. The decoder walks
// them while its count of the form's bytes left (32 bits, which may wrap) is
// not 0, allocates a bitmap at every bitmap header and decodes the body. Its
// positions are 32-bit sums, and past the file's end it goes on with what its
// last read left: only a walk that reaches the body within those bounds
// tells what it allocates.
constexpr uint64_t kIffFormHeader = 12;
constexpr uint32_t kIffChunkHeader = 8;
constexpr uint64_t kIffLastPosition = INT32_MAX;
constexpr std::array<uint8_t, 4> kIffBitmapHeader = {'B', 'M', 'H', 'D'};
constexpr std::array<uint8_t, 4> kIffBody = {'B', 'O', 'D', 'Y'};

std::optional<ImageDimensions> iffDimensions(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, kIffFormHeader> form{};
    if (!readInto(bytesAt, 0, form))
        return std::nullopt;
    uint32_t left = bigEndian32(&form[4]) - 4;
    uint64_t at = kIffFormHeader;
    std::optional<ImageDimensions> largest;
    std::array<uint8_t, kIffChunkHeader> chunk{};
    // Each step moves on by a chunk header at least: the walk ends at the
    // file's end.
    for (;;) {
        if (left == 0 || !readInto(bytesAt, at, chunk))
            return std::nullopt;
        if (std::memcmp(chunk.data(), kIffBody.data(), kIffBody.size()) == 0)
            return largest;
        if (std::memcmp(chunk.data(), kIffBitmapHeader.data(), kIffBitmapHeader.size()) == 0) {
            std::array<uint8_t, 4> widthHeight{};
            if (!readInto(bytesAt, at + kIffChunkHeader, widthHeight))
                return std::nullopt;
            const ImageDimensions found{bigEndian16(&widthHeight[0]), bigEndian16(&widthHeight[2])};
            if (!largest || found.pixels() > largest->pixels())
                largest = found;
        }
        // An odd chunk is followed by a pad byte its size leaves out.
        const uint32_t size = bigEndian32(&chunk[4]);
        const uint64_t padded = uint64_t{size} + (size & 1);
        at += kIffChunkHeader + padded;
        if (at > kIffLastPosition)
            return std::nullopt;
        left -= static_cast<uint32_t>(padded) + kIffChunkHeader;
    }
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
    case HeaderFormat::Iff: return iffDimensions(bytesAt);
    case HeaderFormat::Sgi: return sgiDimensions(bytesAt);
    case HeaderFormat::Koala: return kKoalaDimensions;
    }
    return std::nullopt;
}
