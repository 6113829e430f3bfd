/*
 * Filters window messages by number and queues copies of them while a pump pass is active. The
 * count of live dialogs, not the end of a pass, decides when the queue is posted back.
 */
#include "gui/message_hold.h"

#include <commdlg.h>

#include <utility>

#include "util/logging.h"
#include "util/win_error.h"

namespace {

// The main window's private message that carries an update check's result.
constexpr UINT kUpdateResultMessage = WM_APP + 2;

UINT find_request_message() {
    static const UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
    return message;
}

}  // namespace

bool MessageHold::startsCommandOrEnds(UINT message) {
    switch (message) {
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_DROPFILES:
    case kUpdateResultMessage: return true;
    // The find request's number is known only at run time, so it cannot be a case label. Zero
    // means the registration failed and must match nothing.
    default: return message != 0 && message == find_request_message();
    }
}

bool MessageHold::keepWhilePumping(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!pumping() || !startsCommandOrEnds(message))
        return false;
    MSG kept{};
    kept.hwnd = window;
    kept.message = message;
    kept.wParam = wParam;
    kept.lParam = lParam;
    held_.push_back(kept);
    return true;
}

void MessageHold::dialogClosed() {
    if (liveDialogs_ > 0)
        --liveDialogs_;
    if (liveDialogs_ > 0)
        return;
    // Taken out first, so held_ is already empty while the messages are posted.
    std::vector<MSG> kept = std::exchange(held_, {});
    for (const MSG& message : kept) {
        if (!PostMessageA(message.hwnd, message.message, message.wParam, message.lParam))
            logging::error("posting held message {} again failed: {}", message.message, WinError::fromLastError().text);
    }
}
