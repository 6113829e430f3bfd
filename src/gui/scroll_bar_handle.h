#pragma once
// One scroll bar of the main window, remembering the range the view set.
#include <windows.h>

#include <cstdint>

struct ScrollBarHandle {
    HWND window = nullptr;
    int bar = SB_VERT;
    int32_t maximum = 0;
    // The position the bar shows on screen, behind the stored one while a
    // redraw is due.
    int32_t drawn = 0;

    // Range 0..max (a negative max counts as 0) and the position clamped into
    // it, drawn at once.
    void set(int32_t max, int32_t pos);
    // Stores the position clamped into the range without drawing the bar:
    // under Wine a bar redraw costs many times the scroll it follows, so a
    // run of scrolls draws the bar once, by `redraw`.
    void setPos(int32_t pos);
    bool redrawDue() const;
    // Draws the bar at its stored position when it shows another one.
    void redraw();
    int32_t clamp(int32_t pos) const { return pos < 0 ? 0 : (pos > maximum ? maximum : pos); }
    // The 32-bit thumb position while it is dragged (the bar's position
    // otherwise); `fallback`, the 16-bit position of the scroll message,
    // when the bar cannot be read.
    int32_t trackPos(int32_t fallback) const;
};
