#include "item/exr_header.h"

#include <windows.h>

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "item/header_byte_order.h"

namespace {

constexpr std::array<uint8_t, 4> kExrMagic = {0x76, 0x2F, 0x31, 0x01};
// The version field's flags: a deep file holds no picture FreeImage reads;
// a file of several parts has a header a part.
constexpr uint32_t kExrDeepFlag = 0x800;
constexpr uint32_t kExrMultipartFlag = 0x1000;
constexpr uint64_t kExrHeaderStart = 8;
// Attribute and type names, with their end: 255 characters at most.
constexpr size_t kExrMaxName = 256;
// Channel types: unsigned int, half, float.
constexpr uint32_t kExrHalf = 1;
// The codec reads into FreeImage's float bitmap itself, through these
// buffers: measured by bench/image_peak.sh, an 8000 x 6000 half-float RGB
// file decodes at a peak of 12.01 bytes a pixel, 12 of them the bitmap, and
// at 12.54 in 256 x 256 tiles.
// The codec's tables: three 8-byte entries a row of the data window.
constexpr uint64_t kExrTableBytesPerRow = 24;
// Compressed and uncompressed copies of a line or tile buffer.
constexpr uint64_t kExrBufferCopies = 2;
// Tile offset tables for every level of a mipmap or ripmap: at most twice
// the tiles of the full level.
constexpr uint64_t kExrTileLevelFactor = 2;
constexpr uint64_t kExrTileOffsetBytes = 8;
// Read through the scan-line interface, as FreeImage reads, a tiled picture
// is decoded a row of tiles at a time into a cache of its own: the data
// window's width by a tile's height, a float (or a half) for each channel
// read, R, G, B and A or Y. An 8000-pixel row of 256-pixel tiles of red,
// green and blue takes 24 MB.
constexpr uint64_t kExrTileRowSampleBytes = 4;
constexpr uint64_t kExrMostChannelsRead = 4;
// DWA compression sizes its coefficient and channel buffers by the data
// window's width, for a tile as for a block of lines: some two bytes a
// pixel of the block for a channel it transforms (R, G, B, Y, RY, BY),
// twice its bytes for alpha, which it run-length encodes, and its bytes for
// any other. An 8000-pixel row of 256-pixel tiles of red, green and blue
// takes 12 MB more than in other compressions.
constexpr uint8_t kExrDwaa = 8;
constexpr uint8_t kExrDwab = 9;
constexpr uint64_t kExrDwaTransformedBytes = 2;
constexpr uint64_t kExrDwaRunLengthCopies = 2;

// A picture of luminance and chroma (Y, RY, BY) is read through OpenEXR's
// colour interface: from a second reader of the file beside the first, with
// line or tile buffers of its own, into lines of 8-byte colour, FreeImage's
// 16 at a time and the interface's 33, each the width and the chroma
// filter's 27 pixels long.
constexpr uint64_t kExrColourPixelBytes = 8;
constexpr uint64_t kExrColourLines = 16 + 33;
constexpr uint64_t kExrChromaFilterPixels = 27;
constexpr uint64_t kExrColourReaders = 2;

// Rows a line buffer holds for each compression (NONE, RLE, ZIPS, ZIP, PIZ,
// PXR24, B44, B44A, DWAA, DWAB); an unknown one as the most.
uint64_t linesPerBuffer(uint8_t compression) {
    constexpr std::array<uint64_t, 10> kLines = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return compression < kLines.size() ? kLines[compression] : kLines.back();
}

struct Channel {
    std::string name;
    uint32_t bytes = 0;
};

uint64_t dwaBytesPerPixel(const std::vector<Channel>& channels) {
    static const std::array<const char*, 6> kTransformed = {"R", "G", "B", "Y", "RY", "BY"};
    uint64_t bytes = 0;
    for (const Channel& channel : channels) {
        const size_t dot = channel.name.rfind('.');
        const std::string suffix = dot == std::string::npos ? channel.name : channel.name.substr(dot + 1);
        if (suffix == "A")
            bytes += channel.bytes * kExrDwaRunLengthCopies;
        else if (std::find(kTransformed.begin(), kTransformed.end(), suffix) != kTransformed.end())
            bytes += kExrDwaTransformedBytes;
        else
            bytes += channel.bytes;
    }
    return bytes;
}

// Reads a name ending in a zero byte; none past kExrMaxName or the file.
std::optional<std::string> readName(const ImageBytesAt& bytesAt, uint64_t& at) {
    std::string name;
    std::array<uint8_t, 1> one{};
    while (name.size() < kExrMaxName) {
        if (!bytesAt(at++, one))
            return std::nullopt;
        if (one[0] == 0)
            return name;
        name += static_cast<char>(one[0]);
    }
    return std::nullopt;
}

std::optional<std::vector<Channel>> readChannels(const ImageBytesAt& bytesAt, uint64_t at, uint64_t end) {
    std::vector<Channel> channels;
    while (at < end) {
        const std::optional<std::string> name = readName(bytesAt, at);
        if (!name)
            return std::nullopt;
        if (name->empty())
            return channels;
        // Type, linearity and three reserved bytes, x and y sampling.
        std::array<uint8_t, 16> fields{};
        if (!bytesAt(at, fields))
            return std::nullopt;
        at += fields.size();
        channels.push_back({*name, littleEndian32(fields.data()) == kExrHalf ? 2u : 4u});
    }
    return std::nullopt;
}

struct FirstPart {
    std::optional<std::array<int32_t, 4>> dataWindow;
    std::optional<std::vector<Channel>> channels;
    uint8_t compression = 0;
    std::optional<std::array<uint32_t, 2>> tileSize;
};

}  // namespace

std::optional<ImageHeader> readExrHeader(const ImageBytesAt& bytesAt, uint64_t fileSize) {
    std::array<uint8_t, kExrHeaderStart> start{};
    if (!bytesAt(0, start) || !std::equal(kExrMagic.begin(), kExrMagic.end(), start.begin()))
        return std::nullopt;
    const uint32_t version = littleEndian32(&start[4]);
    if ((version & kExrDeepFlag) != 0)
        return std::nullopt;
    const bool multipart = (version & kExrMultipartFlag) != 0;

    FirstPart part;
    uint64_t at = kExrHeaderStart;
    // Every attribute is checked against the file, the later parts' too: the
    // codec reads them all. Each step moves on by a name at least.
    for (bool first = true;;) {
        const std::optional<std::string> name = readName(bytesAt, at);
        if (!name)
            return std::nullopt;
        if (name->empty()) {
            // The end of a header; a file of several parts ends with an
            // empty header.
            if (!multipart)
                break;
            std::array<uint8_t, 1> next{};
            if (!bytesAt(at, next))
                return std::nullopt;
            if (next[0] == 0)
                break;
            first = false;
            continue;
        }
        const std::optional<std::string> type = readName(bytesAt, at);
        std::array<uint8_t, 4> sizeField{};
        if (!type || !bytesAt(at, sizeField))
            return std::nullopt;
        at += sizeField.size();
        const auto size = static_cast<int32_t>(littleEndian32(sizeField.data()));
        if (size < 0 || static_cast<uint64_t>(size) > fileSize - std::min(fileSize, at))
            return std::nullopt;
        if (first) {
            if (*name == "dataWindow" && *type == "box2i" && size == 16) {
                std::array<uint8_t, 16> box{};
                if (!bytesAt(at, box))
                    return std::nullopt;
                part.dataWindow = std::array<int32_t, 4>{};
                for (size_t i = 0; i < 4; ++i)
                    (*part.dataWindow)[i] = static_cast<int32_t>(littleEndian32(&box[4 * i]));
            } else if (*name == "channels" && *type == "chlist") {
                part.channels = readChannels(bytesAt, at, at + size);
                if (!part.channels)
                    return std::nullopt;
            } else if (*name == "compression" && *type == "compression" && size == 1) {
                std::array<uint8_t, 1> compression{};
                if (!bytesAt(at, compression))
                    return std::nullopt;
                part.compression = compression[0];
            } else if (*name == "tiles" && *type == "tiledesc" && size == 9) {
                std::array<uint8_t, 8> tile{};
                if (!bytesAt(at, tile))
                    return std::nullopt;
                part.tileSize = std::array<uint32_t, 2>{littleEndian32(&tile[0]), littleEndian32(&tile[4])};
            }
        }
        at += static_cast<uint64_t>(size);
    }
    if (!part.dataWindow || !part.channels || part.channels->empty())
        return std::nullopt;
    const auto& window = *part.dataWindow;
    const int64_t width = int64_t{window[2]} - window[0] + 1;
    const int64_t height = int64_t{window[3]} - window[1] + 1;
    if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX)
        return std::nullopt;
    const ImageDimensions dimensions{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};

    // FreeImage makes one float a pixel of a single channel, else floats of
    // red, green, blue and alpha when there is one.
    const bool hasAlpha = std::any_of(part.channels->begin(), part.channels->end(),
                                      [](const Channel& channel) { return channel.name == "A"; });
    const DecodedPixels pixels = part.channels->size() == 1 ? DecodedPixels{FIT_FLOAT, 32}
                                 : hasAlpha                 ? DecodedPixels{FIT_RGBAF, 128}
                                                            : DecodedPixels{FIT_RGBF, 96};
    uint64_t pixelBytes = 0;
    for (const Channel& channel : *part.channels)
        pixelBytes += channel.bytes;
    const auto hasChannel = [&part](const char* name) {
        return std::any_of(part.channels->begin(), part.channels->end(),
                           [name](const Channel& channel) { return channel.name == name; });
    };
    const bool luminanceChroma = part.channels->size() == 3 && hasChannel("Y") && hasChannel("RY") && hasChannel("BY");
    const uint64_t readers = luminanceChroma ? kExrColourReaders : 1;
    uint64_t buffers = saturatingMultiply(dimensions.height, kExrTableBytesPerRow * readers);
    uint64_t blockLines = linesPerBuffer(part.compression);
    if (part.tileSize) {
        const uint64_t tileWidth = std::max<uint32_t>((*part.tileSize)[0], 1);
        const uint64_t tileHeight = std::max<uint32_t>((*part.tileSize)[1], 1);
        const uint64_t tiles = saturatingMultiply((dimensions.width + tileWidth - 1) / tileWidth,
                                                  (dimensions.height + tileHeight - 1) / tileHeight);
        buffers = saturatingAdd(buffers,
                                saturatingMultiply(tiles, kExrTileLevelFactor * kExrTileOffsetBytes * readers));
        buffers = saturatingAdd(buffers, saturatingMultiply(saturatingMultiply(tileWidth, tileHeight),
                                                            pixelBytes * kExrBufferCopies * readers));
        blockLines = tileHeight;
        const uint64_t channelsRead = std::min<uint64_t>(part.channels->size(), kExrMostChannelsRead);
        buffers = saturatingAdd(buffers, saturatingMultiply(saturatingMultiply(dimensions.width, tileHeight),
                                                            kExrTileRowSampleBytes * channelsRead));
    } else {
        const uint64_t lineBytes = saturatingMultiply(dimensions.width, pixelBytes);
        buffers = saturatingAdd(
            buffers, saturatingMultiply(lineBytes, linesPerBuffer(part.compression) * kExrBufferCopies * readers));
    }
    if (part.compression == kExrDwaa || part.compression == kExrDwab)
        buffers = saturatingAdd(buffers, saturatingMultiply(saturatingMultiply(dimensions.width, blockLines),
                                                            dwaBytesPerPixel(*part.channels) * readers));
    if (luminanceChroma)
        buffers = saturatingAdd(buffers, saturatingMultiply(dimensions.width + kExrChromaFilterPixels,
                                                            kExrColourLines * kExrColourPixelBytes));
    return imageHeader(dimensions, pixels, buffers);
}
