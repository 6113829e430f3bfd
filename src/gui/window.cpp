/*
 * Connects Window objects to native windows and routes their messages. Registration installs
 * windowProc, which at WM_CREATE stores the object in the window's user data; later messages find
 * it there and go to dispatch(). That offers each message to handleMessage() first, then to the
 * paint, command and mouse handlers, and last to the system. The link has two halves, the user
 * data and hwnd_, and both are cleared by the window's last message or by the object's destructor.
 */
#include "gui/window.h"

#include <cstring>
#include <exception>
#include <utility>

#include "gui/escaped_exception.h"
#include "gui/win_device_context.h"

namespace {

Window*& gauge_object() {
    static Window* object = nullptr;
    return object;
}

// GetKeyState sets the high bit of its result while the key is down.
constexpr unsigned kKeyDownBit = 0x8000;

bool key_down(int key) {
    return (static_cast<unsigned short>(GetKeyState(key)) & kKeyDownBit) != 0;
}

}  // namespace

// The object has to be set before a window of the gauge class is created, since WM_CREATE reads
// it; the previous one is returned so that a caller can put it back.
Window* set_gauge_window_object(Window* object) noexcept {
    return std::exchange(gauge_object(), object);
}

std::error_code register_window_class(WNDCLASSEXA windowClass) {
    // Both fields are set on a copy, so whatever size or procedure the caller filled in is
    // replaced and its own structure stays unchanged.
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Window::windowProc;
    if (RegisterClassExA(&windowClass) != 0)
        return {};
    const DWORD error = GetLastError();
    // An existing class counts as success, so registration can be repeated; the earlier
    // registration stays in force.
    if (error == ERROR_CLASS_ALREADY_EXISTS)
        return {};
    return std::error_code(static_cast<int>(error), std::system_category());
}

Window::~Window() {
    const HWND window = std::exchange(hwnd_, nullptr);
    if (window == nullptr || !IsWindow(window))
        return;
    // The handle may by now belong to another window; one that is not bound to this object is left
    // alone.
    if (reinterpret_cast<Window*>(GetWindowLongPtrA(window, GWLP_USERDATA)) != this)
        return;
    // Unbound first, because DestroyWindow sends its messages before it returns, and they must not
    // be dispatched to an object whose derived part is already destroyed.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

LRESULT CALLBACK Window::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // An exception must not pass into the system code that calls this procedure; it is reported
    // here and the message gets default handling.
    try {
        auto* bound = reinterpret_cast<Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (bound != nullptr && bound->hwnd_ == window) {
            if (message != WM_NCDESTROY)
                return bound->dispatch(message, wParam, lParam);
            // The window's last message: the object forgets it, so that its
            // end destroys nothing and a later handle of the same value is
            // never taken for it.
            const LRESULT result = bound->dispatch(message, wParam, lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            bound->hwnd_ = nullptr;
            return result;
        }
        // Messages that come before WM_CREATE, such as WM_NCCREATE, find no bound object and get
        // default handling.
        if (message != WM_CREATE)
            return DefWindowProcA(window, message, wParam, lParam);

        char className[40] = {};
        if (GetClassNameA(window, className, sizeof(className)) == 0)
            className[0] = '\0';
        Window* object = nullptr;
        if (std::strcmp(className, gauge_class_name) == 0) {
            object = gauge_object();
        } else if (const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam)) {
            object = static_cast<Window*>(create->lpCreateParams);
        }
        if (object == nullptr)
            return DefWindowProcA(window, message, wParam, lParam);
        // Both halves are set before dispatching, so WM_CREATE handling can already use hwnd_, and
        // messages sent to the window meanwhile reach the object.
        object->hwnd_ = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        return object->dispatch(message, wParam, lParam);
    } catch (const std::exception& e) {
        reportEscapedException(window, e.what());
    } catch (...) {
        reportEscapedException(window, "unknown exception type");
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT Window::dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    WinMsgContext context;
    context.wParam = static_cast<uint64_t>(wParam);
    context.lParam = static_cast<int64_t>(lParam);
    // GetKeyState follows the thread's message queue, so these are the modifiers as of the message
    // being handled, not of this instant.
    context.shift = key_down(VK_SHIFT);
    context.ctrl = key_down(VK_CONTROL);
    context.alt = key_down(VK_MENU);

    // Zero means handled and ends the message here; any other result lets it go on to the cases
    // below.
    if (handleMessage(message, context) == 0)
        return 0;

    switch (message) {
    case WM_PAINT: {
        WinDeviceContext target(hwnd_, doubleBuffered());
        paint(target);
        // Needed for the buffer to reach the window; if paint() throws, this is skipped and the
        // destructor of target still ends the paint.
        target.finish();
        return 0;
    }
    case WM_ERASEBKGND:
        // Painting covers the whole invalid rectangle.
        return 1;
    case WM_COMMAND:
        if (onCommand(context) == 0)
            return 0;
        break;
    case WM_MOUSEMOVE:
        if (onMouseMove(context) == 0)
            return 0;
        break;
    default: break;
    }
    return DefWindowProcA(hwnd_, message, wParam, lParam);
}
