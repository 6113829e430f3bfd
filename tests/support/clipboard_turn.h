#pragma once
// The clipboard opened the way another program would: it waits its turn.
// Wine's bridge to the X clipboard opens the clipboard after every change to
// offer it to X; on a busy machine it can hold it past the program's own one
// retry, which is not what a test of the program's clipboard use is about.
#include <windows.h>

#include "util/clipboard.h"

namespace testing_support {

constexpr DWORD kClipboardFreeWithinMs = 10'000;
constexpr DWORD kClipboardRetryPauseMs = 20;

// Calls use(clipboard) with the clipboard open, or with it not open once
// kClipboardFreeWithinMs passed without it coming free.
template <typename Use>
void with_clipboard_turn(HWND owner, Use use) {
    const DWORD deadline = GetTickCount() + kClipboardFreeWithinMs;
    for (;;) {
        Clipboard clipboard(owner);
        if (clipboard.opened || GetTickCount() >= deadline) {
            use(clipboard);
            return;
        }
        // The holder may be asking this thread's window for a promised
        // text: answer sent messages while waiting.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kClipboardRetryPauseMs, QS_SENDMESSAGE);
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace testing_support
