// What a JPEG's markers say of the decoder's coefficient buffers: the
// components' share of a pixel, and whether the whole picture is gathered
// before a row comes out (progressive, or a first scan of fewer components
// than the frame).
#include "item/jpeg_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "item/header_bytes_in_memory.h"

namespace {

using JpegBytes = std::vector<uint8_t>;

void segment(JpegBytes& file, uint8_t marker, std::initializer_list<uint8_t> payload) {
    const size_t length = payload.size() + 2;
    file.insert(file.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    file.insert(file.end(), payload);
}

// SOI, an APP0 segment, fill bytes, a frame of the given sampling factors
// (one byte each, high nibble horizontal) and a scan of `scanComponents`.
JpegBytes jpeg(uint8_t frame, std::initializer_list<uint8_t> sampling, uint8_t scanComponents) {
    JpegBytes file = {0xFF, 0xD8};
    segment(file, 0xE0, {'J', 'F', 'I', 'F', 0});
    file.insert(file.end(), {0xFF, 0xFF});
    std::vector<uint8_t> payload = {8, 0x10, 0x00, 0x10, 0x00, static_cast<uint8_t>(sampling.size())};
    uint8_t id = 1;
    for (const uint8_t factors : sampling)
        payload.insert(payload.end(), {id++, factors, 0});
    file.insert(file.end(), {0xFF, frame, 0, static_cast<uint8_t>(payload.size() + 2)});
    file.insert(file.end(), payload.begin(), payload.end());
    segment(file, 0xC4, {0, 0});
    segment(file, 0xDA, {scanComponents, 1, 0});
    return file;
}

std::optional<JpegFrame> frameOf(const JpegBytes& file) {
    return readJpegFrame(headerBytesInMemory(file));
}

TEST(JpegFrame, TellsTheComponentsShareOfAPixelAndWhetherThePictureIsGatheredWhole) {
    const struct {
        JpegBytes file;
        uint32_t samplesPer256Pixels;
        bool whole;
    } cases[] = {
        // Baseline 4:2:0 colour, one interleaved scan: rows come out as read.
        {jpeg(0xC0, {0x22, 0x11, 0x11}, 3), 256 + 64 + 64, false},
        {jpeg(0xC0, {0x11, 0x11, 0x11}, 3), 3 * 256, false},
        {jpeg(0xC0, {0x11}, 1), 256, false},
        // Progressive frames (SOF2, SOF10): gathered whole.
        {jpeg(0xC2, {0x22, 0x11, 0x11}, 1), 384, true},
        {jpeg(0xCA, {0x11, 0x11, 0x11, 0x11}, 4), 4 * 256, true},
        // A sequential first scan of one component of three.
        {jpeg(0xC1, {0x11, 0x11, 0x11}, 1), 3 * 256, true},
    };
    for (const auto& c : cases) {
        const std::optional<JpegFrame> frame = frameOf(c.file);
        ASSERT_TRUE(frame) << &c - cases;
        EXPECT_EQ(frame->samplesPer256Pixels, c.samplesPer256Pixels) << &c - cases;
        EXPECT_EQ(frame->wholeImageBuffered, c.whole) << &c - cases;
    }
}

TEST(JpegFrame, MarkersThatEndOrBreakBeforeTheFirstScanGiveNone) {
    JpegBytes cut = jpeg(0xC0, {0x11, 0x11, 0x11}, 3);
    cut.resize(cut.size() - 6);
    JpegBytes noFrame = {0xFF, 0xD8};
    segment(noFrame, 0xDA, {1, 1, 0});
    const JpegBytes shortLength = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01};
    const JpegBytes png = {0x89, 'P', 'N', 'G'};
    for (const JpegBytes* file : std::initializer_list<const JpegBytes*>{&cut, &noFrame, &shortLength, &png})
        EXPECT_FALSE(frameOf(*file)) << file - &cut;
}

}  // namespace
