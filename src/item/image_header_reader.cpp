#include "item/image_header_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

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

// FreeImage decodes a GIF into a palette bitmap of at most 8 bits a pixel.
constexpr uint32_t kGifBitsPerPixel = 8;

std::optional<HeaderPicture> gifPicture(const ImageBytesAt& bytesAt) {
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
            return HeaderPicture{{littleEndian16(&descriptor[4]), littleEndian16(&descriptor[6])}, kGifBitsPerPixel};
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

// DDS: "DDS " and the surface description, whose height comes before its
// width. The decoder makes 32 bits a pixel at most.
constexpr uint32_t kDdsBitsPerPixel = 32;

std::optional<HeaderPicture> ddsPicture(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, 20> header{};
    if (!readInto(bytesAt, 0, header))
        return std::nullopt;
    return HeaderPicture{{littleEndian32(&header[16]), littleEndian32(&header[12])}, kDdsBitsPerPixel};
}

// SGI: big-endian magic 474, storage, bytes per channel, dimensions, x, y and
// channel counts. The decoder shows 1 to 4 channels: grey in 8 bits, colour
// in 24 and any channels with alpha (grey too) in 32.
constexpr uint16_t kSgiMagic = 474;
constexpr uint16_t kSgiMaxChannels = 4;
constexpr uint32_t kSgiBitsForChannels[kSgiMaxChannels + 1] = {0, 8, 32, 24, 32};

std::optional<HeaderPicture> sgiPicture(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, 12> header{};
    if (!readInto(bytesAt, 0, header) || bigEndian16(&header[0]) != kSgiMagic)
        return std::nullopt;
    const uint16_t dimensionCount = bigEndian16(&header[4]);
    const uint16_t channels = dimensionCount < 3 ? 1 : bigEndian16(&header[10]);
    if (channels == 0 || channels > kSgiMaxChannels)
        return std::nullopt;
    return HeaderPicture{{bigEndian16(&header[6]), dimensionCount < 2 ? 1u : bigEndian16(&header[8])},
                         kSgiBitsForChannels[channels]};
}

// A Commodore 64 Koala picture has one size, of 16 colours.
constexpr HeaderPicture kKoalaPicture{{320, 200}, 4};

// WebP: "RIFF", its size, "WEBP", then the first chunk. An extended file's
// VP8X chunk gives the canvas (each side less one, in 24 bits) and whether
// it has alpha; a simple file's one bitstream gives its size itself: a lossy
// one (VP8) after its frame tag and start code, 14 bits a side; a lossless
// one (VP8L) after its signature byte, each side less one in 14 bits, then
// whether alpha is used. The decoder makes 24 bits a pixel, 32 with alpha.
constexpr uint32_t kRiffTag = 0x46464952;  // "RIFF"
constexpr uint32_t kWebpTag = 0x50424557;  // "WEBP"
constexpr uint32_t kVp8xTag = 0x58385056;  // "VP8X"
constexpr uint32_t kVp8Tag = 0x20385056;   // "VP8 "
constexpr uint32_t kVp8lTag = 0x4C385056;  // "VP8L"
constexpr uint64_t kRiffHeaderBytes = 8;
constexpr uint64_t kWebpChunkAt = 12;
constexpr uint64_t kWebpPayloadAt = kWebpChunkAt + 8;
constexpr uint8_t kVp8xAlpha = 0x10;
constexpr uint8_t kVp8lSignature = 0x2F;
constexpr uint32_t kWebpSideBits = 14;
constexpr uint32_t kWebpSideMask = (1U << kWebpSideBits) - 1;
constexpr uint32_t kWebpOpaqueBits = 24;
constexpr uint32_t kWebpAlphaBits = 32;
constexpr uint8_t kVp8StartCode[3] = {0x9D, 0x01, 0x2A};

std::optional<HeaderPicture> webpPicture(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, kWebpPayloadAt> header{};
    if (!readInto(bytesAt, 0, header) || littleEndian32(&header[0]) != kRiffTag ||
        littleEndian32(&header[8]) != kWebpTag)
        return std::nullopt;
    // As the decoder's container reader: the file ends where its RIFF chunk
    // does, its size padded to even. One that ends before holds no picture;
    // one that goes on past it neither, as the reader takes what follows
    // for a chunk and refuses the file.
    const uint64_t riffEnd = (uint64_t{littleEndian32(&header[4])} + 1) / 2 * 2 + kRiffHeaderBytes;
    std::array<uint8_t, 1> last{};
    if (!readInto(bytesAt, riffEnd - 1, last) || readInto(bytesAt, riffEnd, last))
        return std::nullopt;
    switch (littleEndian32(&header[kWebpChunkAt])) {
    case kVp8xTag: {
        std::array<uint8_t, 10> canvas{};
        if (!readInto(bytesAt, kWebpPayloadAt, canvas))
            return std::nullopt;
        return HeaderPicture{{littleEndian24(&canvas[4]) + 1, littleEndian24(&canvas[7]) + 1},
                             (canvas[0] & kVp8xAlpha) != 0 ? kWebpAlphaBits : kWebpOpaqueBits};
    }
    case kVp8Tag: {
        std::array<uint8_t, 10> frame{};
        if (!readInto(bytesAt, kWebpPayloadAt, frame) ||
            !std::equal(std::begin(kVp8StartCode), std::end(kVp8StartCode), &frame[3]))
            return std::nullopt;
        return HeaderPicture{{littleEndian16(&frame[6]) & kWebpSideMask, littleEndian16(&frame[8]) & kWebpSideMask},
                             kWebpOpaqueBits};
    }
    case kVp8lTag: {
        std::array<uint8_t, 5> stream{};
        if (!readInto(bytesAt, kWebpPayloadAt, stream) || stream[0] != kVp8lSignature)
            return std::nullopt;
        const uint32_t bits = littleEndian32(&stream[1]);
        const bool alpha = ((bits >> (2 * kWebpSideBits)) & 1) != 0;
        return HeaderPicture{{(bits & kWebpSideMask) + 1, ((bits >> kWebpSideBits) & kWebpSideMask) + 1},
                             alpha ? kWebpAlphaBits : kWebpOpaqueBits};
    }
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<HeaderPicture> readHeaderPicture(HeaderFormat format, const ImageBytesAt& bytesAt) {
    switch (format) {
    case HeaderFormat::Gif: return gifPicture(bytesAt);
    case HeaderFormat::Dds: return ddsPicture(bytesAt);
    case HeaderFormat::Sgi: return sgiPicture(bytesAt);
    case HeaderFormat::Koala: return kKoalaPicture;
    case HeaderFormat::Webp: return webpPicture(bytesAt);
    }
    return std::nullopt;
}
