#pragma once
// A printer page held in memory: a top-down 32-bit DIB section selected into
// a memory context whose DeviceContext says it is a printer. Jobs print on it
// where no spooler is wanted, and its pixels can be read back.
#include <windows.h>

#include <cstdint>

#include "gui/device_context.h"
#include "gui/gdi_handles.h"

class MemoryPrinterPage {
public:
    // Throws WindowsError when the context or the bitmap cannot be made.
    MemoryPrinterPage(int width, int height);
    // The context goes before the pens of the DeviceContext: a pen still
    // selected into a live context could not be deleted.
    ~MemoryPrinterPage();
    MemoryPrinterPage(const MemoryPrinterPage&) = delete;
    MemoryPrinterPage& operator=(const MemoryPrinterPage&) = delete;

    HDC dc() const noexcept { return dc_.get(); }
    DeviceContext& context() noexcept { return context_; }
    SIZE size() const noexcept { return size_; }

    // Sets every pixel to `color` (0xRRGGBB), after GDI's pending drawing.
    void fill(uint32_t color);
    // The pixel's 0xRRGGBB as drawn so far: who reads right after drawing
    // calls GdiFlush first.
    uint32_t pixel(int x, int y) const;

private:
    SIZE size_;
    MemoryDc dc_;
    BitmapHandle bitmap_;
    uint32_t* pixels_ = nullptr;
    SelectedObject selected_;
    DeviceContext context_;
};
