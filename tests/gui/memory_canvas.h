/*
 * Owns a device context and a pixel buffer tied together for the object's whole life: what is
 * drawn through dc() lands in memory that pixel() and count() read directly. The constructor
 * creates the bitmap, selects it and fills it, so a canvas starts in one known colour.
 */
#pragma once
// A 32-bit top-down bitmap in a memory device context, for painting tests
// that read the pixels back.
#include <windows.h>

#include <cstdint>

#include "gui/gdi_handles.h"

class MemoryCanvas {
public:
    MemoryCanvas(int width, int height, COLORREF fill = RGB(255, 255, 255))
        : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, which lets pixel() index by y
        // without flipping.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        bits_ = static_cast<const uint32_t*>(bits);
        selection_ = SelectedObject(dc_.get(), bitmap_.get());
        clear(fill);
    }

    void clear(COLORREF fill) {
        BrushHandle brush(CreateSolidBrush(fill));
        const RECT all{0, 0, width_, height_};
        FillRect(dc_.get(), &all, brush.get());
    }

    HDC dc() const { return dc_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }

    COLORREF pixel(int x, int y) const {
        // GDI may batch drawing calls, so they must be flushed before the memory is read directly.
        GdiFlush();
        // Rows of 32-bit pixels need no padding, so the stride is width_. The coordinates must lie
        // inside the canvas.
        const uint32_t value = bits_[y * width_ + x];
        // The DIB keeps red in the high byte and COLORREF in the low one: 0x00FF0000 becomes
        // RGB(255, 0, 0).
        return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    }
    // Pixels of the rectangle with that colour.
    int count(const RECT& r, COLORREF colour) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += pixel(x, y) == colour ? 1 : 0;
        return n;
    }

private:
    int width_;
    int height_;
    MemoryDc dc_;
    BitmapHandle bitmap_;
    // Declared after the context and the bitmap, so it is destroyed before either of them.
    SelectedObject selection_;
    const uint32_t* bits_ = nullptr;
};
