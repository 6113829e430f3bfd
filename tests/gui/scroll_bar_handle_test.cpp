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

TEST_F(ScrollBarWindow, ScrollsStoreThePositionAtOnceAndARunOfThemIsDrawnOnce) {
    ScrollBarHandle handle{hwnd_, SB_VERT, 0};
    handle.set(1000, 10);
    EXPECT_FALSE(handle.redrawDue());
    struct Step {
        int32_t position;
        int32_t stored;
        bool due;
    };
    // Each scroll is readable at once; the bar is behind until it is drawn,
    // and a run that comes back to the drawn position needs no drawing.
    const Step steps[] = {{700, 700, true}, {-5, 0, true}, {5000, 1000, true}, {10, 10, false}, {650000, 1000, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.position);
        handle.setPos(step.position);
        EXPECT_EQ(GetScrollPos(hwnd_, SB_VERT), step.stored);
        EXPECT_EQ(handle.trackPos(-1), step.stored);
        EXPECT_EQ(handle.redrawDue(), step.due);
    }
    handle.redraw();
    EXPECT_FALSE(handle.redrawDue());
    EXPECT_EQ(handle.drawn, 1000);
    EXPECT_EQ(GetScrollPos(hwnd_, SB_VERT), 1000);
    // A new range draws the bar at once.
    handle.setPos(3);
    handle.set(2000000, 1500000);
    EXPECT_FALSE(handle.redrawDue());
    EXPECT_EQ(handle.trackPos(-1), 1500000);
}

}  // namespace
