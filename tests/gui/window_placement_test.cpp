/*
 * Checks that a saved window placement is grown, shrunk and shifted until it lies inside a
 * monitor's work area, and that a placement far off every monitor still yields a work area of
 * positive size. Each table row holds a saved placement, a work area and the expected result,
 * which are compared field by field.
 */
#include "gui/window_placement.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    WindowPlacement saved;
    RECT work;
    WindowPlacement fitted;
};

class FitPlacement : public testing::TestWithParam<FitCase> {};

TEST_P(FitPlacement, LandsOnTheWorkArea) {
    WindowPlacement p = GetParam().saved;
    fit_to_work_area(p, GetParam().work);
    const WindowPlacement& e = GetParam().fitted;
    EXPECT_EQ(p.xLeft, e.xLeft);
    EXPECT_EQ(p.yTop, e.yTop);
    EXPECT_EQ(p.cxWidth, e.cxWidth);
    EXPECT_EQ(p.cyHeight, e.cyHeight);
}

constexpr RECT kScreen{0, 0, 1280, 1000};
// Right and bottom are exclusive, so this area is 1920 by 1080. Its negative top exposes a clamp
// to 0: a saved top of -500 has to become -200.
constexpr RECT kSecond{1280, -200, 3200, 880};

INSTANTIATE_TEST_SUITE_P(Table, FitPlacement, testing::Values(
    FitCase{{100, 100, 800, 600}, kScreen, {100, 100, 800, 600}},          // fits: unchanged
    FitCase{{10, 10, 50, 50}, kScreen, {10, 10, 200, 150}},                // too small grows
    FitCase{{5000, 4000, 800, 600}, kScreen, {480, 400, 800, 600}},        // off every monitor
    FitCase{{-3000, -3000, 800, 600}, kScreen, {0, 0, 800, 600}},
    FitCase{{0, 0, 5000, 4000}, kScreen, {0, 0, 1280, 1000}},              // larger than the screen
    FitCase{{1200, 0, 800, 600}, kScreen, {480, 0, 800, 600}},             // hangs over the right edge
    FitCase{{2000, -500, 900, 700}, kSecond, {2000, -200, 900, 700}},      // a monitor above the origin
    FitCase{{0, 0, 400, 300}, RECT{0, 0, 150, 100}, {0, 0, 150, 100}}));   // narrower than the minimum

TEST(WorkArea, NearestMonitorIsARealArea) {
    const RECT work = work_area_near({100000, 100000, 640, 480});
    EXPECT_GT(work.right - work.left, 0);
    EXPECT_GT(work.bottom - work.top, 0);
}

}  // namespace
