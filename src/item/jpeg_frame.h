#pragma once
// What a JPEG file's frame header and first scan say of the buffers the
// decoder keeps: a progressive picture, or one whose first scan holds fewer
// components than the frame, is read whole into coefficient buffers of its
// claimed size before a row comes out.
#include <cstdint>
#include <optional>

#include "item/image_header_reader.h"

// A component whose samples cover the whole of each pixel, in the 256ths of
// JpegFrame::samplesPer256Pixels.
inline constexpr uint32_t kJpegFullSizeComponent = 256;

struct JpegFrame {
    // The share of a pixel each component's samples cover, summed over the
    // components, in 1/256ths: 3 x 256 for three full-size components,
    // 1.5 x 256 for 4:2:0 colour.
    uint32_t samplesPer256Pixels = 0;
    // The coefficients of the whole picture are kept.
    bool wholeImageBuffered = false;
};

// The frame (SOFn) and the first scan (SOS) found by walking the markers
// from the start; none when the markers end or break first.
std::optional<JpegFrame> readJpegFrame(const ImageBytesAt& bytesAt);

// Bytes of the coefficients a decoder of such a frame of `width` x `height`
// pixels keeps: two a coefficient, in whole blocks of the largest sampling;
// 0 when it keeps none.
uint64_t bufferedCoefficientBytes(const JpegFrame& frame, uint64_t width, uint64_t height);
