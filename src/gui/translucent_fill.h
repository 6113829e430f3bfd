#pragma once
// Translucent rectangles: a bitmap of the colour blended over the rectangle
// with a constant alpha. The memory context and its bitmap are made once per
// paint, not per rectangle, which costs ten times the blend itself; the bitmap
// is as large as the rectangles, since stretching one pixel over each of them
// costs more than the blend.
#include <windows.h>

#include <cstdint>
#include <utility>

#include "gui/gdi_handles.h"

class TranslucentFill {
public:
    // Nothing is created until the first fill.
    explicit TranslucentFill(HDC target) noexcept : target_(target) {}
    TranslucentFill(const TranslucentFill&) = delete;
    TranslucentFill& operator=(const TranslucentFill&) = delete;

    // Nothing for an empty rectangle, or when the pixel cannot be made.
    void fill(const RECT& rect, COLORREF colour, uint8_t alpha);

private:
    // A bitmap of at least this size filled with the colour; false when it
    // cannot be made.
    bool prepare(int32_t width, int32_t height, uint32_t pixel);

    HDC target_;
    bool failed_ = false;
    MemoryDc memory_;
    BitmapHandle bitmap_;
    SelectedObject selection_;
    uint32_t* bits_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t pixel_ = 0;
};
