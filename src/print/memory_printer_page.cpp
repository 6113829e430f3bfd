/*
 * Sets up a 32-bit bitmap that GDI draws on through a memory context marked as a printer, while
 * fill and pixel reach the same memory directly.
 */
#include "print/memory_printer_page.h"

#include <algorithm>

#include "util/windows_error.h"

namespace {

constexpr WORD kBitsPerPixel = 32;
constexpr uint32_t kColorMask = 0xFFFFFFu;

}  // namespace

MemoryPrinterPage::MemoryPrinterPage(int width, int height)
    : size_{width, height}, dc_(CreateCompatibleDC(nullptr)), context_(dc_.get()) {
    if (!dc_)
        throw WindowsError::fromLastError();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // Negative: the first row in memory is the top of the page.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = kBitsPerPixel;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap_ || bits == nullptr)
        throw WindowsError::fromLastError();
    pixels_ = static_cast<uint32_t*>(bits);
    selected_ = SelectedObject(dc_.get(), bitmap_.get());
    context_.setPrinter(true);
}

MemoryPrinterPage::~MemoryPrinterPage() {
    // GDI does not delete a bitmap that is still selected, so the context gets its old one back
    // before bitmap_ is destroyed.
    selected_.restore();
    dc_.close();
}

void MemoryPrinterPage::fill(uint32_t color) {
    GdiFlush();
    std::fill_n(pixels_, static_cast<size_t>(size_.cx) * static_cast<size_t>(size_.cy), color & kColorMask);
}

uint32_t MemoryPrinterPage::pixel(int x, int y) const {
    // Rows of 32-bit pixels need no padding: at width 100, pixel (5, 2) is element 205. Both
    // coordinates must lie inside the page.
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(size_.cx) + static_cast<size_t>(x)] & kColorMask;
}
