/*
 * Builds the callback that posts the wake-up message and reports whether posting succeeded.
 */
#include "gui/bgd_progress_message.h"

BgdQueue::WakeOwner postBgdProgressTo(HWND window) {
    return [window] { return window != nullptr && PostMessageW(window, WM_APP_BGD_PROGRESS, 0, 0) != 0; };
}
