/*
 * Stores a percentage received by message and paints it as a framed bar, filled from the left.
 */
#include "gui/progress_control.h"

#include "gui/device_context.h"

int64_t ProgressControl::handleMessage(UINT message, const WinMsgContext& context) {
    if (message != kSetPercent)
        return 1;
    // Compared unsigned and before narrowing, so a negative value turns into a huge one and ends
    // as 100.
    const auto requested = static_cast<WPARAM>(context.wParam);
    percent_ = requested <= static_cast<WPARAM>(kFull) ? static_cast<int32_t>(requested) : kFull;
    InvalidateRect(hwnd_, nullptr, FALSE);
    // Paints at once instead of waiting for the thread to get back to its message queue.
    UpdateWindow(hwnd_);
    return 0;
}

void ProgressControl::paint(DeviceContext& target) {
    RECT client{};
    GetClientRect(hwnd_, &client);
    FrameRect(target.hdc(), &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    // An inner width of 198 at 25 percent fills 198 * 25 / 100 = 49 pixels. At 100 percent split
    // equals inner.right and the unfilled part is skipped.
    const LONG split = inner.left + static_cast<LONG>(static_cast<uint32_t>(inner.right - inner.left) *
                                                      static_cast<uint32_t>(percent_) / kFull);
    if (split < inner.right) {
        target.setBackgroundColor(GetSysColor(COLOR_CAPTIONTEXT));
        target.drawText(split, inner.top, RECT{split, inner.top, inner.right, inner.bottom}, "", true);
    }
    if (inner.left < split) {
        target.setBackgroundColor(GetSysColor(COLOR_ACTIVECAPTION));
        target.drawText(inner.left, inner.top, RECT{inner.left, inner.top, split, inner.bottom}, "", true);
    }
}
