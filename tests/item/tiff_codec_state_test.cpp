// What libtiff's decoder of a compression keeps, read from a TIFF's first
// strip: the dictionary an LZMA stream's block header gives, the window a
// ZSTD frame gives (or its content when it is one segment), and nothing for
// a stream that is neither. A claim of gigabytes in a few bytes is counted
// as such, so that the picture is compared by its bytes instead of decoded.
#include "item/tiff_codec_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "item/header_bytes_in_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kLzma = 34925;
constexpr uint16_t kZstd = 50000;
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

}  // namespace
