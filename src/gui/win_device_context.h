#pragma once
// The device context of one window: the BeginPaint context of a WM_PAINT,
// optionally drawn into an off-screen bitmap first and copied to the window
// with one blit, or the GetDC context a view measures its fonts on.
#include <windows.h>

#include "gui/device_context.h"
#include "gui/gdi_handles.h"

class WinDeviceContext : public DeviceContext {
public:
    struct ClientDc {};
    static constexpr ClientDc clientDc{};

    // BeginPaint; with `buffered`, painters draw into a bitmap of the update
    // rectangle in window coordinates. Throws WindowsError when
    // BeginPaint gives no device context.
    WinDeviceContext(HWND window, bool buffered);
    // GetDC of the client area. Throws WindowsError when it fails.
    WinDeviceContext(HWND window, ClientDc);
    ~WinDeviceContext() override;
    WinDeviceContext(const WinDeviceContext&) = delete;
    WinDeviceContext& operator=(const WinDeviceContext&) = delete;

    // Copies the buffer to the window and ends painting.
    void finish();

    bool buffered() const noexcept { return buffered_; }

private:
    void beginBuffer();
    void dropBuffer() noexcept;
    void release() noexcept;

    PAINTSTRUCT paint_{};
    HWND window_ = nullptr;
    bool paintBegun_ = false;
    HDC windowDc_ = nullptr;
    MemoryDc memoryDc_;
    BitmapHandle bitmap_;
    SelectedObject bitmapSelection_;
    bool buffered_ = false;
};
