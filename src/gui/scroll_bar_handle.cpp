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
