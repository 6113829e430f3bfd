// The drawn copy of a picture of one channel (16-bit or floating-point
// grey): its 8-bit grey copy is scaled as it is and widened to 32 bits once
// small, and draws the very pixels that widening the full-size grey copy
// first and scaling that drew, shrunk, enlarged or at its own size; shrunk,
// it never holds a full-size 32-bit copy.
#include "item/drawable_image.h"

#include <windows.h>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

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

TEST(DrawnCopy, AOneChannelPictureDrawsThePixelsOfItsWidenedGreyCopy) {
    for (const FREE_IMAGE_TYPE type : {FIT_UINT16, FIT_FLOAT}) {
        SCOPED_TRACE(type);
        const FreeImageBitmap picture = greyPicture(type);
        ASSERT_TRUE(picture);
        for (const auto& [width, height] :
             {std::pair{97, 61}, std::pair{1, 200}, std::pair{300, 1}, std::pair{300, 200}, std::pair{613, 409}}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            const FreeImageBitmap drawn = makeDrawableCopy(picture.get(), width, height);
            const FreeImageBitmap expected = widenedThenScaled(picture.get(), width, height);
            ASSERT_TRUE(drawn);
            ASSERT_TRUE(expected);
            ASSERT_EQ(FreeImage_GetBPP(drawn.get()), 32u);
            ASSERT_EQ(FreeImage_GetWidth(drawn.get()), static_cast<unsigned>(width));
            ASSERT_EQ(FreeImage_GetHeight(drawn.get()), static_cast<unsigned>(height));
            int differentRows = 0;
            for (int y = 0; y < height; ++y)
                differentRows += std::memcmp(FreeImage_GetScanLine(drawn.get(), y),
                                             FreeImage_GetScanLine(expected.get(), y), size_t{4} * width) != 0;
            EXPECT_EQ(differentRows, 0);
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
