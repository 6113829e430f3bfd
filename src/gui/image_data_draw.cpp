// ImageData::draw lives on the window side: the engine draws nothing.
#include "item/image_data.h"

#include <windows.h>
#include <gdiplus.h>

#include <FreeImage.h>

#include "gui/device_context.h"
#include "item/drawable_image.h"

namespace {

COLORREF imageBackground() {
    return RGB((kImageBackgroundRgb >> 16) & 0xFF, (kImageBackgroundRgb >> 8) & 0xFF, kImageBackgroundRgb & 0xFF);
}

}  // namespace

void ImageData::draw(DeviceContext& target, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return;
    const RECT rect{x, y, x + width, y + height};
    FIBITMAP* copy = drawableCopy(width, height);
    if (copy == nullptr) {
        target.fillRect(rect, imageBackground());
        reportDrawFailure("no drawable copy could be made");
        return;
    }
    // The copy is already at the drawn size and opaque: GDI+ draws it as it
    // is, its rows read in place (bottom up, so the stride is negative).
    const auto pitch = static_cast<INT>(FreeImage_GetPitch(copy));
    BYTE* topRow = FreeImage_GetScanLine(copy, height - 1);
    Gdiplus::Bitmap bitmap(width, height, -pitch, PixelFormat32bppRGB, topRow);
    Gdiplus::Graphics graphics(target.hdc());
    if (bitmap.GetLastStatus() != Gdiplus::Ok || graphics.GetLastStatus() != Gdiplus::Ok) {
        target.fillRect(rect, imageBackground());
        reportDrawFailure("GDI+ cannot draw it");
        return;
    }
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    if (graphics.DrawImage(&bitmap, x, y, width, height) != Gdiplus::Ok) {
        target.fillRect(rect, imageBackground());
        reportDrawFailure("GDI+ failed to draw it");
    }
}
