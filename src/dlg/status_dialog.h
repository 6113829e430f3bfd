#pragma once
// The on-screen progress of a long operation on the UI thread: a modeless
// "Please Wait..." window with the step text, a bar and Cancel. While it
// lives its owner window is disabled; its progress calls pump the thread's
// messages so that windows stay painted, while the owner's hold keeps back
// whatever would start a command or close it. Keys typed before it showed
// stay queued for the owner.
//
// The window has a thread of its own, which answers Cancel, Escape and
// repaints whatever the operation does, and takes the window with it when it
// ends: the window goes at once when the operation ends. (Hidden first, as
// DestroyWindow does, a window under Wine without a window manager stays on
// screen up to 2 s more while Wine waits for one to confirm it.) Each pass of
// the operation's pump also lets that thread handle everything queued for the
// window before the pass, so what the user did before it is seen by it.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string_view>

#include "dlg/dialog.h"
#include "dlg/status_owner.h"
#include "util/kernel_handle.h"
#include "util/status_io.h"

class StatusDialog : public StatusIO, public Dialog {
public:
    static constexpr uint16_t kTemplateId = 8;
    static constexpr int kTextId = 181;
    static constexpr int kBarId = 182;
    static constexpr int kBarRange = 1000;
    // While the bar stands still, the queue is pumped on every this-many-plus-one-th call.
    static constexpr int16_t kSkippedPolls = 50;
    // Pumping costs about 50 microseconds under Wine even on an empty queue,
    // and a move of the bar repaints it at once: progress pumps and moves the
    // bar at most this often (the end of a step shows at once). Cancel is
    // still seen this quickly.
    static constexpr ULONGLONG kPumpIntervalMs = 10;

    // Shows the dialog over the owner's window and disables that window.
    StatusDialog(StatusOwner owner, int16_t steps);
    // Gives the owner's window back the enabled state it had before and the
    // activation to the window that had it, then ends the dialog's thread,
    // which takes the window with it. Under a modal dialog the owner's window
    // stays disabled.
    ~StatusDialog() override;

    void setStep(std::string_view text) override;
    bool poll() override;
    bool isLive() override { return true; }
    bool progress(int total, int done) override;
    bool aborted() override { return abort_.load(std::memory_order_acquire); }

    // Shows a text without changing the step or the bar.
    void setMessage(std::string_view text);

    // On the dialog's thread.
    int onCommand(int id, int notifyCode) override;

    // 0 pumps whenever the skip counter lets it (for measuring the cost).
    ULONGLONG pumpIntervalMs = kPumpIntervalMs;
    // Passes over the queue so far.
    uint64_t queuePasses = 0;

private:
    static DWORD WINAPI windowThreadMain(void* dialog);
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The dialog's thread: makes the window, reports it made (or not) and
    // runs its messages until the operation ends.
    void runWindowThread();
    // On the dialog's thread: handles every message queued for it so far;
    // false once the quit came.
    bool handleQueued();
    // On the dialog's thread: the next message it handles now, false when
    // none is left.
    bool takeDialogMessage(MSG& message) const;
    // Brings the control up to the bar position.
    void showBar();
    // The next message of the operation's thread its pump handles now,
    // false when none is left.
    bool takeMessage(MSG& message) const;
    // The window that gets the activation back when the dialog goes.
    HWND activationHeir() const;

    MessageHold& hold_;
    StatusDialog* previousLive_ = nullptr;
    // Whether the owner's window was enabled when the dialog opened.
    bool ownerWasEnabled_ = true;
    // Active when the dialog opened; it gets the activation back at the end.
    HWND activeBefore_ = nullptr;
    std::atomic<bool> abort_{false};
    int32_t lastPollPosition_ = 0;
    int16_t skipCounter_ = 0;
    ULONGLONG lastPumpTick_ = 0;
    int shownBar_ = 0;
    // When the dialog showed, in the time base of the messages.
    DWORD shownTick_ = 0;
    KernelHandle windowReady_;
    KernelHandle windowThread_;
    DWORD windowThreadId_ = 0;
    DWORD ownerThreadId_ = 0;
    EditText text_{*this, kTextId};
    ProgressItem bar_{*this, kBarId};
};
