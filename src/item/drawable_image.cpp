#include "item/drawable_image.h"

#include <windows.h>

#include <FreeImage.h>

#include <algorithm>

namespace {

constexpr unsigned kDrawnBitsPerPixel = 32;
constexpr unsigned kTrueColourBitsPerPixel = 24;
constexpr unsigned kOpaque = 255;
constexpr unsigned kOneBitPerPixel = 1;
constexpr unsigned kGreyBitsPerPixel = 8;

// Integer and floating-point types of one channel (and complex numbers,
// shown by their magnitude).
bool isOneChannelType(FREE_IMAGE_TYPE type) {
    switch (type) {
    case FIT_UINT16:
    case FIT_INT16:
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
    case FIT_COMPLEX: return true;
    default: return false;
    }
}

// An 8-bit-per-channel bitmap of the source's pixels: the source itself when
// it is one already (nothing is then owned), else a new one; null when the
// type cannot be shown.
FIBITMAP* toStandardBitmap(FIBITMAP* source, FreeImageBitmap& owned) {
    switch (FreeImage_GetImageType(source)) {
    case FIT_BITMAP: return source;
    case FIT_RGB16:
    case FIT_RGBA16: owned.reset(FreeImage_ConvertTo32Bits(source)); break;
    case FIT_RGBF:
    case FIT_RGBAF: owned.reset(FreeImage_ToneMapping(source, FITMO_DRAGO03)); break;
    default:
        if (!isOneChannelType(FreeImage_GetImageType(source)))
            return nullptr;
        // Scaled linearly from the image's own range to 0..255.
        owned.reset(FreeImage_ConvertToStandardType(source, TRUE));
        break;
    }
    return owned.get();
}

// The scaling averages the indices of a white-is-zero picture and rounds
// them, which rounds a half towards black where the widened copy's grey
// rounded it towards white; a copy at the picture's own depth with its
// indices inverted and its palette reversed shows the same grey, black
// first, and scales to the widened copy's pixels. Null when there is no
// memory.
FIBITMAP* blackIsZeroCopy(FIBITMAP* source, FreeImageBitmap& owned) {
    if (FreeImage_GetColorType(source) != FIC_MINISWHITE)
        return source;
    owned.reset(FreeImage_Clone(source));
    if (!owned || !FreeImage_Invert(owned.get()))
        return nullptr;
    RGBQUAD* palette = FreeImage_GetPalette(owned.get());
    const unsigned colours = FreeImage_GetColorsUsed(owned.get());
    std::reverse(palette, palette + colours);
    return owned.get();
}

// Alpha-blends every pixel over the background and makes it opaque, so that
// drawing needs no blending.
void layOverBackground(FIBITMAP* bitmap) {
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    const unsigned background[3] = {kImageBackgroundRgb & 0xFF, (kImageBackgroundRgb >> 8) & 0xFF,
                                    (kImageBackgroundRgb >> 16) & 0xFF};
    for (unsigned y = 0; y < height; ++y) {
        BYTE* pixel = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x, pixel += 4) {
            const unsigned alpha = pixel[FI_RGBA_ALPHA];
            if (alpha != kOpaque) {
                for (int channel = 0; channel < 3; ++channel)
                    pixel[channel] = static_cast<BYTE>(
                        (pixel[channel] * alpha + background[channel] * (kOpaque - alpha) + kOpaque / 2) / kOpaque);
                pixel[FI_RGBA_ALPHA] = kOpaque;
            }
        }
    }
}

}  // namespace

bool isGreyPalette(FIBITMAP* bitmap) {
    const unsigned depth = FreeImage_GetBPP(bitmap);
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || (depth != kOneBitPerPixel && depth != kGreyBitsPerPixel) ||
        FreeImage_IsTransparent(bitmap))
        return false;
    const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(bitmap);
    return colour == FIC_MINISBLACK || colour == FIC_MINISWHITE;
}

void FreeImageUnload::operator()(FIBITMAP* bitmap) const noexcept {
    FreeImage_Unload(bitmap);
}

FreeImageBitmap makeDrawableCopy(FIBITMAP* source, int32_t width, int32_t height) {
    if (source == nullptr || width < 1 || height < 1 || !FreeImage_HasPixels(source))
        return nullptr;
    FreeImageBitmap standardOwned;
    FIBITMAP* standard = toStandardBitmap(source, standardOwned);
    if (standard == nullptr)
        return nullptr;
    // Colour palettes and 16-bit pixels become colour first; true colour is
    // scaled as it is, which on a large picture costs less than widening it,
    // and so are grey palettes and the grey copy of a one-channel type: each
    // colour channel of the widened copy is the grey, which the scaling
    // averages alike, so the small copy is widened instead, the same pixels
    // without a full-size 32-bit copy and with a quarter of the scaling's
    // work (a 1-bit fax page of 133,525 x 3,369 would otherwise take 1.8 GB).
    FreeImageBitmap wide;
    const unsigned depth = FreeImage_GetBPP(standard);
    // The grey copy of a one-channel type is a grey palette.
    if (isGreyPalette(standard)) {
        standard = blackIsZeroCopy(standard, wide);
        if (standard == nullptr)
            return nullptr;
    } else if (depth != kTrueColourBitsPerPixel && depth != kDrawnBitsPerPixel) {
        wide.reset(FreeImage_ConvertTo32Bits(standard));
        if (!wide)
            return nullptr;
        standard = wide.get();
    }
    const bool sameSize = FreeImage_GetWidth(standard) == static_cast<unsigned>(width) &&
                          FreeImage_GetHeight(standard) == static_cast<unsigned>(height);
    const bool shrinking = FreeImage_GetWidth(standard) >= static_cast<unsigned>(width) &&
                           FreeImage_GetHeight(standard) >= static_cast<unsigned>(height);
    // Box averages the pixels a target pixel covers; enlarged pictures are
    // interpolated.
    FreeImageBitmap scaled(sameSize
                               ? FreeImage_Clone(standard)
                               : FreeImage_Rescale(standard, width, height, shrinking ? FILTER_BOX : FILTER_BILINEAR));
    if (!scaled)
        return nullptr;
    if (FreeImage_GetBPP(scaled.get()) != kDrawnBitsPerPixel) {
        scaled.reset(FreeImage_ConvertTo32Bits(scaled.get()));
        if (!scaled)
            return nullptr;
    }
    layOverBackground(scaled.get());
    return scaled;
}
