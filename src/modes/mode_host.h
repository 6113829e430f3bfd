#pragma once
// What the input modes may do to the main window: its cursor, the mouse
// capture, its mode list, repaints, and sorting by a column header. Tests
// give a recording host; the window gives itself.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "modes/cursor_kind.h"

class IDispWindowHost;
class WinMode;

class IModeHost {
public:
    virtual ~IModeHost() = default;
    virtual HWND hwnd() const = 0;
    // Sets the kind and shows its cursor.
    virtual void setCursorKind(CursorKind kind) = 0;
    // Puts the mode in front of the others (it becomes the newest).
    virtual void pushMode(std::shared_ptr<WinMode> mode) = 0;
    virtual void captureMouse() = 0;
    // The arrow cursor again, and the capture released without the window
    // taking it for a loss that ends the newest mode.
    virtual void endCapture() = 0;
    // The comparison view's way to the window.
    virtual IDispWindowHost& viewHost() = 0;
    // Paints what was invalidated, now.
    virtual void updateWindow() = 0;
    // Sorts the folder listing by that column of that side and compares again.
    virtual void sortByHeader(bool right, int32_t column) = 0;
};
