#include "item/drawable_image.h"

#include <windows.h>

#include <FreeImage.h>

namespace {

constexpr unsigned kDrawnBitsPerPixel = 32;
constexpr unsigned kTrueColourBitsPerPixel = 24;
constexpr unsigned kOpaque = 255;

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
    // Palettes, grey and 16-bit pixels become colour first; true colour is
    // scaled as it is, which on a large picture costs less than widening it,
    // and so is the grey copy of a one-channel type: each colour channel of
    // its widened copy is its grey, which the scaling averages alike, so the
    // small copy is widened instead, the same pixels without a full-size
    // 32-bit copy and with a quarter of the scaling's work.
    FreeImageBitmap wide;
    const unsigned depth = FreeImage_GetBPP(standard);
    const bool greyOfOneChannel = isOneChannelType(FreeImage_GetImageType(source));
    if (depth != kTrueColourBitsPerPixel && depth != kDrawnBitsPerPixel && !greyOfOneChannel) {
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
