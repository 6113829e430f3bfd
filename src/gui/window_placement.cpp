/*
 * Brings a window placement onto a visible desktop area: one function picks the work area for a
 * placement, the other fits the placement into the area it is given.
 */
#include "gui/window_placement.h"

#include <algorithm>

void fit_to_work_area(WindowPlacement& p, const RECT& work) {
    p.cxWidth = std::max<int32_t>(p.cxWidth, 200);
    p.cyHeight = std::max<int32_t>(p.cyHeight, 150);
    p.cxWidth = std::min<int32_t>(p.cxWidth, work.right - work.left);
    p.cyHeight = std::min<int32_t>(p.cyHeight, work.bottom - work.top);
    // The size is already capped here, so this shift cannot pass the left edge: with work 0 to
    // 1920, x 1500 and width 800 become x 1120.
    if (p.xLeft + p.cxWidth > work.right)
        p.xLeft = work.right - p.cxWidth;
    if (p.yTop + p.cyHeight > work.bottom)
        p.yTop = work.bottom - p.cyHeight;
    p.xLeft = std::max<int32_t>(p.xLeft, work.left);
    p.yTop = std::max<int32_t>(p.yTop, work.top);
}

RECT work_area_near(const WindowPlacement& p) {
    const RECT wanted{p.xLeft, p.yTop, p.xLeft + p.cxWidth, p.yTop + p.cyHeight};
    MONITORINFO info{};
    // GetMonitorInfo fails unless cbSize is set first.
    info.cbSize = sizeof(info);
    if (HMONITOR monitor = MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST);
        monitor != nullptr && GetMonitorInfoA(monitor, &info))
        return info.rcWork;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}
