#pragma once
// A hidden window only to measure fonts on, for view tests that need a
// device context of a real window.
#include <windows.h>

class ScratchWindow {
public:
    ScratchWindow() : hwnd_(CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr)) {}
    ~ScratchWindow() { DestroyWindow(hwnd_); }
    ScratchWindow(const ScratchWindow&) = delete;
    ScratchWindow& operator=(const ScratchWindow&) = delete;
    HWND hwnd() const { return hwnd_; }

private:
    HWND hwnd_;
};
