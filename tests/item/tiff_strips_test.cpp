// What libtiff keeps of a TIFF's compressed data: the largest strip or tile
// the first directory claims, read from either byte order and from BigTIFF,
// and the buffer libtiff grows for it, which stops short of a claim the file
// does not hold.
#include "item/tiff_strips.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "item/header_bytes_in_memory.h"

namespace {

using TiffBytes = std::vector<uint8_t>;

constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kTileByteCounts = 325;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kLong8 = 16;

// Writes numbers in one byte order.
struct Writer {
    bool bigEndian;
    TiffBytes bytes;

    void put(uint64_t value, unsigned size) {
        for (unsigned i = 0; i < size; ++i) {
            const unsigned shift = 8 * (bigEndian ? size - 1 - i : i);
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
};

// A file whose first directory holds one entry of `tag` with `counts` of
// `type` (inline when they fit), an unrelated entry before it, and the
// counts' array after the directory.
TiffBytes tiff(bool bigEndian, bool bigTiff, uint16_t tag, uint16_t type, const std::vector<uint64_t>& counts) {
    Writer w{bigEndian, {}};
    const unsigned countSize = bigTiff ? 8 : 2;
    const unsigned entrySize = bigTiff ? 20 : 12;
    const unsigned fieldSize = bigTiff ? 8 : 4;
    const unsigned valueSize = type == kShort ? 2 : type == kLong ? 4 : 8;
    w.bytes = {static_cast<uint8_t>(bigEndian ? 'M' : 'I'), static_cast<uint8_t>(bigEndian ? 'M' : 'I')};
    w.put(bigTiff ? 43 : 42, 2);
    const uint64_t directory = bigTiff ? 16 : 8;
    if (bigTiff) {
        w.put(8, 2);
        w.put(0, 2);
        w.put(directory, 8);
    } else {
        w.put(directory, 4);
    }
    const uint64_t arrayAt = directory + countSize + 2 * entrySize + fieldSize;
    const bool inline_ = counts.size() * valueSize <= fieldSize;
    w.put(2, countSize);
    // ImageWidth, 1.
    w.put(256, 2);
    w.put(kLong, 2);
    w.put(1, fieldSize);
    w.put(1, fieldSize);
    w.put(tag, 2);
    w.put(type, 2);
    w.put(counts.size(), fieldSize);
    if (inline_) {
        for (const uint64_t count : counts)
            w.put(count, valueSize);
        w.put(0, fieldSize - counts.size() * valueSize);
    } else {
        w.put(arrayAt, fieldSize);
    }
    w.put(0, fieldSize);
    if (!inline_)
        for (const uint64_t count : counts)
            w.put(count, valueSize);
    return w.bytes;
}

TEST(TiffStrips, TheLargestStripOrTileOfTheFirstDirectoryIsReadInEveryLayout) {
    const std::vector<uint64_t> many = {100, 70000, 300, 5};
    const struct {
        TiffBytes file;
        uint64_t largest;
    } cases[] = {
        {tiff(false, false, kStripByteCounts, kLong, many), 70000},
        {tiff(true, false, kStripByteCounts, kLong, many), 70000},
        {tiff(true, false, kStripByteCounts, kShort, {60000, 12}), 60000},
        {tiff(false, false, kStripByteCounts, kShort, {100, 300, 200}), 300},
        // One strip: the count in the entry itself.
        {tiff(true, false, kStripByteCounts, kLong, {48000000}), 48000000},
        {tiff(false, false, kTileByteCounts, kLong, many), 70000},
        {tiff(false, true, kStripByteCounts, kLong8, {5000000000, 7}), 5000000000},
        {tiff(true, true, kTileByteCounts, kLong, many), 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        EXPECT_EQ(largestTiffChunkBytes(headerBytesInMemory(c.file)), c.largest);
    }
    // Counts past the file's end, no TIFF, no counts at all.
    TiffBytes cut = tiff(false, false, kStripByteCounts, kLong, many);
    cut.resize(cut.size() - 4);
    EXPECT_EQ(largestTiffChunkBytes(headerBytesInMemory(cut)), std::nullopt);
    EXPECT_EQ(largestTiffChunkBytes(headerBytesInMemory(TiffBytes{'P', 'K', 3, 4, 0, 0, 0, 0})), std::nullopt);
    EXPECT_EQ(largestTiffChunkBytes(headerBytesInMemory(tiff(false, false, 273, kLong, many))), std::nullopt);
}

TEST(TiffStrips, LibtiffsBufferHoldsAWholeClaimButStopsAtTheStepWhereTheFileEnds) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    // A claim the file holds: the claim, in whole kilobytes.
    EXPECT_EQ(tiffChunkBufferBytes(0, 100), 0u);
    EXPECT_EQ(tiffChunkBufferBytes(1000, 5000), 1024u);
    EXPECT_EQ(tiffChunkBufferBytes(50 * kMiB, 60 * kMiB), 50 * kMiB);
    EXPECT_EQ(tiffChunkBufferBytes(5000 * kMiB, 6000 * kMiB), 5000 * kMiB);
    // A claim past the file: 1 MiB, then 10 more, 100 more, then the rest of
    // the claim at once.
    EXPECT_EQ(tiffChunkBufferBytes(uint64_t{4} << 30, 500 * 1024), kMiB);
    EXPECT_EQ(tiffChunkBufferBytes(uint64_t{4} << 30, 5 * kMiB), 11 * kMiB);
    EXPECT_EQ(tiffChunkBufferBytes(uint64_t{4} << 30, 50 * kMiB), 111 * kMiB);
    EXPECT_EQ(tiffChunkBufferBytes(uint64_t{4} << 30, 500 * kMiB), uint64_t{4} << 30);
}

}  // namespace
