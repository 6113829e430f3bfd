/*
 * Blends rectangles onto the target from one cached 32-bit bitmap of a solid colour. fill() turns
 * the colour into a pixel value and has prepare() create, enlarge or recolour the bitmap, then
 * blends from its top left corner. The bitmap never shrinks and holds one colour at a time, so
 * alternating colours cost a refill at each change.
 */
#include "gui/translucent_fill.h"

#include <algorithm>

bool TranslucentFill::prepare(int32_t width, int32_t height, uint32_t pixel) {
    // After one failed creation this object draws nothing more, instead of trying again for each
    // rectangle.
    if (failed_)
        return false;
    if (bits_ != nullptr && width <= width_ && height <= height_) {
        if (pixel != pixel_) {
            // GDI may still hold a batched blend that reads these pixels, so it has to finish
            // before they are overwritten.
            GdiFlush();
            std::fill_n(bits_, static_cast<size_t>(width_) * static_cast<size_t>(height_), pixel);
            pixel_ = pixel;
        }
        return true;
    }
    if (!memory_) {
        memory_.reset(CreateCompatibleDC(target_));
        if (!memory_) {
            failed_ = true;
            return false;
        }
    }
    // Grown to the larger of the old and the asked size, so a paint of rows
    // of one width makes it once.
    const int32_t newWidth = std::max(width, width_);
    // Each side grows by itself: a 100 x 20 bitmap asked for 50 x 30 becomes 100 x 30.
    const int32_t newHeight = std::max(height, height_);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = newWidth;
    info.bmiHeader.biHeight = -newHeight;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    BitmapHandle bitmap(CreateDIBSection(memory_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || bits == nullptr) {
        failed_ = true;
        return false;
    }
    // GDI does not delete a bitmap that is selected into a context, so the old one is deselected
    // before bitmap_ gives it up.
    selection_.restore();
    selection_ = SelectedObject(memory_.get(), bitmap.get());
    bitmap_ = std::move(bitmap);
    bits_ = static_cast<uint32_t*>(bits);
    width_ = newWidth;
    height_ = newHeight;
    std::fill_n(bits_, static_cast<size_t>(width_) * static_cast<size_t>(height_), pixel);
    pixel_ = pixel;
    return true;
}

void TranslucentFill::fill(const RECT& rect, COLORREF colour, uint8_t alpha) {
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return;
    // A COLORREF has red in its low byte, a 32-bit DIB pixel has blue there: RGB(255, 128, 0)
    // becomes 0xFF8000.
    const uint32_t pixel = (static_cast<uint32_t>(GetRValue(colour)) << 16) |
                           (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
    if (!prepare(width, height, pixel))
        return;
    // The last 0 turns off per-pixel alpha, so the zero top byte of the pixels has no effect.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
    AlphaBlend(target_, rect.left, rect.top, width, height, memory_.get(), 0, 0, width, height, blend);
}
