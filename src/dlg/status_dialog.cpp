#include "dlg/status_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "gui/message_hold.h"
#include "gui/sent_message_wait.h"
#include "gui/window.h"

namespace {

using StatusDialogClass = DialogClass<StatusDialog>;

// Sent by the operation's pump to the dialog: its thread handles whatever is
// queued for it before the pump goes on.
constexpr UINT kHandleQueued = WM_APP + 1;

}  // namespace

StatusDialog::StatusDialog(StatusOwner owner, int16_t steps)
    : StatusIO(steps), Dialog(kTemplateId, &owner.window, &StatusDialog::procedure), hold_(owner.hold) {
    previousLive_ = std::exchange(StatusDialogClass::live(), this);
    hold_.dialogOpened();
    ownerWasEnabled_ = IsWindowEnabled(owner_->hwnd()) != FALSE;
    activeBefore_ = GetActiveWindow();
    ownerThreadId_ = GetWindowThreadProcessId(owner_->hwnd(), nullptr);
    EnableWindow(owner_->hwnd(), FALSE);
    ensure_dialog_control_classes();
    windowReady_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (windowReady_)
        windowThread_.reset(CreateThread(nullptr, 0, &StatusDialog::windowThreadMain, this, 0, &windowThreadId_));
    // Showing the dialog tells the owner's window of the activation it loses.
    if (windowThread_)
        wait_answering_sent_messages(windowReady_.get());
}

StatusDialog::~StatusDialog() {
    // A dialog opened under another one hands the class back to it.
    if (StatusDialogClass::live() == this)
        StatusDialogClass::live() = previousLive_;
    EnableWindow(owner_->hwnd(), ownerWasEnabled_ ? TRUE : FALSE);
    // The window that was active before the dialog takes the activation back
    // (under a modal dialog that opened this one, that dialog: its owner stays
    // disabled), so that the keys go on reaching the program.
    if (created_ && GetForegroundWindow() == window_) {
        if (HWND heir = activationHeir())
            SetForegroundWindow(heir);
    }
    if (windowThread_) {
        PostThreadMessageW(windowThreadId_, WM_QUIT, 0, 0);
        wait_answering_sent_messages(windowThread_.get());
    }
    created_ = false;
    window_ = nullptr;
    hold_.dialogClosed();
}

HWND StatusDialog::activationHeir() const {
    if (activeBefore_ != nullptr && activeBefore_ != window_ && IsWindow(activeBefore_) &&
        IsWindowEnabled(activeBefore_) && IsWindowVisible(activeBefore_))
        return activeBefore_;
    HWND owner = owner_->hwnd();
    return IsWindowEnabled(owner) && IsWindowVisible(owner) ? owner : nullptr;
}

DWORD WINAPI StatusDialog::windowThreadMain(void* dialog) {
    static_cast<StatusDialog*>(dialog)->runWindowThread();
    return 0;
}

void StatusDialog::runWindowThread() {
    // One input state with the owner's thread, as when one thread had both:
    // the focus and the activation move between the dialog and the owner's
    // windows, and the keys typed ahead at the owner keep their window
    // (without one they would be dropped) until the dialog is gone.
    AttachThreadInput(GetCurrentThreadId(), ownerThreadId_, TRUE);
    HWND window = CreateDialogParamA(moduleInstance(), MAKEINTRESOURCEA(templateId_), owner_->hwnd(),
                                     &StatusDialog::procedure, reinterpret_cast<LPARAM>(this));
    if (window != nullptr) {
        window_ = window;
        created_ = true;
        SendMessageW(GetDlgItem(window, kBarId), PBM_SETRANGE32, 0, kBarRange);
        ShowWindow(window, SW_SHOW);
    }
    shownTick_ = GetTickCount();
    SetEvent(windowReady_.get());
    if (window == nullptr)
        return;
    // Until the quit the destructor posts; the keys typed ahead at the owner
    // stay queued, so the wait is for new messages only.
    while (handleQueued())
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0);
    // The object is going: nothing the window gets in its last moments
    // reaches it. The thread's end takes the window with it.
    SetWindowLongPtrW(window, DWLP_USER, 0);
}

INT_PTR CALLBACK StatusDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        SetWindowLongPtrW(window, DWLP_USER, lParam);
    auto* dialog = reinterpret_cast<StatusDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (dialog == nullptr)
        return FALSE;
    if (message == kHandleQueued) {
        dialog->handleQueued();
        return TRUE;
    }
    return dialog->dialogProc(message, wParam, lParam);
}

bool StatusDialog::handleQueued() {
    MSG message{};
    while (takeDialogMessage(message)) {
        if (message.message == WM_QUIT) {
            // For the thread's own loop, when this runs inside a pump's pass.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        // The dialog's keys, as in any dialog: Escape, and Enter on its one
        // button, cancel as a click on Cancel does.
        if (IsDialogMessageA(window_, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

bool StatusDialog::takeDialogMessage(MSG& message) const {
    constexpr UINT kQueued = PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | kQueued) ||
        PeekMessageA(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE | PM_QS_INPUT) ||
        PeekMessageA(&message, nullptr, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, PM_REMOVE | PM_QS_INPUT))
        return true;
    // A key goes to the window that has the focus when it is taken, and that
    // is now the dialog: keys typed before it showed (a user typing ahead at
    // the owner's window) would reach it and be lost, or Enter cancel the
    // work. They stay queued, and the keys behind them with them to keep the
    // order; the owner's window takes them once the dialog is gone. A release
    // first in the queue is of a key pressed before, whose press the owner
    // had (most often the one that started the operation: F5 let go after
    // the dialog came up): the dialog takes it, so that the Escape behind it
    // is not held back.
    MSG next{};
    if (!PeekMessageA(&next, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE | PM_QS_INPUT))
        return false;
    const bool release = next.message == WM_KEYUP || next.message == WM_SYSKEYUP;
    if (static_cast<LONG>(next.time - shownTick_) < 0 && !release)
        return false;
    return PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_QS_INPUT);
}

void StatusDialog::showBar() {
    if (!created_ || shownBar_ == barPosition)
        return;
    shownBar_ = barPosition;
    SendMessageW(bar_.control(), PBM_SETPOS, static_cast<WPARAM>(barPosition), 0);
}

void StatusDialog::setStep(std::string_view text) {
    text_.setText(text);
    StatusIO::setStep(text);
    showBar();
}

void StatusDialog::setMessage(std::string_view text) {
    text_.setText(text);
}

bool StatusDialog::progress(int total_, int done_) {
    int permille = 1000;
    if (total_ > 0)
        permille = static_cast<int>(std::min<int64_t>(1000, int64_t{std::max(done_, 0)} * 1000 / total_));
    const int position = baseOffset + stepIndex * stepWidth + permille * stepWidth / 1000;
    if (position == lastPollPosition_) {
        if (skipCounter_-- > 0)
            return aborted();
    }
    stepPermille = permille;
    barPosition = std::max(barPosition, position);
    lastPollPosition_ = position;
    skipCounter_ = kSkippedPolls;
    const bool due = pumpIntervalMs == 0 || GetTickCount64() - lastPumpTick_ >= pumpIntervalMs;
    // Under Wine every move of the bar repaints it at once, which costs more
    // than the pass itself: between passes the bar waits, except for the end
    // of a step, which shows at once.
    if (!due) {
        if (permille == 1000)
            showBar();
        return aborted();
    }
    return poll();
}

bool StatusDialog::poll() {
    showBar();
    ++queuePasses;
    lastPumpTick_ = GetTickCount64();
    {
        MessageHold::PumpScope pumping(hold_);
        MSG message{};
        while (takeMessage(message)) {
            if (message.message == WM_QUIT) {
                // The program is ending: the outer loop must still see the
                // quit, and the operation must stop.
                PostQuitMessage(static_cast<int>(message.wParam));
                abort_.store(true, std::memory_order_release);
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (created_)
        SendMessageA(window_, kHandleQueued, 0, 0);
    return aborted();
}

bool StatusDialog::takeMessage(MSG& message) const {
    // No keys: they go to the window with the focus, the dialog, whose
    // thread takes them (takeDialogMessage).
    constexpr UINT kQueued = PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT;
    return PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | kQueued) ||
           PeekMessageA(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE | PM_QS_INPUT) ||
           PeekMessageA(&message, nullptr, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, PM_REMOVE | PM_QS_INPUT);
}

int StatusDialog::onCommand(int id, int) {
    if (id != IDCANCEL)
        return 0;
    abort_.store(true, std::memory_order_release);
    // An operation that waits for its thread's messages wakes up at once.
    PostMessageW(owner_->hwnd(), WM_NULL, 0, 0);
    return 1;
}
