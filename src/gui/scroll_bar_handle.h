#pragma once
// One scroll bar of the main window, remembering the range the view set.
#include <windows.h>

#include <cstdint>

struct ScrollBarHandle {
    HWND window = nullptr;
    int bar = SB_VERT;
    int32_t maximum = 0;

    // Range 0..max (a negative max counts as 0) and the position clamped into it.
    void set(int32_t max, int32_t pos);
    void setPos(int32_t pos) const;
    int32_t clamp(int32_t pos) const { return pos < 0 ? 0 : (pos > maximum ? maximum : pos); }
    // The 32-bit thumb position while it is dragged (the bar's position
    // otherwise); `fallback`, the 16-bit position of the scroll message,
    // when the bar cannot be read.
    int32_t trackPos(int32_t fallback) const;
};
