#pragma once
// The background queue's wake-up of its owner window: one posted message
// without data; the window then reads the queue's state under its lock.
#include <windows.h>

#include "bgd/bgd_queue.h"

constexpr UINT WM_APP_BGD_PROGRESS = WM_APP + 1;

// Posts WM_APP_BGD_PROGRESS to the window; fails (and the queue tries again
// later) for a null handle or when posting fails.
BgdQueue::WakeOwner postBgdProgressTo(HWND window);
