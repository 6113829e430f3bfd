// What libtiff's decoder of a compression keeps, read from a TIFF's strips
// or tiles: the dictionary an LZMA stream's block header gives, the window a
// ZSTD frame gives (or its content when it is one segment), and nothing for
// a stream that is neither; the largest of them, whichever strip asks it. A
// claim of gigabytes in a few bytes is counted as such, so that the picture
// is compared by its bytes instead of decoded.
#include "item/tiff_codec_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "item/header_bytes_in_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kJpeg = 7;
constexpr uint16_t kPixarLog = 32909;
constexpr uint16_t kLzma = 34925;
constexpr uint16_t kZstd = 50000;
constexpr uint16_t kImageWidth = 256;
constexpr uint16_t kImageLength = 257;
constexpr uint16_t kCompression = 259;
constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kSamplesPerPixel = 277;
constexpr uint16_t kRowsPerStrip = 278;
constexpr uint16_t kTileWidth = 322;
constexpr uint16_t kTileLength = 323;
constexpr uint16_t kTileOffsets = 324;
constexpr uint64_t kMiB = uint64_t{1} << 20;

void put(Bytes& bytes, uint64_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A little-endian TIFF of 16 x 16 pixels in one strip of `compression`,
// the strip's stream after the directory.
Bytes tiffWithStrip(uint16_t compression, const Bytes& stream) {
    Bytes bytes = {'I', 'I', 42, 0};
    put(bytes, 8, 4);
    constexpr uint16_t kEntries = 4;
    const uint32_t streamAt = 8 + 2 + 12 * kEntries + 4;
    put(bytes, kEntries, 2);
    const auto entry = [&bytes](uint16_t tag, uint32_t value) {
        put(bytes, tag, 2);
        put(bytes, 4, 2);  // LONG
        put(bytes, 1, 4);
        put(bytes, value, 4);
    };
    entry(256, 16);
    entry(257, 16);
    entry(259, compression);
    entry(273, streamAt);
    put(bytes, 0, 4);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    return bytes;
}

struct Entry {
    uint16_t tag;
    uint32_t value;
};

// A little-endian TIFF whose directory holds `entries`, each a LONG, and
// the offsets of `streams` under `offsetsTag`, the streams after it; or,
// with `offsetCount`, that many offsets all naming the first stream.
Bytes tiffWithStreams(const std::vector<Entry>& entries, uint16_t offsetsTag, const std::vector<Bytes>& streams,
                      uint32_t offsetCount = 0) {
    const uint32_t offsets = offsetCount != 0 ? offsetCount : static_cast<uint32_t>(streams.size());
    const auto count = static_cast<uint16_t>(entries.size() + 1);
    const uint32_t arrayAt = 8 + 2 + 12 * count + 4;
    uint32_t streamAt = offsets > 1 ? arrayAt + 4 * offsets : arrayAt;
    Bytes bytes = {'I', 'I', 42, 0};
    put(bytes, 8, 4);
    put(bytes, count, 2);
    const auto entry = [&bytes](uint16_t tag, uint32_t valueCount, uint32_t value) {
        put(bytes, tag, 2);
        put(bytes, 4, 2);  // LONG
        put(bytes, valueCount, 4);
        put(bytes, value, 4);
    };
    for (const Entry& e : entries)
        entry(e.tag, 1, e.value);
    entry(offsetsTag, offsets, offsets > 1 ? arrayAt : streamAt);
    put(bytes, 0, 4);
    if (offsets > 1)
        for (uint32_t i = 0; i < offsets; ++i) {
            put(bytes, streamAt, 4);
            if (offsetCount == 0)
                streamAt += static_cast<uint32_t>(streams[i].size());
        }
    for (const Bytes& stream : streams)
        bytes.insert(bytes.end(), stream.begin(), stream.end());
    return bytes;
}

// An xz stream's header and a block header naming a delta filter, then
// LZMA2 with the dictionary byte `d`.
Bytes xzStream(uint8_t d) {
    Bytes stream = {0xFD, '7', 'z', 'X', 'Z', 0, 0, 1, 0x69, 0x22, 0xDE, 0x36};
    const Bytes block = {0x02, 0x01, 0x03, 0x01, 0x00, 0x21, 0x01, d, 0, 0, 0, 0};
    stream.insert(stream.end(), block.begin(), block.end());
    return stream;
}

// A ZSTD frame header: its descriptor byte, then the window descriptor or
// content size fields it calls for.
Bytes zstdFrame(const Bytes& header) {
    Bytes frame = {0x28, 0xB5, 0x2F, 0xFD};
    frame.insert(frame.end(), header.begin(), header.end());
    frame.resize(frame.size() + 16);
    return frame;
}

uint64_t stateOf(uint16_t compression, const Bytes& stream) {
    const Bytes file = tiffWithStrip(compression, stream);
    return tiffCodecStateBytes(headerBytesInMemory(file), stream.size());
}

uint64_t stateOf(const Bytes& file) {
    return tiffCodecStateBytes(headerBytesInMemory(file), 0);
}

// The start of a JPEG stream: its frame of three components, 4:2:0 or
// full-size, and a first scan of all three; progressive (SOF2) or baseline.
Bytes jpegStream(bool progressive, bool subsampled) {
    const uint8_t luma = subsampled ? 0x22 : 0x11;
    return {0xFF, 0xD8, 0xFF, static_cast<uint8_t>(progressive ? 0xC2 : 0xC0),
            0,    17,   8,    0,
            16,   0,    16,   3,
            1,    luma, 0,    2,
            0x11, 0,    3,    0x11,
            0,    0xFF, 0xDA, 0,
            12,   3,    1,    0,
            2,    0,    3,    0,
            0,    63,   0};
}

TEST(TiffCodecState, LzmasDictionaryIsWhatItsBlockHeaderGives) {
    // 2 << (d / 2 + 11), with 3 << for an odd d: 8 MiB, the preset libtiff
    // writes; 12 MiB; the 4 KiB least; and 4 GiB less a byte, the most.
    EXPECT_EQ(stateOf(kLzma, xzStream(22)), 8 * kMiB);
    EXPECT_EQ(stateOf(kLzma, xzStream(23)), 12 * kMiB);
    EXPECT_EQ(stateOf(kLzma, xzStream(0)), 4096u);
    EXPECT_EQ(stateOf(kLzma, xzStream(40)), (uint64_t{4} << 30));
    // No dictionary byte past 40, and no xz stream at all.
    EXPECT_EQ(stateOf(kLzma, xzStream(41)), 0u);
    EXPECT_EQ(stateOf(kLzma, Bytes(40, 0)), 0u);
}

TEST(TiffCodecState, ZstdsWindowIsItsFrameDescriptorsOrItsContentWhenOneSegment) {
    constexpr uint64_t kBlock = 128 * 1024;
    // Window log 10 + 12 = 22 and no content size: the window, a block and
    // a block's input buffer.
    EXPECT_EQ(stateOf(kZstd, zstdFrame({0x00, 0x60})), 4 * kMiB + 2 * kBlock + 64);
    // Window log 27 with a mantissa of 2, 160 MiB: past the 128 MiB the
    // decoder takes, it refuses the frame.
    EXPECT_EQ(stateOf(kZstd, zstdFrame({0x00, 0x8A})), 0u);
    // One segment of 5,000 bytes (a two-byte size, less 256).
    EXPECT_EQ(stateOf(kZstd, zstdFrame({0x60, 0x88, 0x12})), 5000u + 5000u);
    // A skippable frame of 4 bytes first.
    Bytes skipped = {0x50, 0x2A, 0x4D, 0x18, 4, 0, 0, 0, 1, 2, 3, 4};
    const Bytes frame = zstdFrame({0x00, 0x60});
    skipped.insert(skipped.end(), frame.begin(), frame.end());
    EXPECT_EQ(stateOf(kZstd, skipped), 4 * kMiB + 2 * kBlock + 64);
    EXPECT_EQ(stateOf(kZstd, Bytes(20, 0)), 0u);
}

// Each strip is decoded with its own stream's state, made anew or grown: a
// later strip may ask more than the first, and the largest is counted.
TEST(TiffCodecState, TheLargestStripCountsNotTheFirst) {
    const std::vector<Entry> lzma = {{kImageWidth, 16}, {kImageLength, 32}, {kCompression, kLzma}, {kRowsPerStrip, 8}};
    EXPECT_EQ(stateOf(tiffWithStreams(lzma, kStripOffsets, {xzStream(0), xzStream(22), xzStream(0)})), 8 * kMiB);
    EXPECT_EQ(stateOf(tiffWithStreams(lzma, kStripOffsets, {xzStream(20), xzStream(0), xzStream(23)})), 12 * kMiB);
    // A strip that reads as no stream asks nothing, and the others count.
    EXPECT_EQ(stateOf(tiffWithStreams(lzma, kStripOffsets, {Bytes(40, 0), xzStream(22)})), 8 * kMiB);

    constexpr uint64_t kBlock = 128 * 1024;
    const std::vector<Entry> zstd = {{kImageWidth, 16}, {kImageLength, 32}, {kCompression, kZstd}, {kRowsPerStrip, 8}};
    EXPECT_EQ(stateOf(tiffWithStreams(zstd, kStripOffsets,
                                      {zstdFrame({0x60, 0x88, 0x12}), zstdFrame({0x00, 0x60}), Bytes(20, 0)})),
              4 * kMiB + 2 * kBlock + 64);

    // Tiles as strips: the second tile's dictionary.
    const std::vector<Entry> tiles = {
        {kImageWidth, 32}, {kImageLength, 16}, {kCompression, kLzma}, {kTileWidth, 16}, {kTileLength, 16}};
    EXPECT_EQ(stateOf(tiffWithStreams(tiles, kTileOffsets, {xzStream(0), xzStream(23)})), 12 * kMiB);

    // A baseline strip keeps no coefficients; a progressive one after it
    // keeps its whole strip's, 2 bytes a coefficient in whole 32 x 32
    // blocks: 3 full-size components, or 1.5 for 4:2:0 colour.
    const std::vector<Entry> jpeg = {
        {kImageWidth, 64}, {kImageLength, 96}, {kCompression, kJpeg}, {kRowsPerStrip, 32}, {kSamplesPerPixel, 3}};
    EXPECT_EQ(stateOf(tiffWithStreams(jpeg, kStripOffsets, {jpegStream(false, false), jpegStream(true, false)})),
              64u * 32 * 2 * 3);
    EXPECT_EQ(stateOf(tiffWithStreams(jpeg, kStripOffsets,
                                      {jpegStream(false, false), jpegStream(true, true), jpegStream(false, true)})),
              64u * 32 * 2 * 3 / 2);
}

// Past kMaxInspectedTiffChunks strips the rest are not read: what the codec
// can ask at most stands for them.
TEST(TiffCodecState, StripsPastThoseInspectedCountAsTheMostTheCodecAsks) {
    const auto many = [](uint16_t compression, const Bytes& stream, uint64_t strips) {
        const std::vector<Entry> entries = {{kImageWidth, 16},
                                            {kImageLength, static_cast<uint32_t>(strips)},
                                            {kCompression, compression},
                                            {kRowsPerStrip, 1}};
        return stateOf(tiffWithStreams(entries, kStripOffsets, {stream}, static_cast<uint32_t>(strips)));
    };
    EXPECT_EQ(many(kLzma, xzStream(0), kMaxInspectedTiffChunks), 4096u);
    EXPECT_EQ(many(kLzma, xzStream(0), kMaxInspectedTiffChunks + 1), uint64_t{4} << 30);
    constexpr uint64_t kBlock = 128 * 1024;
    EXPECT_EQ(many(kZstd, zstdFrame({0x00, 0x60}), kMaxInspectedTiffChunks), 4 * kMiB + 2 * kBlock + 64);
    EXPECT_EQ(many(kZstd, zstdFrame({0x00, 0x60}), kMaxInspectedTiffChunks + 1), 128 * kMiB + 2 * kBlock + 64);
    // A progressive JPEG's most: every component full size, here one.
    const std::vector<Entry> jpeg = {
        {kImageWidth, 64}, {kImageLength, 70000}, {kCompression, kJpeg}, {kRowsPerStrip, 1}};
    EXPECT_EQ(stateOf(tiffWithStreams(jpeg, kStripOffsets, {jpegStream(false, false)}, 70000)), 64u * 32 * 2);
}

// PixarLog decodes into 16-bit samples of a strip as wide as the picture
// and as tall as its rows a strip (the whole picture when none are given),
// and a pixel more: in tiles too, whatever their size.
TEST(TiffCodecState, PixarLogsStripIsThePicturesWidthInTilesToo) {
    const std::vector<Entry> strips = {
        {kImageWidth, 1000}, {kImageLength, 10}, {kCompression, kPixarLog}, {kSamplesPerPixel, 3}, {kRowsPerStrip, 4}};
    EXPECT_EQ(stateOf(tiffWithStreams(strips, kStripOffsets, {Bytes(8, 0)})), 1000u * 4 * 3 * 2 + 3 * 2);
    const std::vector<Entry> tiles = {{kImageWidth, 1000},   {kImageLength, 10}, {kCompression, kPixarLog},
                                      {kSamplesPerPixel, 3}, {kTileWidth, 16},   {kTileLength, 16}};
    EXPECT_EQ(stateOf(tiffWithStreams(tiles, kTileOffsets, {Bytes(8, 0)})), 1000u * 10 * 3 * 2 + 3 * 2);
    std::vector<Entry> tilesInStrips = tiles;
    tilesInStrips.push_back({kRowsPerStrip, 4});
    EXPECT_EQ(stateOf(tiffWithStreams(tilesInStrips, kTileOffsets, {Bytes(8, 0)})), 1000u * 4 * 3 * 2 + 3 * 2);
}

}  // namespace
