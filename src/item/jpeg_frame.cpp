#include "item/jpeg_frame.h"

#include <algorithm>
#include <array>

#include "item/header_byte_order.h"
#include "item/image_decode_cost.h"

namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kStartOfScan = 0xDA;
// The frames: SOF0-SOF3, SOF5-SOF7, SOF9-SOF11, SOF13-SOF15 (C4 is DHT, C8
// JPG and CC DAC, which are no frames).
constexpr uint8_t kFirstFrame = 0xC0;
constexpr uint8_t kLastFrame = 0xCF;
constexpr uint8_t kHuffmanTables = 0xC4;
constexpr uint8_t kReservedJpg = 0xC8;
constexpr uint8_t kArithmeticConditioning = 0xCC;
// Progressive frames: SOF2, SOF6, SOF10, SOF14.
constexpr uint8_t kProgressiveBit = 0x02;
// Markers with no length: TEM, RST0-RST7.
constexpr uint8_t kTemporary = 0x01;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr uint8_t kLastRestart = 0xD7;
// Two bytes a coefficient, 64 coefficients a block of 8 x 8 samples, in
// whole blocks of the largest sampling (at most 4 x 4).
constexpr uint64_t kCoefficientBytes = 2;
constexpr uint64_t kPaddedSide = uint64_t{8} * 4;
// A frame's component: its id, sampling factors and quantisation table.
constexpr uint64_t kFrameComponentBytes = 3;

bool isFrame(uint8_t marker) {
    return marker >= kFirstFrame && marker <= kLastFrame && marker != kHuffmanTables && marker != kReservedJpg &&
           marker != kArithmeticConditioning;
}

bool hasNoLength(uint8_t marker) {
    return marker == kTemporary || (marker >= kFirstRestart && marker <= kLastRestart);
}

// The frame's components and their sampling factors, as libjpeg sizes its
// buffers: each component covers (h x v) / (hmax x vmax) of a pixel.
std::optional<JpegFrame> readFrame(const ImageBytesAt& bytesAt, uint64_t at, uint8_t marker, uint16_t& components) {
    std::array<uint8_t, 6> head{};
    if (!bytesAt(at, head))
        return std::nullopt;
    components = head[5];
    if (components == 0)
        return std::nullopt;
    uint32_t maxH = 1;
    uint32_t maxV = 1;
    std::array<uint32_t, 256> h{};
    std::array<uint32_t, 256> v{};
    for (uint16_t i = 0; i < components; ++i) {
        std::array<uint8_t, kFrameComponentBytes> component{};
        if (!bytesAt(at + head.size() + kFrameComponentBytes * i, component))
            return std::nullopt;
        h[i] = std::max<uint32_t>(component[1] >> 4, 1);
        v[i] = std::max<uint32_t>(component[1] & 0x0F, 1);
        maxH = std::max(maxH, h[i]);
        maxV = std::max(maxV, v[i]);
    }
    JpegFrame frame;
    for (uint16_t i = 0; i < components; ++i)
        frame.samplesPer256Pixels += kJpegFullSizeComponent * h[i] * v[i] / (maxH * maxV);
    frame.wholeImageBuffered = (marker & kProgressiveBit) != 0;
    return frame;
}

}  // namespace

std::optional<JpegFrame> readJpegFrame(const ImageBytesAt& bytesAt) {
    std::array<uint8_t, 2> start{};
    if (!bytesAt(0, start) || start[0] != kMarkerPrefix || start[1] != kStartOfImage)
        return std::nullopt;
    std::optional<JpegFrame> frame;
    uint16_t frameComponents = 0;
    uint64_t at = 2;
    // Each step moves on by two bytes at least: the walk ends at the file's end.
    for (;;) {
        std::array<uint8_t, 2> marker{};
        if (!bytesAt(at, marker))
            return std::nullopt;
        if (marker[0] != kMarkerPrefix)
            return std::nullopt;
        if (marker[1] == kMarkerPrefix) {
            ++at;  // fill bytes before a marker
            continue;
        }
        at += 2;
        if (hasNoLength(marker[1]))
            continue;
        std::array<uint8_t, 2> length{};
        if (!bytesAt(at, length))
            return std::nullopt;
        const uint16_t segment = bigEndian16(length.data());
        if (segment < 2)
            return std::nullopt;
        if (isFrame(marker[1])) {
            frame = readFrame(bytesAt, at + 2, marker[1], frameComponents);
            if (!frame)
                return std::nullopt;
        } else if (marker[1] == kStartOfScan) {
            std::array<uint8_t, 1> scanComponents{};
            if (!frame || !bytesAt(at + 2, scanComponents))
                return std::nullopt;
            // A first scan of fewer components than the frame has more scans
            // to come, which the decoder gathers whole.
            if (scanComponents[0] < frameComponents)
                frame->wholeImageBuffered = true;
            return frame;
        }
        at += segment;
    }
}

uint64_t bufferedCoefficientBytes(const JpegFrame& frame, uint64_t width, uint64_t height) {
    if (!frame.wholeImageBuffered)
        return 0;
    const auto padded = [](uint64_t side) { return (side + kPaddedSide - 1) / kPaddedSide * kPaddedSide; };
    const uint64_t paddedPixels = saturatingMultiply(padded(width), padded(height));
    return saturatingMultiply(paddedPixels, kCoefficientBytes * frame.samplesPer256Pixels) / kJpegFullSizeComponent;
}
