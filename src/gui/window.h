#pragma once
// Every window of the program that is not a dialog is an object derived from
// Window. One window procedure serves all their classes: it binds the handle
// to its object at WM_CREATE, turns messages into calls of the object's
// operations and never lets an exception out.
#include <windows.h>

#include <cstdint>
#include <system_error>

#include "gui/view_hit.h"

class DeviceContext;

// One window message as windows and input modes see it.
struct WinMsgContext {
    uint64_t wParam = 0;
    int64_t lParam = 0;
    ViewHit hit;
    // The high bit of GetKeyState when the message was dispatched.
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

class Window {
public:
    explicit Window(HINSTANCE instance = nullptr) noexcept : instance_(instance) {}
    // A window still bound is unbound first, so that the messages of its
    // destruction go to the default procedure and not to a half-ended
    // object, then destroyed. A window destroyed earlier unbound itself.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // 0: handled, and 0 goes back to Windows; anything else lets dispatch go
    // on with its own processing.
    virtual int64_t handleMessage(UINT message, const WinMsgContext& context) = 0;
    virtual int64_t onCommand(const WinMsgContext& context) { return 1; }
    virtual int64_t onMouseMove(const WinMsgContext& context) { return 1; }
    virtual void paint(DeviceContext& target) {}
    virtual bool doubleBuffered() const { return false; }

    // The procedure of every window class whose windows are Window objects.
    // The creator passes its object as the CreateWindowEx parameter.
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd() const noexcept { return hwnd_; }
    HINSTANCE instance() const noexcept { return instance_; }

protected:
    HWND hwnd_ = nullptr;
    HINSTANCE instance_ = nullptr;
};

// Registers a class whose windows are Window objects: `windowClass` with
// Window::windowProc as its procedure. A class already registered counts as
// registered; any other failure is returned with its code.
std::error_code register_window_class(WNDCLASSEXA windowClass);

// Windows of this class are created by dialog templates, which cannot pass an
// object: they bind to the one program-wide gauge object.
inline constexpr char gauge_class_name[] = "Norvo_Gauge";
// Sets that object; returns the previous one. Until one is set, gauge windows
// get default processing only.
Window* set_gauge_window_object(Window* object) noexcept;
