// What decoding and drawing a picture take, told from its header: the
// decoder's bitmap at its own depth with its rows padded, which stays, the
// buffers its codec keeps while it decodes, the full-size copies made to
// draw it; and the bound, for a picture alone and for a pair decoded and
// drawn a side at a time.
#include "item/image_decode_cost.h"

#include <windows.h>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

struct CostCase {
    const char* what;
    ImageDimensions size;
    DecodedPixels pixels;
    uint64_t decoderBytes;
    uint64_t drawnBytes;
};

void PrintTo(const CostCase& c, std::ostream* out) {
    *out << c.what;
}

// What scaling to the drawn size takes by the lines of a picture of 100 x
// 100: 8 bytes of weights a line and a column and 48 a drawn line and
// column, and a temporary row of 4 bytes a line.
constexpr uint64_t kScaling100 = 2 * (100 * 8 + 100 * 48) + 100 * 4;

const CostCase kCosts[] = {
    // Colour at 8 bits a channel is scaled as it is: no full-size copy, what
    // scaling takes by the lines only.
    {"rgba at the largest side", {16384, 16384}, {FIT_BITMAP, 32}, 1024 * kMiB, 2 * 16384 * (8 + 48) + 16384 * 4},
    {"rgb, rows padded to 32 bits", {3, 2}, {FIT_BITMAP, 24}, 2 * 12, 3 * (8 + 48) + 2 * (8 + 48) + 2 * 4},
    // Grey and palettes are widened to 32 bits first; one pixel a row
    // still takes four bytes.
    {"grey one pixel wide", {1, 1000}, {FIT_BITMAP, 8}, 4000, 4000 + (8 + 48) + 1000 * (8 + 48 + 4)},
    {"one bit a pixel", {64, 10}, {FIT_BITMAP, 1}, 80, 2560 + 64 * (8 + 48) + 10 * (8 + 48 + 4)},
    // A grey palette is scaled as it is, through a copy of its own depth
    // when white is zero.
    {"one bit of grey", {64, 10}, {FIT_BITMAP, 1, true}, 80, 80 + 64 * (8 + 48) + 10 * (8 + 48 + 4)},
    {"16 bits a channel with alpha",
     {16000, 16000},
     {FIT_RGBA16, 64},
     2048000000,
     1024000000 + 2 * 16000 * (8 + 48) + 16000 * 4},
    // Floating-point colour goes through a float copy into 24 bits.
    {"float colour", {100, 100}, {FIT_RGBF, 96}, 120000, 120000 + 30000 + kScaling100},
    // One channel of 16 bits: an 8-bit grey copy, scaled as it is.
    {"16-bit grey", {100, 100}, {FIT_UINT16, 16}, 20000, 10000 + kScaling100},
    // Past 16,384 drawn lines, a line of the picture takes its 8 bytes of
    // weights and its temporary row: 3,735,584 lines of 32 grey pixels.
    {"grey as tall as 3.7 million lines",
     {32, 3735584},
     {FIT_UINT16, 16},
     2 * 32 * 3735584,
     32 * 3735584 + 32 * (8 + 48) + 3735584 * (8 + 4) + 16384 * 48},
};

class DecodeCost : public testing::TestWithParam<CostCase> {};

TEST_P(DecodeCost, CountsTheDecodersBitmapAndTheCopiesDrawn) {
    const CostCase& c = GetParam();
    const ImageHeader header = imageHeader(c.size, c.pixels, 0);
    EXPECT_EQ(header.decoderBytes, c.decoderBytes + kDecoderFixedBytes);
    EXPECT_EQ(header.keptBytes, c.decoderBytes);
    EXPECT_EQ(header.drawnBytes, c.drawnBytes);
    EXPECT_EQ(imageHeader(c.size, c.pixels, 1000).decoderBytes, c.decoderBytes + kDecoderFixedBytes + 1000);
}

INSTANTIATE_TEST_SUITE_P(Pixels, DecodeCost, testing::ValuesIn(kCosts));

// A picture keeps its bitmap once decoded; beside it pass, one after the
// other, what its decoder keeps while it decodes and the copies made to draw
// it: the larger counts. A pair holds both bitmaps and the larger passing
// peak of the two, its sides decoded and drawn in turn. 16 bits a channel
// with alpha at 16,000 x 16,000: 2,048 MB kept, a 32-bit copy of 1,024 MB
// and 1.9 MB of scaling by its lines to draw; a grey picture of 1 x 1,000
// whose codec keeps 2 bytes a pixel while it decodes, drawn through a 32-bit
// copy.
TEST(DecodeBound, APictureKeepsItsBitmapAndCountsTheLargerOfItsPassingPeaks) {
    const ImageHeader deep = imageHeader({16000, 16000}, {FIT_RGBA16, 64}, 0);
    EXPECT_EQ(deep.passingBytes(), 1024000000u + 1856000u);
    EXPECT_EQ(deep.decodeBytes(), 3072000000u + 1856000u);
    const ImageHeader buffered = imageHeader({1, 1000}, {FIT_BITMAP, 8}, 2000);
    EXPECT_EQ(buffered.passingBytes(), 2000 + kDecoderFixedBytes);
    EXPECT_EQ(buffered.decodeBytes(), 4000 + 2000 + kDecoderFixedBytes);
    EXPECT_EQ(pairDecodeBytes(deep, buffered), deep.keptBytes + buffered.keptBytes + deep.passingBytes());
    EXPECT_EQ(pairDecodeBytes(buffered, deep), pairDecodeBytes(deep, buffered));

    // Two 8-bit RGBA pictures of 16,384 x 16,384 with 64 MiB of codec
    // buffers each share the bound with 188 MiB to spare, 3,008 rows of
    // 64 KiB; a row more on one side is past it.
    const ImageHeader largest = imageHeader({16384, 16384}, {FIT_BITMAP, 32}, 64 * kMiB);
    EXPECT_EQ(pairDecodeBytes(largest, largest), 2048 * kMiB + 68 * kMiB);
    EXPECT_TRUE(isDecodablePair(largest, imageHeader({16384, 19392}, {FIT_BITMAP, 32}, 64 * kMiB)));
    EXPECT_FALSE(isDecodablePair(largest, imageHeader({16384, 19393}, {FIT_BITMAP, 32}, 64 * kMiB)));
    const ImageHeader absurd = imageHeader({UINT32_MAX, UINT32_MAX}, {FIT_RGBAF, 128}, UINT64_MAX);
    EXPECT_EQ(pairDecodeBytes(absurd, largest), UINT64_MAX);
}

// A picture alone may take the whole bound, a pair shares it; a claim of
// 2^32 x 2^32 pixels does not wrap around to a small count. 16,384 x 36,800
// at 32 bits is 2,300 MiB, and its decoder's own 4 MiB make the bound.
TEST(DecodeBound, APictureAloneMayTakeTheWholeBoundAndAPairSharesIt) {
    const ImageHeader largest = imageHeader({16384, 16384}, {FIT_BITMAP, 32}, 64 * kMiB);
    const ImageHeader whole = imageHeader({16384, 36800}, {FIT_BITMAP, 32}, 0);
    const ImageHeader pastWhole = imageHeader({16384, 36801}, {FIT_BITMAP, 32}, 0);
    EXPECT_EQ(whole.decodeBytes(), kMaxImageDecodeBytes);
    EXPECT_TRUE(isDecodable(whole));
    EXPECT_FALSE(isDecodable(pastWhole));
    // Two of the largest pictures with an eighth of a gigabyte of codec
    // buffers each still fit.
    EXPECT_TRUE(isDecodablePair(largest, largest));
    EXPECT_FALSE(isDecodablePair(largest, imageHeader({16384, 20000}, {FIT_BITMAP, 32}, 0)));
    EXPECT_FALSE(isDecodablePair(whole, imageHeader({1, 1}, {FIT_BITMAP, 8}, 0)));

    const ImageHeader absurd = imageHeader({UINT32_MAX, UINT32_MAX}, {FIT_RGBAF, 128}, UINT64_MAX);
    EXPECT_EQ(absurd.decodeBytes(), UINT64_MAX);
    EXPECT_FALSE(isDecodable(absurd));
    EXPECT_FALSE(isDecodablePair(absurd, largest));
    EXPECT_EQ(undecodedImageText(pastWhole),
              "Image of 16384 x 36801 pixels, not decoded (decoding it takes 2305 MB, more than the 2304 MB "
              "allowed): compared by its bytes");
    EXPECT_EQ(undecodedPairText(largest, whole),
              "Image of 16384 x 16384 pixels, not decoded (decoding it and the other picture takes 3392 MB, more "
              "than the 2304 MB allowed): compared by its bytes");
    EXPECT_EQ(overAllowanceText(largest),
              "Image of 16384 x 16384 pixels, not decoded (decoding it took more than the 1092 MB its header "
              "accounts for): compared by its bytes");
}

}  // namespace
