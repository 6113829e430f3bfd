#include "item/tiff_strips.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace {

constexpr uint16_t kClassicTiff = 42;
constexpr uint16_t kBigTiff = 43;
constexpr uint16_t kStripByteCountsTag = 279;
constexpr uint16_t kTileByteCountsTag = 325;
constexpr uint16_t kShortType = 3;
constexpr uint16_t kLongType = 4;
constexpr uint16_t kLong8Type = 16;
// libtiff refuses a directory of more entries.
constexpr uint64_t kMaxTiffDirectoryEntries = 4096;
// Counts read before the walk gives up: 16 million strips or tiles, some
// 128 MB of counts.
constexpr uint64_t kMaxChunkCounts = uint64_t{1} << 24;
// Counts read at once.
constexpr uint64_t kCountsPerRead = 8192;

// libtiff's reading of a strip or tile into its buffer: the first step, the
// factor each next one grows by, the step at which it reads the rest at
// once instead, and the buffer's rounding.
constexpr uint64_t kFirstReadStep = uint64_t{1} << 20;
constexpr uint64_t kReadStepGrowth = 10;
constexpr uint64_t kWholeReadStep = kFirstReadStep * kReadStepGrowth * kReadStepGrowth * kReadStepGrowth;
constexpr uint64_t kBufferRounding = 1024;
// libtiff's sizes are signed 64-bit.
constexpr uint64_t kMaxChunkBytes = INT64_MAX - kBufferRounding;

// The numbers of one file, in its byte order.
struct TiffNumbers {
    bool bigEndian = false;

    uint64_t read(const uint8_t* bytes, unsigned size) const {
        uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) {
            const unsigned at = bigEndian ? i : size - 1 - i;
            value = value << 8 | bytes[at];
        }
        return value;
    }
};

unsigned tiffValueBytes(uint16_t type) {
    switch (type) {
    case kShortType: return 2;
    case kLongType: return 4;
    case kLong8Type: return 8;
    default: return 0;
    }
}

// The largest of `count` counts of `size` bytes each at `offset`.
std::optional<uint64_t> largestCount(const ImageBytesAt& bytesAt, const TiffNumbers& numbers, uint64_t offset,
                                     uint64_t count, unsigned size) {
    uint64_t largest = 0;
    std::vector<uint8_t> block;
    for (uint64_t done = 0; done < count;) {
        const uint64_t now = std::min(count - done, kCountsPerRead);
        block.resize(now * size);
        if (!bytesAt(offset + done * size, block))
            return std::nullopt;
        for (uint64_t i = 0; i < now; ++i)
            largest = std::max(largest, numbers.read(&block[i * size], size));
        done += now;
    }
    return largest;
}

}  // namespace

std::optional<uint64_t> largestTiffChunkBytes(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, 16> header{};
    if (!bytesAt(0, std::span<uint8_t>(header.data(), 8)))
        return std::nullopt;
    TiffNumbers numbers;
    if (header[0] == 'M' && header[1] == 'M')
        numbers.bigEndian = true;
    else if (header[0] != 'I' || header[1] != 'I')
        return std::nullopt;
    const auto version = static_cast<uint16_t>(numbers.read(&header[2], 2));
    if (version != kClassicTiff && version != kBigTiff)
        return std::nullopt;
    const bool big = version == kBigTiff;
    if (big && !bytesAt(0, header))
        return std::nullopt;
    // Classic: 2-byte entry count, entries of 12 bytes with 4-byte counts and
    // values. BigTIFF: 8, 20 and 8.
    const uint64_t directory = big ? numbers.read(&header[8], 8) : numbers.read(&header[4], 4);
    const unsigned countSize = big ? 8 : 2;
    const unsigned entrySize = big ? 20 : 12;
    const unsigned fieldSize = big ? 8 : 4;
    std::array<uint8_t, 8> entryCount{};
    if (!bytesAt(directory, std::span<uint8_t>(entryCount.data(), countSize)))
        return std::nullopt;
    const uint64_t entries = numbers.read(entryCount.data(), countSize);
    if (entries > kMaxTiffDirectoryEntries)
        return std::nullopt;
    std::vector<uint8_t> table(entries * entrySize);
    if (!bytesAt(directory + countSize, table))
        return std::nullopt;
    std::optional<uint64_t> largest;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* entry = &table[i * entrySize];
        const auto tag = static_cast<uint16_t>(numbers.read(entry, 2));
        if (tag != kStripByteCountsTag && tag != kTileByteCountsTag)
            continue;
        const unsigned size = tiffValueBytes(static_cast<uint16_t>(numbers.read(entry + 2, 2)));
        const uint64_t count = numbers.read(entry + 4, fieldSize);
        if (size == 0 || count > kMaxChunkCounts)
            return std::nullopt;
        const uint8_t* field = entry + 4 + fieldSize;
        std::optional<uint64_t> counted;
        if (count * size <= fieldSize) {
            counted = 0;
            for (uint64_t k = 0; k < count; ++k)
                counted = std::max(*counted, numbers.read(field + k * size, size));
        } else {
            counted = largestCount(bytesAt, numbers, numbers.read(field, fieldSize), count, size);
        }
        if (!counted)
            return std::nullopt;
        largest = std::max(largest.value_or(0), *counted);
    }
    return largest;
}

uint64_t tiffChunkBufferBytes(uint64_t claimedBytes, uint64_t fileSize) {
    const uint64_t claimed = std::min(claimedBytes, kMaxChunkBytes);
    uint64_t step = kFirstReadStep;
    uint64_t read = 0;
    uint64_t buffer = 0;
    while (read < claimed) {
        uint64_t toRead = claimed - read;
        if (toRead >= step && step < kWholeReadStep && read + toRead > buffer) {
            toRead = step;
            step *= kReadStepGrowth;
        }
        if (read + toRead > buffer)
            buffer = (read + toRead + kBufferRounding - 1) / kBufferRounding * kBufferRounding;
        const uint64_t available = fileSize > read ? fileSize - read : 0;
        if (available < toRead)
            break;
        read += toRead;
    }
    return buffer;
}
