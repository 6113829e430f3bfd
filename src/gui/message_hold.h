#pragma once
// While a progress dialog pumps the thread's messages in the middle of an
// operation, the main window must not start a command or end itself: the
// operation still uses the window, its view and its selection. The messages
// that would do so are kept here and posted again, in their order, once the
// last progress dialog is gone. What the operation itself sends outside the
// pump is never held.
#include <windows.h>

#include <vector>

class MessageHold {
public:
    // Marks one pass of a progress dialog over the queue.
    class PumpScope {
    public:
        explicit PumpScope(MessageHold& hold) noexcept : hold_(hold) { ++hold_.pumpDepth_; }
        ~PumpScope() { --hold_.pumpDepth_; }
        PumpScope(const PumpScope&) = delete;
        PumpScope& operator=(const PumpScope&) = delete;

    private:
        MessageHold& hold_;
    };

    // Close, commands, dropped files, the update result and the find
    // dialog's request.
    static bool startsCommandOrEnds(UINT message);

    bool pumping() const noexcept { return pumpDepth_ > 0; }
    // True when the message was kept for later: the window must not act on it.
    bool keepWhilePumping(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void dialogOpened() noexcept { ++liveDialogs_; }
    // The last dialog's end posts every kept message again to its window.
    void dialogClosed();

    int liveDialogs() const noexcept { return liveDialogs_; }
    size_t heldCount() const noexcept { return held_.size(); }

private:
    int pumpDepth_ = 0;
    int liveDialogs_ = 0;
    std::vector<MSG> held_;
};
