#include "gui/focus_check_gate.h"

bool FocusCheckGate::mayRunNow() noexcept {
    if (depth_ > 0) {
        owed_ = true;
        return false;
    }
    owed_ = false;
    return true;
}

bool FocusCheckGate::takePosted() noexcept {
    posted_ = false;
    if (!owed_)
        return false;
    return mayRunNow();
}

void FocusCheckGate::release() {
    if (--depth_ > 0 || !owed_ || posted_)
        return;
    posted_ = post_ && post_();
    // Nobody to post to: the window is gone, and with it the pair.
    if (!posted_)
        owed_ = false;
}
