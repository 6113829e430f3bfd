#pragma once
// Translucent rectangles: one pixel of the colour stretched over the
// rectangle with a constant alpha. The memory context and its pixel are made
// once per paint, not per rectangle, which costs ten times the blend itself.
#include <windows.h>

#include <cstdint>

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
    bool prepare();

    HDC target_;
    bool tried_ = false;
    MemoryDc memory_;
    BitmapHandle pixel_;
    SelectedObject selection_;
    uint32_t* bits_ = nullptr;
};
