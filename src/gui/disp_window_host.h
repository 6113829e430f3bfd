#pragma once
// What the comparison view may do to the window that hosts it, and the
// options its scrolling reads: the view's only ways out.
#include <windows.h>

#include <cstdint>
#include <string_view>

class IDispWindowHost {
public:
    virtual ~IDispWindowHost() = default;
    // A null rectangle means the whole client area; nothing is erased.
    virtual void invalidate(const RECT* rect) = 0;
    virtual void scroll(int dx, int dy, const RECT* clip) = 0;
    virtual void beep() = 0;
    virtual LRESULT sendMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual int messageBox(std::string_view text, std::string_view caption, UINT flags) = 0;
    virtual HWND hwnd() = 0;
    virtual void setVScroll(int32_t max, int32_t pos) = 0;
    virtual void setVScrollPos(int32_t pos) = 0;
    virtual void setHScroll(int32_t max, int32_t pos) = 0;
    virtual void setHScrollPos(int32_t pos) = 0;
};

class IScrollOptions {
public:
    virtual ~IScrollOptions() = default;
    virtual int16_t tabSize() const = 0;
    virtual bool showsMatchingAreas() const = 0;
};
