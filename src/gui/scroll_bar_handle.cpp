/*
 * Drives a window's scroll bar while keeping apart the position Windows stores and the one on
 * screen. After setPos the two may differ; redrawDue compares them and redraw brings the screen
 * level, while set changes range and position together and leaves nothing due.
 */
#include "gui/scroll_bar_handle.h"

namespace {

void store_position(HWND window, int bar, int32_t pos, bool draw) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(window, bar, &info, draw ? TRUE : FALSE);
}

int32_t stored_position(HWND window, int bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

}  // namespace

void ScrollBarHandle::set(int32_t max, int32_t pos) {
    // Stored first because clamp reads it: set(10, 25) shows the bar at 10.
    maximum = max < 0 ? 0 : max;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE;
    info.nMin = 0;
    info.nMax = maximum;
    SetScrollInfo(window, bar, &info, FALSE);
    drawn = clamp(pos);
    SetScrollPos(window, bar, drawn, TRUE);
}

void ScrollBarHandle::setPos(int32_t pos) {
    store_position(window, bar, clamp(pos), false);
}

bool ScrollBarHandle::redrawDue() const {
    return window != nullptr && stored_position(window, bar) != drawn;
}

void ScrollBarHandle::redraw() {
    if (!redrawDue())
        return;
    // Read before the old position is written back below, which overwrites the stored one.
    const int32_t pos = stored_position(window, bar);
    // A bar redraws only for a change of position, so it is handed the
    // position it shows first.
    store_position(window, bar, drawn, false);
    store_position(window, bar, pos, true);
    drawn = pos;
}

int32_t ScrollBarHandle::trackPos(int32_t fallback) const {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_TRACKPOS;
    if (!GetScrollInfo(window, bar, &info))
        return fallback;
    return info.nTrackPos;
}
