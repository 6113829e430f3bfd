/*
 * Sends key and button presses to the handler for each, either from the base handleMessage or from
 * a derived one that calls routeInput.
 */
#include "modes/win_mode.h"

namespace {

bool keyDown(int key) {
    // The high bit is set while the key is down, which makes the value negative.
    return GetKeyState(key) < 0;
}

}  // namespace

int64_t WinMode::handleMessage(UINT message, const WinMsgContext& context) {
    return routeInput(message, context);
}

int64_t WinMode::routeInput(UINT message, const WinMsgContext& context) {
    switch (message) {
    case WM_KEYDOWN:
        // Enter and Escape do not reach onKeyDown.
        if (context.wParam == VK_RETURN)
            return onEnter(context);
        if (context.wParam == VK_ESCAPE)
            return onEscape(context);
        return onKeyDown(context);
    case WM_LBUTTONDOWN: return onLButtonDown(context);
    case WM_LBUTTONDBLCLK: return onLButtonDblClk(context);
    case WM_RBUTTONDOWN: return onRButtonDown(context);
    default: return 0;
    }
}

ModifierState WinMode::modifierState() const {
    return ModifierState{keyDown(VK_SHIFT), keyDown(VK_CONTROL), keyDown(VK_MENU)};
}
