/*
 * Returns 1 for keys, scrolling and button messages, so no older mode or the window handles them.
 */
#include "modes/empty_window.h"

int64_t EmptyWindow::handleMessage(UINT message, const WinMsgContext&) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return 1;
    default: return 0;
    }
}
