#pragma once
// What the view's input mode asks of the main window beyond what every mode
// may: opening rows, the separator, reloading, the menu and messages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "modes/mode_host.h"

class IDispModeHost : public IModeHost {
public:
    // Opens the pair of the row shown at that view position.
    virtual void openRow(int32_t viewRow) = 0;
    virtual void centreSeparator() = 0;
    // Reads both sides again (after a shell command changed them).
    virtual void reloadPair() = 0;
    // The window was opened on two paths given on the command line.
    virtual bool startedWithPair() const = 0;
    // Compared pairs open, the shown one and those it was opened from.
    virtual size_t selectionCount() const = 0;
    // The menu's enabled and checked states brought up to date.
    virtual void updateMenuStates() = 0;
    virtual std::string title() const = 0;
    virtual LRESULT sendMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void postMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};
