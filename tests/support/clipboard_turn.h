#pragma once
// The clipboard opened the way another program would: it waits its turn.
// Wine's bridge to the X clipboard opens the clipboard after every change to
// offer it to X; on a busy machine it can hold it past the program's own one
// retry, which is not what a test of the program's clipboard use is about.
#include <windows.h>

#include <utility>

#include "util/clipboard.h"

namespace testing_support {

constexpr DWORD kClipboardFreeWithinMs = 10'000;
constexpr DWORD kClipboardRetryPauseMs = 20;

// A pause of kClipboardRetryPauseMs. The holder may be asking this thread's
// window for a promised text: sent messages are answered meanwhile.
inline void pause_answering_sent_messages() {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kClipboardRetryPauseMs, QS_SENDMESSAGE);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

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
        pause_answering_sent_messages();
    }
}

// Waits until the clipboard can be opened, at most kClipboardFreeWithinMs.
// It tries with a window of its own: Wine lets any thread open a clipboard
// that another opened without a window, and the close would end that one.
inline void wait_for_clipboard_to_come_free() {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    const DWORD deadline = GetTickCount() + kClipboardFreeWithinMs;
    while (GetTickCount() < deadline) {
        if (probe != nullptr && OpenClipboard(probe)) {
            CloseClipboard();
            break;
        }
        pause_answering_sent_messages();
    }
    if (probe != nullptr)
        DestroyWindow(probe);
}

// While it lives, the program's one retry to open the clipboard comes once
// the clipboard came free rather than after a fixed pause: a test of what the
// program puts on the clipboard then does not depend on how long Wine's bridge
// holds it. Tests of the retry itself set their own wait over this one.
class ProgramWaitsItsClipboardTurn {
public:
    ProgramWaitsItsClipboardTurn()
        : previous_(set_clipboard_retry_wait([](DWORD) { wait_for_clipboard_to_come_free(); })) {}
    ~ProgramWaitsItsClipboardTurn() { set_clipboard_retry_wait(std::move(previous_)); }
    ProgramWaitsItsClipboardTurn(const ProgramWaitsItsClipboardTurn&) = delete;
    ProgramWaitsItsClipboardTurn& operator=(const ProgramWaitsItsClipboardTurn&) = delete;

private:
    ClipboardRetryWait previous_;
};

}  // namespace testing_support
