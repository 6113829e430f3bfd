#include "gui/translucent_fill.h"

bool TranslucentFill::prepare() {
    if (tried_)
        return bits_ != nullptr;
    tried_ = true;
    memory_.reset(CreateCompatibleDC(target_));
    if (!memory_)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    pixel_.reset(CreateDIBSection(memory_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!pixel_ || bits == nullptr)
        return false;
    selection_ = SelectedObject(memory_.get(), pixel_.get());
    bits_ = static_cast<uint32_t*>(bits);
    return true;
}

void TranslucentFill::fill(const RECT& rect, COLORREF colour, uint8_t alpha) {
    if (rect.right <= rect.left || rect.bottom <= rect.top || !prepare())
        return;
    GdiFlush();
    *bits_ = (static_cast<uint32_t>(GetRValue(colour)) << 16) | (static_cast<uint32_t>(GetGValue(colour)) << 8) |
             GetBValue(colour);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
    AlphaBlend(target_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory_.get(), 0, 0, 1,
               1, blend);
}
