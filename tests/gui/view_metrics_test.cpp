// The layout of a comparison view and the scroll steps of its commands.
#include <gtest/gtest.h>

#include <vector>

#include "gui/view_layout.h"
#include "gui/wheel_steps.h"

namespace {

// Checks the pixel arithmetic of a comparison view and the turning of wheel deltas into rows, with
// no window involved. Each layout test fills a ViewMetrics with fixed font sizes, lets layout_view
// derive the positions, and compares these with sums worked out by hand. The wheel test feeds a
// list of deltas to one WheelSteps object, which carries the unused part of a notch from call to
// call.
ViewMetrics measured(int32_t clientHeight, bool columnBar, int16_t digits) {
    ViewMetrics m;
    m.headerLineHeight = 13;
    m.textHeight = 12;
    m.rowPitch = 13;
    m.digitWidth = 7;
    m.charWidth = 7;
    m.clientWidth = 800;
    m.clientHeight = clientHeight;
    m.hasColumnBar = columnBar;
    m.lineNumberDigits = digits;
    layout_view(m);
    return m;
}

TEST(ViewLayout, StacksHeaderColumnBarRowsAndStatusBar) {
    const ViewMetrics m = measured(600, true, 0);
    EXPECT_EQ(m.barHeight, 19);
    EXPECT_EQ(m.headerBottom, 38);
    EXPECT_EQ(m.columnBarTop, 38);
    EXPECT_EQ(m.textTop, 57);
    EXPECT_EQ(m.rowsTop, 57);
    EXPECT_EQ(m.textBottom, 581);
    EXPECT_EQ(m.statusTop, 581);
    EXPECT_EQ(m.statusBottom, 600);
    // 524 pixels: 516 in whole text heights, 39 rows of 13.
    EXPECT_EQ(m.textAreaHeight, 516);
    EXPECT_EQ(m.rowsPerPage, 39);
    // 40 rows of 13 take 520 of the 524 pixels, while rowsPerPage counts within the 516, so the
    // two can differ by one.
    EXPECT_EQ(rows_that_fit(m), 40);

    const ViewMetrics file = measured(600, false, 0);
    EXPECT_EQ(file.textTop, 38);
    EXPECT_EQ(file.columnBarBottom, file.columnBarTop);
}

TEST(ViewLayout, AWindowShorterThanItsBarsHasNoRows) {
    // The bars alone need 76 pixels, 57 down to textTop and 19 for the status bar, so the counts
    // must stop at 0 instead of going negative.
    for (int32_t height : {0, 10, 56}) {
        const ViewMetrics m = measured(height, true, 0);
        EXPECT_EQ(m.rowsPerPage, 0) << height;
        EXPECT_EQ(rows_that_fit(m), 0) << height;
        EXPECT_EQ(m.textAreaHeight, 0) << height;
    }
}

TEST(ViewLayout, GutterWidthFollowsTheLineNumberDigits) {
    struct Case {
        int64_t lines;
        bool numbers;
        int16_t digits;
        int32_t gutter;
    };
    const Case cases[] = {
        {50, false, 0, 1},          {99, true, 2, 3 * 7 + 11},    {100, true, 3, 4 * 7 + 11},
        {999, true, 3, 4 * 7 + 11}, {99'999, true, 5, 6 * 7 + 11}, {999'999, true, 6, 7 * 7 + 11},
        {1'000'000, true, 7, 8 * 7 + 11}, {33'554'432, true, 7, 8 * 7 + 11},
    };
    for (const Case& c : cases) {
        const int16_t digits = line_number_digits(c.lines, c.numbers);
        EXPECT_EQ(digits, c.digits) << c.lines;
        ViewMetrics m = measured(600, false, digits);
        EXPECT_EQ(gutter_width(m), c.gutter) << c.lines;
        EXPECT_EQ(number_box_width(m), digits == 0 ? 0 : c.gutter - 1) << c.lines;
    }
}

TEST(WheelSteps, SmallStepsAddUpToWholeRows) {
    struct Case {
        const char* name;
        std::vector<int32_t> deltas;
        int32_t rows;
        bool ctrl = false;
    };
    const Case cases[] = {
        {"one half notch up", {60}, 0},
        {"two half notches up", {60, 60}, -1},
        {"four quarter notches down", {-30, -30, -30, -30}, 1},
        {"a turn drops the remainder", {60, -60}, 0},
        {"one notch down", {-120}, 1},
        {"three notches up at once", {360}, -3},
        {"a turn after a remainder", {-90, 60, 60}, -1},
        {"Ctrl with one notch down", {-120}, 25, true},
        {"Ctrl with a half notch", {-60}, 0, true},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, as a remainder would leak into the next one. For -90, 60,
        // 60 the turn drops the -90, and the two halves then make one row up; a kept remainder
        // would give 0.
        WheelSteps wheel;
        int32_t rows = 0;
        for (int32_t delta : c.deltas)
            rows += wheel.rows(delta, c.ctrl, 25);
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

}  // namespace
