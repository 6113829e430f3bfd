// The hit test and the scroll arithmetic over a view laid out by hand.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compare/diff_table.h"
#include "compare/row_navigator.h"
#include "compare/scroll_model.h"
#include "gui/disp_window_host.h"
#include "gui/view_hit.h"
#include "view/cached_table_rows.h"
#include "view/horizontal_scroll.h"
#include "view/scroll_context.h"
#include "view/vertical_scroll_plan.h"
#include "view/view_metrics.h"

namespace {

// Runs tables of cases against the code that maps a mouse point to a zone and row, moves the first
// visible column, and plans a vertical scroll, without creating a window. Small in-memory
// implementations of the cached rows, the options and the scroll model hand their public fields to
// that code. The shared pixel layout fixes the numbers the cases expect, so changing one of its
// constants shifts results in several tables. For a vertical plan the top row, the cache contents
// and the counts must describe the same drawn page, so the test fills the cache from the model
// before it builds the context.
class VectorRows final : public ICachedTableRows {
public:
    std::vector<int32_t> rows;
    int32_t entryCount() const override { return static_cast<int32_t>(rows.size()); }
    // There is no range check: the caller must stay within entryCount, and a negative index would
    // turn into a huge unsigned one. The hit case "past the cache" asks for entry 7 of 6 to hold
    // the code to this.
    int32_t tableRow(int32_t index) const override { return rows[static_cast<size_t>(index)]; }
};

class FixedOptions final : public IScrollOptions {
public:
    int16_t tab = 8;
    bool showMatching = true;
    int16_t tabSize() const override { return tab; }
    bool showsMatchingAreas() const override { return showMatching; }
};

// A pair's scrolling over a real table, stepping as the selection does.
class TableModel final : public IScrollModel {
public:
    // Must stay declared before the navigator, since members are initialised in declaration order
    // and the navigator is built from this table. The rows themselves are added later, by the
    // test.
    DiffTable rows;
    RowNavigator navigator{rows};
    int32_t top = 0;
    int32_t caret = -1;
    // 0 means no side is marked, and then the plan has to ignore the caret row even if it is on
    // the page. The cases use 1, 2 and 3 for a caret that counts.
    int32_t marked = 0;
    // 0 shows both panes split at the separator; 1 shows one pane over the whole width, which
    // changes how many columns fit at the end of a line.
    int32_t side = 0;

    int32_t topRow() const override { return top; }
    int32_t nextDifference(int32_t start, int32_t count, bool visibleOnly) override {
        return navigator.nextDifference(start, count, visibleOnly);
    }
    int32_t previousDifference(int32_t start, int32_t count, bool visibleOnly) override {
        return navigator.previousDifference(start, count, visibleOnly);
    }
    const DiffTable& table() const override { return rows; }
    // Unlike the selection, keeps the caret while nothing is marked: the plan
    // must look at the marked sides itself.
    int32_t caretRow() const override { return caret; }
    int32_t markedSides() const override { return marked; }
    int32_t nextBlockBoundary(int32_t row) override { return navigator.scanForward(row, -1, true); }
    int32_t previousBlockBoundary(int32_t row) override { return navigator.scanBackward(row, -1, true); }
    int32_t viewSide() const override { return side; }
};

// Two header lines of 20 px, a column-header bar, rows of 15 px from y = 60,
// the status bar from y = 360, 600 px wide with the separator at 300.
ViewMetrics folderLayout() {
    ViewMetrics m;
    m.barHeight = 20;
    // Neighbouring bands share an edge value, so there are no gaps between them. Which band owns a
    // shared edge is decided by the hit test: y = 40 still counts as header, while y = 60 is
    // already the first row.
    m.headerBottom = m.columnBarTop = m.columnBarStart = 40;
    m.columnBarBottom = m.textTop = m.rowsTop = 60;
    m.textBottom = m.statusTop = m.rowsBottom = 360;
    m.clientHeight = m.statusBottom = 380;
    m.clientWidth = 600;
    m.separatorX = 300;
    m.rowPitch = 15;
    m.charWidth = 8;
    m.lineNumberDigits = 4;
    // Twenty rows of 15 px fill the 300 px between 60 and 360 exactly, so the extra row drawn
    // after a page starts right at the bottom edge.
    m.rowsPerPage = 20;
    return m;
}

// Each coordinate is packed into 16 bits, so -7 travels as 0xFFF9. The receiver has to sign-extend
// it, or points left of or above the client area would come out as large positive ones.
LPARAM point(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

TEST(ViewHit, FindsTheZoneRowSideAndSeparatorOfAPoint) {
    const ViewMetrics m = folderLayout();
    VectorRows cache;
    // Three whole rows and a partial fourth are drawn; the fifth entry is stale,
    // the sixth names a row past the table.
    cache.rows = {10, 11, 12, 13, 14, 25};
    struct Case {
        const char* name;
        int32_t viewSide;
        int32_t visibleRows;
        int x, y;
        int32_t zone, visibleRow, row, side;
        bool nearSeparator;
    };
    // Rows are found by whole division from y = 60: y = 104 gives 44 / 15 = 2. One index past the
    // visible rows is still accepted, for the partly drawn row, but the next gives row -1 while
    // visibleRow keeps its number. The separator counts as near at 4 px (296 and 304) and not at 5
    // px (295), only in a split view, and only over the header, the column bar or a real row. x =
    // 300 itself belongs to side 1.
    const Case cases[] = {
        {"status bar's top edge", 0, 3, 300, 360, 4, -4, -1, 1, false},
        {"inside the status bar", 0, 3, 500, 370, 4, -4, -1, 2, false},
        {"top edge of the client area", 0, 3, 300, 0, 0, -5, -1, 1, false},
        {"above the client area", 0, 3, 100, -7, 0, -5, -1, 1, false},
        {"header", 0, 3, 100, 10, 1, -1, -1, 1, false},
        {"header at the separator", 0, 3, 304, 10, 1, -1, -1, 2, true},
        {"header 5 px from the separator", 0, 3, 295, 10, 1, -1, -1, 1, false},
        {"column bar's top edge is still header", 0, 3, 100, 40, 1, -1, -1, 1, false},
        {"column bar", 0, 3, 296, 41, 2, -2, -1, 1, true},
        {"first row", 0, 3, 100, 60, 3, 0, 10, 1, false},
        {"third row", 0, 3, 450, 60 + 2 * 15 + 14, 3, 2, 12, 2, false},
        {"partly drawn row after the visible rows", 0, 3, 100, 60 + 3 * 15, 3, 3, 13, 1, false},
        {"next to a row near the separator", 0, 3, 296, 61, 3, 0, 10, 1, true},
        {"stale entry beyond the visible rows", 0, 3, 100, 60 + 4 * 15, 3, 4, -1, 1, false},
        {"below the rows near the separator", 0, 3, 296, 60 + 4 * 15, 3, 4, -1, 1, false},
        {"cached row past the table", 0, 5, 100, 60 + 5 * 15, 3, 5, -1, 1, false},
        {"past the cache", 0, 20, 100, 60 + 7 * 15, 3, 7, -1, 1, false},
        {"left only: right of the separator", 1, 3, 500, 61, 3, 0, 10, 1, false},
        {"left only: at the separator", 1, 3, 300, 10, 1, -1, -1, 1, false},
        {"right only: left of the separator", 2, 3, 5, 61, 3, 0, 10, 2, false},
        {"negative x", 0, 3, -5, 61, 3, 0, 10, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewHitSource source{m, cache, c.viewSide, c.visibleRows, 20};
        const ViewHit hit = ViewHit::compute(source, point(c.x, c.y));
        EXPECT_EQ(hit.zone, c.zone);
        EXPECT_EQ(hit.visibleRow, c.visibleRow);
        EXPECT_EQ(hit.row, c.row);
        EXPECT_EQ(hit.side, c.side);
        EXPECT_EQ(hit.nearSeparator, c.nearSeparator);
        EXPECT_EQ(hit.x, c.x);
        // Measured from the top of the rows and not clamped, so it is negative over the bars: y =
        // -7 gives -67.
        EXPECT_EQ(hit.rowY, c.y - 60);
        EXPECT_EQ(hit.clientWidth, 600);
        EXPECT_EQ(hit.rowsTop, 60);
        EXPECT_EQ(hit.barHeight, 20);
        EXPECT_EQ(hit.rowPitch, 15);
        EXPECT_EQ(hit.charWidth, 8);
    }
}

TEST(ViewHit, OfAViewNotYetLaidOutFindsNoRow) {
    const ViewMetrics unmeasured;
    VectorRows cache;
    // With nothing measured yet the point must land in the status zone and the empty cache must
    // not be read.
    const ViewHit hit = ViewHit::compute({unmeasured, cache, 0, 0, -1}, point(10, 10));
    EXPECT_EQ(hit.zone, ViewHit::zoneStatus);
    EXPECT_EQ(hit.row, -1);

    ViewMetrics noPitch = folderLayout();
    // A zero pitch must not be divided by. The point at y = 200 then falls on visible row 0, which
    // the cache maps to table row 7.
    noPitch.rowPitch = 0;
    cache.rows = {7};
    const ViewHit rows = ViewHit::compute({noPitch, cache, 0, 1, 8}, point(10, 200));
    EXPECT_EQ(rows.zone, ViewHit::zoneRows);
    EXPECT_EQ(rows.visibleRow, 0);
    EXPECT_EQ(rows.row, 7);
}

struct HorizontalCase {
    const char* name;
    int32_t code;
    int32_t first;
    int32_t longest;
    int32_t thumb;
    int32_t viewSide;
    int16_t tab;
    int32_t charWidth;
    int32_t result;
    int32_t delta;
};

TEST(HorizontalScroll, MovesTheFirstColumnWithinTheLongestLine) {
    // These codes are handled next to the system's SB_ values by the same call. The left and right
    // ones move by a tab stop, like the page codes, not by one column like the line codes.
    const int32_t left = HorizontalScroll::ScrollLeft;
    const int32_t right = HorizontalScroll::ScrollRight;
    const int32_t start = HorizontalScroll::LineStart;
    const int32_t end = HorizontalScroll::LineEnd;
    // End of line, split: (600 - 3) / 2 = 298 px, 298 / 8 = 37 columns, less 5 for the gutter
    // leaves 32, and 100 - 32 = 68. One pane has 75 - 5 = 70 columns, so it stops at 30. A longest
    // line of 10 already fits, so the column stays at 5 instead of jumping to 0. With 100 px
    // characters only 2 columns fit, fewer than the gutter, so 2 - (2 - 5) = 5 passes the longest
    // line.
    const HorizontalCase cases[] = {
        {"line left", SB_LINELEFT, 5, 100, 0, 0, 8, 8, 4, -1},
        {"line left at 0", SB_LINELEFT, 0, 100, 0, 0, 8, 8, 0, 0},
        {"line right", SB_LINERIGHT, 5, 100, 0, 0, 8, 8, 6, 1},
        {"line right at the end", SB_LINERIGHT, 100, 100, 0, 0, 8, 8, 100, 0},
        {"page left by a tab stop", SB_PAGELEFT, 20, 100, 0, 0, 8, 8, 12, -8},
        {"scroll left past 0", left, 5, 100, 0, 0, 8, 8, 0, -5},
        {"page right", SB_PAGERIGHT, 5, 100, 0, 0, 4, 8, 9, 4},
        {"scroll right stops at the longest line", right, 95, 100, 0, 0, 8, 8, 100, 5},
        {"tab size 0 steps one column", right, 5, 100, 0, 0, 0, 8, 6, 1},
        {"thumb", SB_THUMBTRACK, 5, 100, 50, 0, 8, 8, 50, 45},
        {"thumb position", SB_THUMBPOSITION, 60, 100, 10, 0, 8, 8, 10, -50},
        // The move reported is the one made, not the one asked for.
        {"thumb past the end", SB_THUMBTRACK, 5, 100, 150, 0, 8, 8, 100, 95},
        {"thumb below 0", SB_THUMBPOSITION, 5, 100, -3, 0, 8, 8, 0, -5},
        {"left end", SB_LEFT, 5, 100, 0, 0, 8, 8, 0, -5},
        {"start of line", start, 37, 100, 0, 0, 8, 8, 0, -37},
        {"right end", SB_RIGHT, 5, 100, 0, 0, 8, 8, 100, 95},
        // Split panes of (600 - 3) / 2 px hold 37 columns; the gutter takes 4 + 1.
        {"end of line, split", end, 5, 100, 0, 0, 8, 8, 68, 63},
        {"end of line, one pane", end, 5, 100, 0, 1, 8, 8, 30, 25},
        {"end of line, short line", end, 5, 10, 0, 0, 8, 8, 5, 0},
        {"end of line may pass the longest line", end, 0, 2, 0, 0, 8, 100, 5, 5},
        {"end of line without a font", end, 5, 100, 0, 0, 8, 0, 5, 0},
        {"end of scroll", SB_ENDSCROLL, 5, 100, 0, 0, 8, 8, 5, 0},
        {"unknown code", 999, 5, 100, 0, 0, 8, 8, 5, 0},
    };
    for (const HorizontalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewMetrics m = folderLayout();
        m.charWidth = c.charWidth;
        TableModel model;
        model.side = c.viewSide;
        VectorRows cache;
        FixedOptions options;
        options.tab = c.tab;
        // The empty table and cache and the three zero counts are enough here, because the
        // expected columns depend only on the longest line, the first column, the tab size and the
        // pane width.
        const ScrollContext context{model, m, cache, options, 0, 0, 0, c.longest, c.first};
        const HorizontalScrollResult result = HorizontalScroll::compute(context, c.code, c.thumb);
        EXPECT_EQ(result.firstColumn, c.result);
        EXPECT_EQ(result.delta, c.delta);
        // Must agree with the clamped move: a line right at column 100 of 100 reports no change.
        EXPECT_EQ(result.changed, c.result != c.first);
    }
}

// A table of `count` rows; rows in [shownFrom, shownTo) carry NearDifference.
void fillTable(DiffTable& table, int32_t count, std::vector<std::pair<int32_t, int32_t>> shown = {}) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t flags = 0;
        // The upper bound is exclusive, so {0, 10} flags rows 0 to 9. Rows outside the ranges keep
        // flags of 0 and count as matching, which is what hiding matching areas skips.
        for (auto [from, to] : shown)
            if (i >= from && i < to)
                flags = RowFlags::NearDifference;
        table.rows.push_back({i, i, flags});
    }
}

struct PlanCase {
    const char* name;
    int32_t top;
    int32_t rows;
    bool force;
    int32_t caret;  // table row, -1 none
    int32_t marked;
    bool hideMatching;
    // Expected:
    int32_t kind;
    // Distance in table rows, hidden ones included. The shift below counts drawn rows instead, and
    // the two differ only when hidden rows are crossed.
    int32_t moved;
    int32_t shift;
    RECT scrollRect;
    RECT repaintRect;
};

TEST(VerticalScrollPlan, ScrollsWhatItCanAndRepaintsTheRest) {
    constexpr int32_t Nothing = VerticalScrollPlan::Nothing;
    constexpr int32_t All = VerticalScrollPlan::RepaintAll;
    constexpr int32_t Beside = VerticalScrollPlan::ScrollBesideCaret;
    constexpr int32_t Rows = VerticalScrollPlan::ScrollRows;
    const RECT none{};
    const RECT whole{0, 60, 600, 360};
    // 100 rows, 20 drawn; with matching areas hidden rows 0-9, 50-59 and
    // 90-99 are shown.
    const PlanCase cases[] = {
        {"no move", 10, 0, false, -1, 0, false, Nothing, 0, 0, none, none},
        {"forced without a move", 10, 0, true, -1, 0, false, All, 0, 0, none, none},
        {"forced move", 10, 2, true, -1, 0, false, All, 2, 2, none, none},
        {"three down", 0, 3, false, -1, 0, false, Rows, 3, 3, whole, {0, 300, 600, 315}},
        {"three up", 10, -3, false, -1, 0, false, Rows, -3, -3, whole, {0, 60, 600, 106}},
        {"more than a page", 0, 25, false, -1, 0, false, All, 25, 25, none, none},
        {"exactly a page up", 40, -20, false, -1, 0, false, All, -20, -20, none, none},
        {"caret inside the page", 10, 2, false, 15, 1, false, Rows, 2, 2, whole, {0, 315, 600, 330}},
        {"caret on the first drawn row", 10, 2, false, 10, 3, false, Beside, 2, 2, {0, 75, 600, 360},
         {0, 60, 600, 75}},
        {"caret on the last drawn row", 10, -2, false, 29, 2, false, Beside, -2, -2, {0, 60, 600, 345},
         {0, 345, 600, 360}},
        {"caret on the partly drawn row", 10, 1, false, 30, 1, false, Beside, 1, 1, {0, 60, 600, 345},
         {0, 345, 600, 360}},
        {"caret below the page", 10, 1, false, 31, 1, false, Rows, 1, 1, whole, {0, 330, 600, 345}},
        {"caret but no side marked", 10, 2, false, 10, 0, false, Rows, 2, 2, whole, {0, 315, 600, 330}},
        {"clamped at the last row", 95, 10, false, -1, 0, false, Rows, 4, 4, whole, {0, 285, 600, 300}},
        {"from the last row", 99, 1, false, -1, 0, false, Nothing, 0, 0, none, none},
        {"up from row 0", 0, -1, false, -1, 0, false, Nothing, 0, 0, none, none},
        {"over hidden rows down", 8, 3, false, -1, 0, true, Rows, 43, 3, whole, {0, 300, 600, 315}},
        {"over hidden rows up", 51, -3, false, -1, 0, true, Rows, -43, -3, whole, {0, 60, 600, 106}},
        {"from a hidden top", 30, 1, false, -1, 0, true, Rows, 21, 1, whole, {0, 330, 600, 345}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewMetrics m = folderLayout();
        TableModel model;
        fillTable(model.rows, 100, {{0, 10}, {50, 60}, {90, 100}});
        model.top = c.top;
        model.caret = c.caret;
        model.marked = c.marked;
        FixedOptions options;
        options.showMatching = !c.hideMatching;
        // The cache holds the drawn rows from the top.
        VectorRows cache;
        // Runs to 20 inclusive: 20 whole rows plus the partly drawn one. With the top at 10 the
        // last entry is row 30, so a caret on 30 is found and one on 31 is not.
        for (int32_t i = 0, row = c.top; i <= 20; ++i) {
            // The first step has a count of 0, so it settles on a shown row without advancing past
            // the top; later steps move on by one shown row each.
            if (c.hideMatching)
                row = model.nextDifference(row, i == 0 ? 0 : 1, true);
            // Entries past the end of the table become -1, as happens with the top at 95, where
            // only 95 to 99 exist.
            cache.rows.push_back(row >= 0 && row < 100 ? row : -1);
            if (!c.hideMatching)
                ++row;
        }
        // 99 is the row the top may not pass: from 95 a request for 10 rows is cut to 4. The two
        // trailing zeros are the longest line and first column, which matter only to horizontal
        // scrolling.
        const ScrollContext context{model, m, cache, options, 100, 20, 99, 0, 0};
        const VerticalScrollPlan plan = VerticalScrollPlan::compute(context, c.rows, c.force);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.force, c.kind == Nothing ? false : c.force);
        EXPECT_EQ(plan.rows, c.moved);
        EXPECT_EQ(plan.shift, c.shift);
        // Carries the sign of the shift and follows the drawn rows, so crossing 40 hidden rows
        // adds no pixels: a move of 43 rows is still 3 * 15 = 45.
        EXPECT_EQ(plan.pixels, c.shift * 15);
        // The rectangles have meaning only when something is scrolled, so the other kinds leave
        // them unchecked and the empty ones in the table are just fillers.
        if (c.kind == Beside || c.kind == Rows) {
            EXPECT_TRUE(EqualRect(&plan.scrollRect, &c.scrollRect));
            EXPECT_TRUE(EqualRect(&plan.repaintRect, &c.repaintRect));
        }
    }
}

}  // namespace
