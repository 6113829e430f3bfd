#include "gui/scroll_bar_handle.h"

void ScrollBarHandle::set(int32_t max, int32_t pos) {
    maximum = max < 0 ? 0 : max;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE;
    info.nMin = 0;
    info.nMax = maximum;
    SetScrollInfo(window, bar, &info, FALSE);
    SetScrollPos(window, bar, clamp(pos), TRUE);
}

void ScrollBarHandle::setPos(int32_t pos) const {
    SetScrollPos(window, bar, clamp(pos), TRUE);
}

int32_t ScrollBarHandle::trackPos(int32_t fallback) const {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_TRACKPOS;
    if (!GetScrollInfo(window, bar, &info))
        return fallback;
    return info.nTrackPos;
}
