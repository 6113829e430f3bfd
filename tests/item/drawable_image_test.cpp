// The drawn copy of a picture of one channel (16-bit or floating-point
// grey) or of a grey palette (1 or 8 bits, black or white as zero): its
// grey is scaled as it is and widened to 32 bits once small, and draws the
// very pixels that widening the full-size picture first and scaling that
// drew, shrunk, enlarged or at its own size; shrunk, it never holds a
// full-size 32-bit copy, and a TIFF's header counts no less than it takes.
#include "item/drawable_image.h"

#include <windows.h>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "item/image_decode_cost.h"
#include "item/image_library.h"
#include "support/temp_folder.h"
#include "util/memory_allowance.h"

namespace {

constexpr unsigned kWidth = 300;
constexpr unsigned kHeight = 200;

// A gradient with a pattern over it, of every value of the type's range.
FreeImageBitmap greyPicture(FREE_IMAGE_TYPE type) {
    FreeImageBitmap picture(FreeImage_AllocateT(type, kWidth, kHeight));
    for (unsigned y = 0; y < kHeight; ++y) {
        BYTE* row = FreeImage_GetScanLine(picture.get(), static_cast<int>(y));
        for (unsigned x = 0; x < kWidth; ++x) {
            const unsigned value = (x * 211 + y * 97 + (x * y) % 31 * 1000) % 65536;
            if (type == FIT_UINT16)
                reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value);
            else
                reinterpret_cast<float*>(row)[x] = static_cast<float>(value) / 700.0f - 20.0f;
        }
    }
    return picture;
}

// As pictures were drawn: the grey copy widened at full size, then scaled.
FreeImageBitmap widenedThenScaled(FIBITMAP* source, int width, int height) {
    const FreeImageBitmap grey(FreeImage_ConvertToStandardType(source, TRUE));
    const FreeImageBitmap wide(FreeImage_ConvertTo32Bits(grey.get()));
    const bool sameSize = width == static_cast<int>(kWidth) && height == static_cast<int>(kHeight);
    const bool shrinking = width <= static_cast<int>(kWidth) && height <= static_cast<int>(kHeight);
    return FreeImageBitmap(
        sameSize ? FreeImage_Clone(wide.get())
                 : FreeImage_Rescale(wide.get(), width, height, shrinking ? FILTER_BOX : FILTER_BILINEAR));
}

// Rows of the two copies whose pixels differ.
int differentRows(FIBITMAP* drawn, FIBITMAP* expected) {
    const unsigned width = FreeImage_GetWidth(drawn);
    int rows = 0;
    for (unsigned y = 0; y < FreeImage_GetHeight(drawn); ++y)
        rows += std::memcmp(FreeImage_GetScanLine(drawn, static_cast<int>(y)),
                            FreeImage_GetScanLine(expected, static_cast<int>(y)), size_t{4} * width) != 0;
    return rows;
}

// The copy drawn at width x height is 32-bit, of that size, and has the
// expected copy's pixels.
void expectDrawnAs(const FreeImageBitmap& drawn, const FreeImageBitmap& expected, int width, int height) {
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(expected);
    ASSERT_EQ(FreeImage_GetBPP(drawn.get()), 32u);
    ASSERT_EQ(FreeImage_GetWidth(drawn.get()), static_cast<unsigned>(width));
    ASSERT_EQ(FreeImage_GetHeight(drawn.get()), static_cast<unsigned>(height));
    EXPECT_EQ(differentRows(drawn.get(), expected.get()), 0);
}

// A picture of `bits` a pixel whose palette is a ramp of grey, black or
// white first, or colours; its pixels a pattern of every index, alone and
// in runs, so that scaling averages mixed ones.
FreeImageBitmap palettePicture(unsigned bits, FREE_IMAGE_COLOR_TYPE colour, unsigned width, unsigned height) {
    FreeImageBitmap picture(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), static_cast<int>(bits)));
    if (!picture)
        return picture;
    const unsigned colours = 1u << bits;
    RGBQUAD* palette = FreeImage_GetPalette(picture.get());
    for (unsigned i = 0; i < colours; ++i) {
        const auto grey = static_cast<BYTE>(i * 255 / (colours - 1));
        const auto shown = static_cast<BYTE>(colour == FIC_MINISWHITE ? 255 - grey : grey);
        palette[i] = colour == FIC_PALETTE ? RGBQUAD{static_cast<BYTE>(i * 37), shown, static_cast<BYTE>(255 - grey), 0}
                                           : RGBQUAD{shown, shown, shown, 0};
    }
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            BYTE index = static_cast<BYTE>(((x / 3) * 7 + y * 5 + (x * y) % 11) % colours);
            FreeImage_SetPixelIndex(picture.get(), x, y, &index);
        }
    return picture;
}

// Colour palettes, and 4-bit grey (a ramp of 0 to 255 is a palette to
// FreeImage), are widened first as before: the same pixels too.
TEST(DrawnCopy, AGreyPaletteDrawsThePixelsOfItsWidenedCopy) {
    for (const unsigned bits : {1u, 4u, 8u}) {
        for (const FREE_IMAGE_COLOR_TYPE colour : {FIC_MINISBLACK, FIC_MINISWHITE, FIC_PALETTE}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, colour type " << colour);
            const FreeImageBitmap picture = palettePicture(bits, colour, kWidth, kHeight);
            ASSERT_TRUE(picture);
            ASSERT_EQ(FreeImage_GetColorType(picture.get()), bits == 4 ? FIC_PALETTE : colour);
            const FreeImageBitmap wide(FreeImage_ConvertTo32Bits(picture.get()));
            ASSERT_TRUE(wide);
            // Halves and quarters make averages of exactly half a level.
            for (const auto& [width, height] : {std::pair{150, 100}, std::pair{75, 50}, std::pair{97, 61},
                                                std::pair{1, 200}, std::pair{300, 200}, std::pair{613, 409}}) {
                SCOPED_TRACE(testing::Message() << width << " x " << height);
                expectDrawnAs(makeDrawableCopy(picture.get(), width, height),
                              makeDrawableCopy(wide.get(), width, height), width, height);
            }
        }
    }
}

// A fax page is 1 bit a pixel and may be very wide: shrunk, it takes a small
// part of a 32-bit copy of it.
TEST(DrawnCopy, AOneBitGreyPictureShrunkTakesNoFullSize32BitCopy) {
    constexpr unsigned kPageWidth = 8000;
    constexpr unsigned kPageHeight = 1000;
    constexpr uint64_t kFullSizeWideBytes = uint64_t{4} * kPageWidth * kPageHeight;
    for (const FREE_IMAGE_COLOR_TYPE colour : {FIC_MINISBLACK, FIC_MINISWHITE}) {
        SCOPED_TRACE(colour);
        const FreeImageBitmap picture = palettePicture(1, colour, kPageWidth, kPageHeight);
        ASSERT_TRUE(picture);
        MemoryAllowance counted(MemoryAllowance::kUncounted);
        {
            const MemoryAllowanceScope scope(counted);
            const FreeImageBitmap drawn = makeDrawableCopy(picture.get(), 400, 50);
            ASSERT_TRUE(drawn);
        }
        EXPECT_LT(counted.peak(), kFullSizeWideBytes / 8);
    }
}

// What the header of a TIFF counts to draw it is no less than drawing it
// takes beside the drawn copy, and for grey far less than a 32-bit copy.
TEST(DrawnCopy, ATiffsHeaderCountsWhatDrawingItTakes) {
    struct TiffCase {
        unsigned bits;
        FREE_IMAGE_COLOR_TYPE colour;
        int saveFlags;
    };
    constexpr unsigned kPageWidth = 3000;
    constexpr unsigned kPageHeight = 400;
    constexpr uint64_t kFullSizeWideBytes = uint64_t{4} * kPageWidth * kPageHeight;
    constexpr int kDrawnWidth = 300;
    constexpr int kDrawnHeight = 40;
    initImageLibrary();
    const testing_support::TempFolder folder;
    for (const TiffCase& c : {TiffCase{1, FIC_MINISBLACK, TIFF_DEFAULT}, TiffCase{1, FIC_MINISWHITE, TIFF_CCITTFAX4},
                              TiffCase{8, FIC_MINISWHITE, TIFF_DEFAULT}, TiffCase{4, FIC_PALETTE, TIFF_DEFAULT}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, colour type " << c.colour);
        const std::filesystem::path path = folder.path() / "page.tif";
        {
            const FreeImageBitmap picture = palettePicture(c.bits, c.colour, kPageWidth, kPageHeight);
            ASSERT_TRUE(FreeImage_SaveU(FIF_TIFF, picture.get(), path.c_str(), c.saveFlags)) << lastImageMessage();
        }
        const std::optional<ImageHeader> header = imageFileHeader(path);
        ASSERT_TRUE(header);
        const FreeImageBitmap decoded(FreeImage_LoadU(FIF_TIFF, path.c_str(), 0));
        ASSERT_TRUE(decoded);
        ASSERT_EQ(FreeImage_GetColorType(decoded.get()), c.colour);
        MemoryAllowance counted(MemoryAllowance::kUncounted);
        {
            const MemoryAllowanceScope scope(counted);
            const FreeImageBitmap drawn = makeDrawableCopy(decoded.get(), kDrawnWidth, kDrawnHeight);
            ASSERT_TRUE(drawn);
        }
        // Beside the count: the drawn copy, and the scaling's temporary
        // picture as wide as it, which scales with the drawn size.
        EXPECT_LE(counted.peak(), header->drawnBytes + bitmapBytes({kDrawnWidth, kDrawnHeight}, 32) +
                                      bitmapBytes({kDrawnWidth, kPageHeight}, 32));
        if (c.colour == FIC_PALETTE)
            EXPECT_GT(header->drawnBytes, kFullSizeWideBytes);
        else
            EXPECT_LT(header->drawnBytes, kFullSizeWideBytes / 3);
    }
}

TEST(DrawnCopy, AOneChannelPictureDrawsThePixelsOfItsWidenedGreyCopy) {
    for (const FREE_IMAGE_TYPE type : {FIT_UINT16, FIT_FLOAT}) {
        SCOPED_TRACE(type);
        const FreeImageBitmap picture = greyPicture(type);
        ASSERT_TRUE(picture);
        for (const auto& [width, height] :
             {std::pair{97, 61}, std::pair{1, 200}, std::pair{300, 1}, std::pair{300, 200}, std::pair{613, 409}}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            expectDrawnAs(makeDrawableCopy(picture.get(), width, height),
                          widenedThenScaled(picture.get(), width, height), width, height);
        }
    }
}

// What shrinking the picture takes at most: its 8-bit grey copy, the scaling
// and the small copy widened, never a 32-bit copy of the full size.
TEST(DrawnCopy, AOneChannelPictureShrunkTakesNoFullSize32BitCopy) {
    constexpr uint64_t kFullSizeWideBytes = uint64_t{4} * kWidth * kHeight;
    for (const FREE_IMAGE_TYPE type : {FIT_UINT16, FIT_FLOAT}) {
        SCOPED_TRACE(type);
        const FreeImageBitmap picture = greyPicture(type);
        ASSERT_TRUE(picture);
        MemoryAllowance counted(MemoryAllowance::kUncounted);
        {
            const MemoryAllowanceScope scope(counted);
            const FreeImageBitmap drawn = makeDrawableCopy(picture.get(), 97, 61);
            ASSERT_TRUE(drawn);
        }
        EXPECT_GT(counted.peak(), uint64_t{kWidth} * kHeight);
        EXPECT_LT(counted.peak(), kFullSizeWideBytes);
    }
}

}  // namespace
