#pragma once
// An input mode: owns the meaning of the mouse and the keyboard in the main
// window for a while. The window offers every message to its modes, newest
// first, before its own handlers.
#include <windows.h>

#include <cstdint>

#include "gui/window.h"

// Shift, Ctrl and Alt as the keyboard holds them now.
struct ModifierState {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// A handling result: this mode is done (removed when it is still the
// newest) and the message goes on to the next mode, as if it had not handled it.
constexpr int64_t kModeDoneMessagePasses = -2;

class WinMode {
public:
    virtual ~WinMode() = default;

    // 0 lets the next mode (then the window) see the message; -1 handled and
    // this mode is done (removed when it is still the newest); any other
    // value handled (kModeDoneMessagePasses: done, and not handled). Keys go to onEnter, onEscape or onKeyDown, button
    // presses to their operations; anything else is 0.
    virtual int64_t handleMessage(UINT message, const WinMsgContext& context);
    virtual int64_t onCommand(const WinMsgContext& context) { return 0; }
    virtual int64_t onMouseMove(const WinMsgContext& context) { return 0; }
    // Whether the mode ends when the window loses the mouse capture, and what
    // it undoes then.
    virtual bool endsOnCaptureLoss() const { return false; }
    virtual void onCaptureLost() {}
    // Whether the mode ends when the window loses the keyboard focus: a mode
    // that waits for a key-up would otherwise never see it, as the key-up goes
    // to whichever window has the focus then.
    virtual bool endsOnFocusLoss() const { return false; }
    virtual void onFocusLost() {}
    ModifierState modifierState() const;
    virtual int64_t onLButtonDown(const WinMsgContext& context) { return 0; }
    virtual int64_t onLButtonDblClk(const WinMsgContext& context) { return 0; }
    virtual int64_t onRButtonDown(const WinMsgContext& context) { return 0; }
    virtual int64_t onKeyDown(const WinMsgContext& context) { return 0; }
    virtual int64_t onEnter(const WinMsgContext& context) { return 0; }
    virtual int64_t onEscape(const WinMsgContext& context) { return 0; }

protected:
    // The keys and button presses as the base routes them; 0 for the rest.
    int64_t routeInput(UINT message, const WinMsgContext& context);
};
