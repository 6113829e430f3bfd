#include "item/tiff_strips.h"

#include <algorithm>
#include <cstdint>

#include "item/tiff_directory.h"
#include "item/tiff_tags.h"

namespace {

// libtiff's reading of a strip or tile into its buffer: the first step, the
// factor each next one grows by, the step at which it reads the rest at
// once instead, and the buffer's rounding.
constexpr uint64_t kFirstReadStep = uint64_t{1} << 20;
constexpr uint64_t kReadStepGrowth = 10;
constexpr uint64_t kWholeReadStep = kFirstReadStep * kReadStepGrowth * kReadStepGrowth * kReadStepGrowth;
constexpr uint64_t kBufferRounding = 1024;
// libtiff's sizes are signed 64-bit.
constexpr uint64_t kMaxChunkBytes = INT64_MAX - kBufferRounding;

}  // namespace

std::optional<uint64_t> largestTiffChunkBytes(const ImageBytesAt& bytesAt) {
    const std::optional<TiffDirectory> directory = TiffDirectory::read(bytesAt);
    if (!directory)
        return std::nullopt;
    std::optional<uint64_t> largest;
    for (const uint16_t tag : {kTiffStripByteCountsTag, kTiffTileByteCountsTag}) {
        if (!directory->has(tag))
            continue;
        const std::optional<uint64_t> counted = directory->largest(tag);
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
