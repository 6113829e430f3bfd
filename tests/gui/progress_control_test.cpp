// The gauge: WM_USER sets its percentage, above 100 counting as full, and a
// paint fills the inner rectangle up to it inside a black frame.
#include "gui/progress_control.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "gui/device_context.h"

namespace {

// A frame of one pixel on each side leaves 102 - 2 = 100 inner pixels, so one percent is one pixel
// of the row.
constexpr int kWidth = 102;
constexpr int kHeight = 12;

struct Painted {
    std::vector<COLORREF> middleRow;
    COLORREF corner = 0;
};

Painted paint_at(UINT_PTR percent) {
    static const char* const kClass = "ProgressControlTestGauge";
    WNDCLASSEXA wc{};
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    // Runs once per case with the same class name, so the result has to be false for a class that
    // is already registered too.
    EXPECT_FALSE(register_window_class(wc));
    ProgressControl gauge(GetModuleHandleW(nullptr));
    HWND window = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), &gauge);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(SendMessageA(window, WM_USER, percent, 0), 0);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen's DC, because a fresh memory DC holds a monochrome bitmap and one
    // compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    Painted painted;
    {
        DeviceContext target(memory);
        gauge.paint(target);
    }
    for (int x = 0; x < kWidth; ++x)
        painted.middleRow.push_back(GetPixel(memory, x, kHeight / 2));
    painted.corner = GetPixel(memory, 0, 0);
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return painted;
}

TEST(ProgressControl, FillsTheInnerRectangleUpToItsPercentage) {
    const COLORREF done = GetSysColor(COLOR_ACTIVECAPTION);
    const COLORREF left = GetSysColor(COLOR_CAPTIONTEXT);
    ASSERT_NE(done, left);
    // The cast -1 is the largest UINT_PTR; read as a signed number it would fall below 0 and fill
    // nothing.
    const struct {
        UINT_PTR percent;
        int filled;  // inner pixels of 100 in the done colour
    } cases[] = {{0, 0}, {50, 50}, {100, 100}, {250, 100}, {static_cast<UINT_PTR>(-1), 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        const Painted painted = paint_at(c.percent);
        EXPECT_EQ(painted.corner, RGB(0, 0, 0));
        EXPECT_EQ(painted.middleRow.front(), RGB(0, 0, 0));
        EXPECT_EQ(painted.middleRow.back(), RGB(0, 0, 0));
        // x - 1 is the index of the inner pixel: at 50 percent x = 1 to 50 are done and 51 to 100
        // are left.
        for (int x = 1; x < kWidth - 1; ++x)
            ASSERT_EQ(painted.middleRow[x], x - 1 < c.filled ? done : left) << x;
    }
}

}  // namespace
