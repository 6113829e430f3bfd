#pragma once
// The main window's saved placement: outer position and size in screen
// coordinates, as CreateWindowEx takes them and GetWindowRect reports them.
#include <windows.h>

#include <cstdint>

struct WindowPlacement {
    int32_t xLeft = 0;
    int32_t yTop = 0;
    int32_t cxWidth = 0;
    int32_t cyHeight = 0;
};

// At least 200 x 150, no larger than the work area, and moved inside it. The
// minimum comes first, so a work area narrower than 200 gives its own width.
void fit_to_work_area(WindowPlacement& placement, const RECT& work);

// The work area of the monitor nearest to the placement, or the primary
// screen when there is no monitor.
RECT work_area_near(const WindowPlacement& placement);
