/*
 * Passes window messages to a stack of input modes and drops modes that have finished. The list is
 * shared with the modes themselves, which may change it from inside a handler, so each removal
 * first checks that the front is still the mode just called.
 */
#include "modes/win_mode_list.h"

#include <stdexcept>

void pushNewestMode(WinModeList& modes, std::shared_ptr<WinMode> mode) {
    if (modes.size() >= kMaxInputModes)
        throw std::length_error("list too long");
    modes.push_front(std::move(mode));
}

int64_t offerToModes(WinModeList& modes, UINT message, const WinMsgContext& context) {
    // A copy: modes may add or remove modes while they handle the message.
    const WinModeList offered = modes;
    for (const std::shared_ptr<WinMode>& mode : offered) {
        int64_t result = mode->handleMessage(message, context);
        // A second chance only: a nonzero answer from handleMessage, even -1, keeps onCommand from
        // being called.
        if (result == 0 && message == WM_COMMAND)
            result = mode->onCommand(context);
        if (result == 0 && message == WM_MOUSEMOVE)
            result = mode->onMouseMove(context);
        if (result == kModeDoneMessagePasses) {
            // With modes A, B in the list, B's answer reaches this test while A is in front, so B
            // stays listed.
            if (!modes.empty() && modes.front() == mode)
                modes.pop_front();
            continue;
        }
        if (result != 0) {
            if (result == -1 && !modes.empty() && modes.front() == mode)
                modes.pop_front();
            return result;
        }
    }
    return 0;
}

bool endNewestModeOn(WinModeList& modes, ModeLoss loss) {
    if (modes.empty())
        return false;
    // Held here: the mode's handler may empty the list.
    const std::shared_ptr<WinMode> newest = modes.front();
    if (loss == ModeLoss::Capture) {
        if (!newest->endsOnCaptureLoss())
            return false;
        newest->onCaptureLost();
    } else {
        if (!newest->endsOnFocusLoss())
            return false;
        newest->onFocusLost();
    }
    // The handler may have pushed a successor, which must not be popped in its place.
    if (!modes.empty() && modes.front() == newest)
        modes.pop_front();
    return true;
}
