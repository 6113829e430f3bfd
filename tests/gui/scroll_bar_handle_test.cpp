// A scroll bar of a real window over a range wider than 16 bits.
#include "gui/scroll_bar_handle.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// An overlapped window with both scroll bars, destroyed with the fixture.
class ScrollBarWindow : public testing::Test {
protected:
    void SetUp() override {
        hwnd_ = CreateWindowExA(0, "STATIC", "scroll bar test", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 0, 0,
                                300, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(hwnd_, nullptr);
    }
    void TearDown() override {
        if (hwnd_ != nullptr)
            DestroyWindow(hwnd_);
    }
    HWND hwnd_ = nullptr;
};

TEST_F(ScrollBarWindow, TrackPosReadsTheFullPositionWhereTheMessageWraps) {
    constexpr int32_t rows = 1000000;
    struct Case {
        int bar;
        int32_t position;
    };
    const Case cases[] = {{SB_VERT, 700000}, {SB_VERT, 65536}, {SB_VERT, rows}, {SB_HORZ, 123456}, {SB_VERT, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        ScrollBarHandle handle{hwnd_, c.bar, 0};
        handle.set(rows, c.position);
        // What a scroll message carries: the low 16 bits of the position.
        const auto wrapped = static_cast<int32_t>(static_cast<uint16_t>(c.position));
        EXPECT_EQ(handle.trackPos(wrapped), c.position);
    }
}

TEST_F(ScrollBarWindow, TrackPosFallsBackToTheMessagePositionWhenTheBarCannotBeRead) {
    ScrollBarHandle gone{hwnd_, SB_VERT, 0};
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    EXPECT_EQ(gone.trackPos(4242), 4242);
    ScrollBarHandle none{nullptr, SB_VERT, 0};
    EXPECT_EQ(none.trackPos(17), 17);
}

}  // namespace
