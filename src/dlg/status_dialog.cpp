#include "dlg/status_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "gui/message_hold.h"
#include "gui/window.h"

using StatusDialogClass = DialogClass<StatusDialog>;

StatusDialog::StatusDialog(StatusOwner owner, int16_t steps)
    : StatusIO(steps), Dialog(kTemplateId, &owner.window, &StatusDialogClass::procedure), hold_(owner.hold) {
    previousLive_ = std::exchange(StatusDialogClass::live(), this);
    hold_.dialogOpened();
    ownerWasEnabled_ = IsWindowEnabled(owner_->hwnd()) != FALSE;
    activeBefore_ = GetActiveWindow();
    EnableWindow(owner_->hwnd(), FALSE);
    if (createModeless() != nullptr) {
        SendMessageW(bar_.control(), PBM_SETRANGE32, 0, kBarRange);
        ShowWindow(window_, SW_SHOW);
    }
    shownTick_ = GetTickCount();
}

StatusDialog::~StatusDialog() {
    // A dialog opened under another one hands the class back to it.
    if (StatusDialogClass::live() == this)
        StatusDialogClass::live() = previousLive_;
    EnableWindow(owner_->hwnd(), ownerWasEnabled_ ? TRUE : FALSE);
    if (created_) {
        // Going, the dialog would hand the activation to its owner, the main
        // window, which stays disabled under a modal dialog that opened this
        // one: then no window would get the keys any more. The window that
        // was active before takes it back first.
        if (GetActiveWindow() == window_ && activeBefore_ != nullptr && activeBefore_ != window_ &&
            IsWindow(activeBefore_) && IsWindowEnabled(activeBefore_))
            SetActiveWindow(activeBefore_);
        DestroyWindow(window_);
        created_ = false;
    }
    hold_.dialogClosed();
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
            return abort_;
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
        return abort_;
    }
    return poll();
}

bool StatusDialog::poll() {
    showBar();
    ++queuePasses;
    lastPumpTick_ = GetTickCount64();
    MessageHold::PumpScope pumping(hold_);
    MSG message{};
    while (takeMessage(message)) {
        if (message.message == WM_QUIT) {
            // The program is ending: the outer loop must still see the quit,
            // and the operation must stop.
            PostQuitMessage(static_cast<int>(message.wParam));
            abort_ = true;
            break;
        }
        // The dialog's keys, as in any dialog: Escape, and Enter on its one
        // button, cancel as a click on Cancel does.
        if (created_ && IsDialogMessageA(window_, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return abort_;
}

bool StatusDialog::takeMessage(MSG& message) const {
    constexpr UINT kQueued = PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | kQueued) ||
        PeekMessageA(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE | PM_QS_INPUT) ||
        PeekMessageA(&message, nullptr, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, PM_REMOVE | PM_QS_INPUT))
        return true;
    // A key goes to the window that has the focus when it is taken, and that
    // is now the dialog: keys typed before it showed (a user typing ahead at
    // the main window) would reach it and be lost, or Enter cancel the work.
    // They stay queued, and the keys behind them with them to keep the order;
    // the main window takes them once the operation has ended.
    MSG next{};
    if (!PeekMessageA(&next, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE | PM_QS_INPUT))
        return false;
    if (static_cast<LONG>(next.time - shownTick_) < 0)
        return false;
    return PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_QS_INPUT);
}

int StatusDialog::onCommand(int id, int) {
    if (id != IDCANCEL)
        return 0;
    abort_ = true;
    return 1;
}
