/*
 * Obtains a window's device context from BeginPaint or GetDC and gives it back with the matching
 * call, which paintBegun_ selects. With buffering, painters get a memory context instead, and
 * finish() copies its bitmap to the window before ending the paint. If finish() is not reached, as
 * when a painter throws, the destructor gives the context back and drops the buffer without
 * copying it.
 */
#include "gui/win_device_context.h"

#include <utility>

#include "util/windows_error.h"

WinDeviceContext::WinDeviceContext(HWND window, bool buffered) : window_(window) {
    HDC dc = BeginPaint(window, &paint_);
    if (dc == nullptr)
        throw WindowsError::fromLastError();
    paintBegun_ = true;
    windowDc_ = dc;
    setHdc(dc);
    setPaintRect(paint_.rcPaint);
    if (buffered)
        beginBuffer();
}

WinDeviceContext::WinDeviceContext(HWND window, ClientDc) : window_(window) {
    HDC dc = GetDC(window);
    if (dc == nullptr)
        throw WindowsError::fromLastError();
    windowDc_ = dc;
    setHdc(dc);
    RECT client{};
    GetClientRect(window, &client);
    setPaintRect(client);
}

WinDeviceContext::~WinDeviceContext() {
    release();
}

void WinDeviceContext::beginBuffer() {
    const RECT& rect = paint_.rcPaint;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return;
    // Without the memory context or its bitmap the painters draw on the window.
    MemoryDc memory(CreateCompatibleDC(windowDc_));
    if (!memory)
        return;
    BitmapHandle bitmap(CreateCompatibleBitmap(windowDc_, width, height));
    if (!bitmap)
        return;
    SelectedObject selection(memory.get(), bitmap.get());
    // The bitmap covers just the update rectangle, so the origin is shifted: for a rectangle
    // starting at (100, 50), drawing at (100, 50) lands on bitmap pixel (0, 0).
    SetWindowOrgEx(memory.get(), rect.left, rect.top, nullptr);

    // The members change only after each step has worked; an early return above leaves the
    // window's context in use.
    memoryDc_ = std::move(memory);
    bitmap_ = std::move(bitmap);
    bitmapSelection_ = std::move(selection);
    buffered_ = true;
    setHdc(memoryDc_.get());
}

void WinDeviceContext::dropBuffer() noexcept {
    // The order matters: the bitmap is deselected while its context still exists, and before it is
    // deleted.
    bitmapSelection_.restore();
    bitmap_.reset();
    memoryDc_.reset();
    buffered_ = false;
}

void WinDeviceContext::finish() {
    if (buffered_) {
        setHdc(windowDc_);
        const RECT& rect = paint_.rcPaint;
        // The shifted origin still applies to the memory context, so source and destination take
        // the same coordinates.
        BitBlt(windowDc_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memoryDc_.get(),
               rect.left, rect.top, SRCCOPY);
        dropBuffer();
    }
    // Clearing windowDc_ here leaves release() nothing to give back; a context from GetDC skips
    // this block and is released there.
    if (paintBegun_) {
        paintBegun_ = false;
        EndPaint(window_, &paint_);
        windowDc_ = nullptr;
        setHdc(nullptr);
    }
    release();
}

void WinDeviceContext::release() noexcept {
    if (windowDc_ != nullptr) {
        if (paintBegun_)
            EndPaint(window_, &paint_);
        else
            ReleaseDC(window_, windowDc_);
        paintBegun_ = false;
        windowDc_ = nullptr;
    }
    dropBuffer();
    setHdc(nullptr);
}
