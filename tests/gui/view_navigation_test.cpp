// The on-screen view's movements: the scroll steps of each command, a scroll
// that moves the pixels and repaints the strip that came into view, the caret
// and Go to Line, the search highlight and the hashing tick.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "gui/diff_window.h"
#include "gui/disp_window.h"
#include "gui/disp_window_host.h"
#include "gui/scratch_window.h"
#include "gui/vertical_scroll.h"
#include "gui/view_layout.h"
#include "item/base_item.h"
#include "item/column_set.h"
#include "settings/norvo_options.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "view/scroll_context.h"

namespace {

using testing_support::TempFolder;
using testing_support::write_file;

// Records what the view asks of its window.
class RecordingHost final : public IDispWindowHost {
public:
    explicit RecordingHost(HWND window) : window_(window) {}
    void invalidate(const RECT* rect) override {
        invalidated.push_back(rect != nullptr ? *rect : RECT{-1, -1, -1, -1});
    }
    void scroll(int dx, int dy, const RECT*) override { scrolls.push_back({dx, dy}); }
    void beep() override { ++beeps; }
    LRESULT sendMessage(UINT, WPARAM, LPARAM) override { return 0; }
    int messageBox(std::string_view, std::string_view, UINT) override { return IDOK; }
    HWND hwnd() override { return window_; }
    void setVScroll(int32_t max, int32_t pos) override { vMax = max, vPos = pos; }
    void setVScrollPos(int32_t pos) override { vPos = pos; }
    void setHScroll(int32_t, int32_t) override {}
    void setHScrollPos(int32_t) override {}

    std::vector<RECT> invalidated;
    std::vector<std::pair<int, int>> scrolls;
    int beeps = 0;
    int32_t vMax = -1;
    int32_t vPos = -1;

private:
    HWND window_;
};

class ShowMatching final : public IScrollOptions {
public:
    int16_t tabSize() const override { return 4; }
    bool showsMatchingAreas() const override { return show; }
    bool show = true;
};

// A 200-line pair with lines 50 and 150 changed, shown 20 rows high.
class ShownPair : public testing::Test {
protected:
    void SetUp() override {
        std::string left;
        std::string right;
        for (int i = 1; i <= 200; ++i) {
            left += "line " + std::to_string(i) + "\r\n";
            right += (i == 50 || i == 150 ? "changed " : "line ") + std::to_string(i) + "\r\n";
        }
        const std::string l = folder.file("l.txt");
        const std::string r = folder.file("r.txt");
        write_file(l, left);
        write_file(r, right);
        selection.setPaths(l, r, l, r);
        ASSERT_TRUE(selection.analyze(NullStatusIO::instance()));
        view.setModel(&selection);
        view.resetForModel();
        const ViewMetrics& m = view.metrics();
        int32_t h = m.textTop + m.barHeight;
        do
            view.resize(600, h++);
        while (m.rowsPerPage < 20);
        ASSERT_EQ(view.metrics().rowsPerPage, 20);
        view.refreshRows();
        host.invalidated.clear();
    }

    // Repaints asked for above the status bar (which follows the caret).
    size_t rowRepaints() const {
        size_t n = 0;
        for (const RECT& r : host.invalidated)
            n += r.top < view.metrics().statusTop ? 1 : 0;
        return n;
    }

    VerticalScroll step(int code, int32_t thumb = 0) {
        return VerticalScroll::compute(view.scrollContext(), code, thumb);
    }

    TempFolder folder;
    NorvoOptions options;
    ItemSelection selection{options.compare};
    ScratchWindow window;
    RecordingHost host{window.hwnd()};
    ShowMatching scrollOptions;
    DispWindow view{window.hwnd(), ViewSettings{options.compare, options.palette, options.font}, host, scrollOptions};
};

TEST_F(ShownPair, ScrollCommandsGiveTheirSteps) {
    selection.setTopRow(10);
    view.refreshRows();
    EXPECT_EQ(step(SB_LINEUP).rows, -1);
    EXPECT_EQ(step(SB_LINEDOWN).rows, 1);
    EXPECT_EQ(step(SB_PAGEUP).rows, -20);
    EXPECT_EQ(step(SB_PAGEDOWN).rows, 20);
    EXPECT_EQ(step(SB_THUMBTRACK, 100).rows, 90);
    EXPECT_EQ(step(SB_TOP).rows, -10);
    EXPECT_FALSE(step(SB_TOP).force);
    // The bottom: the last row on the last whole row of the page.
    EXPECT_EQ(step(SB_BOTTOM).rows, 200 - rows_that_fit(view.metrics()) - 10);
    // The next difference: line 50 (row 49) becomes the top row.
    const VerticalScroll next = step(scroll_next_difference);
    const int32_t block = selection.nextBlockBoundary(10);
    EXPECT_GT(block, 10);
    EXPECT_LE(block, 49);
    EXPECT_EQ(next.rows, block - 10);
    EXPECT_FALSE(next.nothingFound);

    // Scrolled sideways, Ctrl+Home resets the column and repaints even at the top.
    view.setFirstColumn(3);
    selection.setTopRow(0);
    view.refreshRows();
    const VerticalScroll top = step(SB_TOP);
    EXPECT_EQ(top.rows, 0);
    EXPECT_TRUE(top.force);
    EXPECT_TRUE(top.resetColumn);

    // Below the last difference Tab finds nothing.
    selection.setTopRow(160);
    view.refreshRows();
    const VerticalScroll none = step(scroll_next_difference);
    EXPECT_EQ(none.rows, 0);
    EXPECT_TRUE(none.nothingFound);
}

// Ctrl+End as the main window carries it out, for text areas of whole rows
// and of whole rows and some pixels, with matching areas shown and hidden
// (then 14 rows are shown: lines 47 to 53 and 147 to 153).
TEST_F(ShownPair, GoToBottomShowsTheLastShownRowWholeAtTheBottomOnce) {
    struct Case {
        int32_t fit;    // whole rows in the text area
        int32_t extra;  // pixels beyond them: 0, 1, half a row or a row less one
        bool hide;
        int32_t top;  // the top row before
    };
    const int32_t p = view.metrics().rowPitch;
    ASSERT_GT(p, 2);
    std::vector<Case> cases;
    for (const bool hide : {false, true})
        for (const int32_t fit : {20, 5, 1})
            for (const int32_t extra : {0, 1, p / 2, p - 1})
                cases.push_back({fit, extra, hide, 0});
    // Everything fits, seen from below the first shown row.
    cases.push_back({20, p / 2, true, 100});
    // Not one whole row: the last row at the top.
    cases.push_back({0, p / 2, false, 0});
    cases.push_back({0, p / 2, true, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE("fit " + std::to_string(c.fit) + " + " + std::to_string(c.extra) + " px, " +
                     (c.hide ? "hidden" : "shown") + ", top " + std::to_string(c.top));
        scrollOptions.show = !c.hide;
        options.compare.flags = c.hide ? options.compare.flags & ~compare_flags::ShowMatching
                                       : options.compare.flags | compare_flags::ShowMatching;
        const ViewMetrics& m = view.metrics();
        view.resize(600, m.textTop + c.fit * p + c.extra + m.barHeight);
        ASSERT_EQ(rows_that_fit(m), c.fit);
        selection.setTopRow(c.top);
        view.refreshRows();
        std::vector<int32_t> shown;
        for (int32_t row = 0; row < 200; ++row)
            if (!c.hide || selection.navigator().isMarked(row))
                shown.push_back(row);
        const auto count = static_cast<int32_t>(shown.size());
        const bool fits = count <= c.fit && c.top <= shown.front();

        int32_t before = c.top;
        for (int press = 1; press <= 2; ++press) {
            SCOPED_TRACE(press == 1 ? "first press" : "second press");
            host.scrolls.clear();
            host.invalidated.clear();
            const VerticalScroll bottom = step(SB_BOTTOM);
            view.scrollVertical(bottom.rows, bottom.force);
            if (fits || press == 2) {
                EXPECT_EQ(selection.topRow(), before) << "nothing scrolls";
                EXPECT_TRUE(host.scrolls.empty());
                EXPECT_EQ(rowRepaints(), 0u);
            }
            // The last shown row is drawn on the last whole row of the page.
            const int32_t expected = std::max(std::min(c.fit, count) - 1, 0);
            ASSERT_GT(view.rowCache().entryCount(), expected);
            EXPECT_EQ(view.rowCache().tableRow(expected), shown.back());
            if (c.fit > 0) {
                EXPECT_LE(m.rowsTop + (expected + 1) * p, m.statusTop);
            }
            // The rows above it are the shown rows before it, from the first one.
            const int32_t first = std::max(count - std::max(c.fit, 1), 0);
            EXPECT_EQ(view.rowCache().tableRow(0), shown[static_cast<size_t>(first)]);
            before = selection.topRow();
        }
    }
}

// A change of the rows shown, made at the bottom of the view (after Ctrl+End)
// as the window makes it: the page is then full wherever the rows allow, and
// a page that stays full does not move.
TEST_F(ShownPair, ARowChangeAtTheBottomLeavesThePageFull) {
    enum class Change { HideMatching, ShowMatching, NoMargin, UndoLongPaste };
    struct Case {
        const char* name;
        Change change;
        bool hiddenBefore;
    };
    const Case changes[] = {
        {"matching areas hidden", Change::HideMatching, false},
        {"matching areas shown", Change::ShowMatching, true},
        {"margin lines from 3 to 0", Change::NoMargin, true},
        {"a long paste at the end undone", Change::UndoLongPaste, false},
        {"a long paste at the end undone, matching areas hidden", Change::UndoLongPaste, true},
    };
    const int32_t p = view.metrics().rowPitch;
    ASSERT_GT(p, 2);
    const auto showMatching = [&](bool show) {
        scrollOptions.show = show;
        options.compare.flags = show ? options.compare.flags | compare_flags::ShowMatching
                                     : options.compare.flags & ~compare_flags::ShowMatching;
    };
    const int32_t margin = options.compare.marginLines;
    std::string pasted;
    for (int i = 1; i <= 30; ++i)
        pasted += "pasted " + std::to_string(i) + "\r\n";

    for (const Case& c : changes) {
        std::vector<std::pair<int32_t, int32_t>> sizes;  // whole rows, pixels beyond them
        for (const int32_t fit : {20, 5, 1})
            for (const int32_t extra : {0, 1, p / 2, p - 1})
                sizes.emplace_back(fit, extra);
        sizes.emplace_back(0, p / 2);
        for (const auto& [fit, extra] : sizes) {
            SCOPED_TRACE(std::string(c.name) + ", fit " + std::to_string(fit) + " + " + std::to_string(extra) + " px");
            showMatching(!c.hiddenBefore);
            if (options.compare.marginLines != margin) {
                options.compare.marginLines = margin;
                ASSERT_TRUE(selection.analyze(NullStatusIO::instance()));
                view.resetForModel();
            }
            const ViewMetrics& m = view.metrics();
            view.resize(600, m.textTop + fit * p + extra + m.barHeight);
            ASSERT_EQ(rows_that_fit(m), fit);
            selection.setTopRow(0);
            view.relayout();
            if (c.change == Change::UndoLongPaste) {
                // Thirty lines over the last row of the right side add 29 rows.
                ASSERT_TRUE(selection.replaceLines(true, 199, 1, pasted));
                view.tableChanged();
                view.updateRowCount();
                ASSERT_EQ(view.rowCount(), 229);
            }
            view.refreshRows();
            const VerticalScroll bottom = step(SB_BOTTOM);
            view.scrollVertical(bottom.rows, bottom.force);
            const int32_t before = selection.topRow();

            switch (c.change) {
            case Change::HideMatching:
            case Change::ShowMatching:
                showMatching(c.change == Change::ShowMatching);
                view.updateRowCount();
                break;
            case Change::NoMargin:
                // As the options dialog's OK compares the pair again.
                options.compare.marginLines = 0;
                ASSERT_TRUE(selection.analyze(NullStatusIO::instance()));
                view.resetForModel();
                view.relayout();
                break;
            case Change::UndoLongPaste:
                ASSERT_TRUE(selection.undo());
                view.tableChanged();
                view.updateRowCount();
                break;
            }
            view.refreshRows();

            // The rows shown now, read from the table's marks.
            const bool hidden = !scrollOptions.show;
            std::vector<int32_t> shown;
            for (int32_t row = 0; row < selection.table().rowCount(); ++row)
                if (!hidden || (selection.table().rows[static_cast<size_t>(row)].loadFlags() &
                                (RowFlags::Different | RowFlags::NearDifference)) != 0)
                    shown.push_back(row);
            ASSERT_FALSE(shown.empty());
            const auto count = static_cast<int32_t>(shown.size());
            const int32_t page = std::max(fit, 1);
            // Where the rows from the top row before still fill the page, it
            // stays; else the last page: the last shown row on its last row.
            const auto firstDrawn = std::lower_bound(shown.begin(), shown.end(), before);
            const bool stillFull = shown.end() - firstDrawn >= std::min(page, count);
            if (stillFull) {
                EXPECT_EQ(selection.topRow(), before) << "a full page moved";
            }
            const auto from = static_cast<size_t>(stillFull ? firstDrawn - shown.begin() : std::max(count - page, 0));
            const int32_t drawn = std::min(page, count);
            ASSERT_GT(view.rowCache().entryCount(), drawn - 1);
            for (int32_t i = 0; i < drawn; ++i)
                EXPECT_EQ(view.rowCache().tableRow(i), shown[from + static_cast<size_t>(i)]) << "drawn row " << i;
            EXPECT_EQ(host.vPos, selection.topRow()) << "the scroll bar's position";
        }
    }
    options.compare.marginLines = margin;
}

TEST_F(ShownPair, PageDownWithoutWholeRowsMovesOneRow) {
    const ViewMetrics& m = view.metrics();
    view.resize(600, m.textTop + m.barHeight + m.rowPitch / 2);
    EXPECT_EQ(view.metrics().rowsPerPage, 0);
    EXPECT_EQ(step(SB_PAGEDOWN).rows, 1);
}

TEST_F(ShownPair, AOneRowScrollMovesThePixelsAndRepaintsTheNewStrip) {
    const ViewMetrics& m = view.metrics();
    view.scrollVertical(1, false);
    EXPECT_EQ(selection.topRow(), 1);
    ASSERT_EQ(host.scrolls.size(), 1u);
    EXPECT_EQ(host.scrolls[0], std::make_pair(0, -m.rowPitch));
    ASSERT_EQ(host.invalidated.size(), 1u);
    // Only near the bottom, where the rows came into view.
    EXPECT_LE(host.invalidated[0].bottom, m.rowsBottom);
    EXPECT_GE(host.invalidated[0].top, m.rowsBottom - 2 * m.rowPitch);
    EXPECT_EQ(host.vPos, 1);
    EXPECT_EQ(view.rowCache().tableRow(0), 1);

    // Nothing above the top: no move, nothing repainted.
    selection.setTopRow(0);
    host.scrolls.clear();
    host.invalidated.clear();
    view.scrollVertical(-1, false);
    EXPECT_TRUE(host.scrolls.empty());
    EXPECT_TRUE(host.invalidated.empty());
}

TEST_F(ShownPair, GotoLineMovesTheCaretOrTheView) {
    EXPECT_FALSE(view.gotoLine(0));
    EXPECT_EQ(host.beeps, 1);

    // On screen: only the caret moves.
    EXPECT_TRUE(view.gotoLine(5));
    EXPECT_EQ(selection.topRow(), 0);
    EXPECT_EQ(selection.caretRow(), 4);
    EXPECT_EQ(selection.markedSides(), marked_side::Left);
    EXPECT_EQ(view.caretViewRow(), 4);

    // Off screen: the line becomes the top row.
    EXPECT_TRUE(view.gotoLine(120));
    EXPECT_EQ(selection.topRow(), 119);
    EXPECT_EQ(selection.caretRow(), 119);
    EXPECT_EQ(view.caretViewRow(), 0);

    // Beyond the last line: the last left line.
    EXPECT_TRUE(view.gotoLine(5000));
    EXPECT_EQ(selection.caretRow(), 199);

    // The status follows the caret: which block and which lines.
    EXPECT_TRUE(view.gotoLine(50));
    EXPECT_NE(view.statusText().find("block 1/2"), std::string::npos) << view.statusText();
    EXPECT_NE(view.statusText().find("Ln 50/200"), std::string::npos) << view.statusText();
    EXPECT_TRUE(view.gotoLine(60));
    EXPECT_NE(view.statusText().find("block -/2"), std::string::npos) << view.statusText();
}

TEST_F(ShownPair, SelectViewRowRepaintsOnlyWhenSomethingChanges) {
    view.selectViewRow(3);
    EXPECT_EQ(selection.caretRow(), 3);
    EXPECT_EQ(selection.markedSides(), marked_side::Left);
    EXPECT_EQ(rowRepaints(), 1u);
    view.selectViewRow(3);
    EXPECT_EQ(rowRepaints(), 1u);
    // Beyond the rows shown: the last one.
    view.selectViewRow(500, 3);
    EXPECT_EQ(selection.caretRow(), view.visibleRows() - 1);
    EXPECT_EQ(selection.markedSides(), 3);
}

TEST_F(ShownPair, AnUnchangedSearchOrStatusRepaintsNothing) {
    view.setSearchHighlight("line", false, false);
    view.setStatusText("12 changed");
    const size_t repaints = host.invalidated.size();
    EXPECT_EQ(repaints, 2u);
    view.setSearchHighlight("line", false, false);
    view.setStatusText("12 changed");
    EXPECT_EQ(host.invalidated.size(), repaints);
    view.setSearchHighlight("line", true, false);
    EXPECT_EQ(host.invalidated.size(), repaints + 1);
}

TEST_F(ShownPair, TheHashTickDropsBandsNotDrawnForLongerThanItsExpiry) {
    uint32_t now = 10'000;
    view.setTickSource([&now] { return now; });
    view.hashProgress()[3].lastUpdate = now - 1200;
    view.hashProgress()[4].lastUpdate = now - 1201;
    view.onHashTimer(false);
    EXPECT_TRUE(view.hashProgress().contains(3));
    EXPECT_FALSE(view.hashProgress().contains(4));
    // A band still shown repaints the text area.
    EXPECT_EQ(rowRepaints(), 1u);

    // A clock that wrapped still counts the time that passed.
    view.hashProgress().clear();
    now = 100;
    view.hashProgress()[5].lastUpdate = 0xFFFFFFFFu - 1500;
    view.onHashTimer(false);
    EXPECT_TRUE(view.hashProgress().empty());
}

// A folder side with fixed columns.
class ColumnsOnly final : public BaseItem {
public:
    explicit ColumnsOnly(std::vector<ColumnDef> columns) : columns_(std::move(columns)) {}
    ColumnSet* headerColumns(int32_t) override { return &columns_; }
    bool isFolder() const override { return true; }

private:
    ColumnSet columns_;
};

TEST(ColumnHitTest, TheBoundaryBetweenTwoColumnsBelongsToTheLeftOne) {
    NorvoOptions options;
    ItemSelection selection(options.compare);
    const std::vector<ColumnDef> columns = {
        {10, 5, "Name", 0}, {6, 0, "Hidden", 0}, {8, 4, "Size", 0}, {9999, 3, "Date", 0}};
    selection.item(0).setBaseItem(std::make_unique<ColumnsOnly>(columns));
    selection.item(1).setBaseItem(std::make_unique<ColumnsOnly>(columns));
    DiffWindow view(ViewSettings{options.compare, options.palette, options.font}, nullptr);
    view.setModel(&selection);
    ViewMetrics& m = view.metrics();
    m.charWidth = 7;
    m.digitWidth = 7;
    m.lineNumberDigits = 0;
    m.separatorX = 300;
    struct Case {
        const char* name;
        int32_t x;
        int32_t firstColumn;
        int32_t index;  // -1: no hit
        int32_t offset;
        bool right;
    };
    auto at = [](int32_t column) { return 1 + column * 7 + 3; };
    const Case cases[] = {
        {"the gutter", 0, 0, -1, 0, false},
        {"first character", at(0), 0, 0, 0, false},
        {"closing character", at(9), 0, 0, 9, false},
        {"first character of the next shown column", at(10), 0, 0, 9, false},
        {"inside the next shown column", at(11), 0, 2, 1, false},
        {"start of the filling column", at(18), 0, 2, 7, false},
        {"inside the filling column", at(19), 0, 3, 1, false},
        {"scrolled right", at(0), 5, 0, 5, false},
        {"right pane", 303 + at(11), 0, 2, 1, true},
    };
    for (const Case& c : cases) {
        view.setFirstColumn(c.firstColumn);
        const std::optional<ColumnHit> hit = view.hitTest(c.x);
        if (c.index < 0) {
            EXPECT_FALSE(hit.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(hit.has_value()) << c.name;
        EXPECT_EQ(hit->index, c.index) << c.name;
        EXPECT_EQ(hit->offset, c.offset) << c.name;
        EXPECT_EQ(hit->right, c.right) << c.name;
        EXPECT_EQ(hit->column->title, columns[static_cast<size_t>(c.index)].title) << c.name;
    }
}

}  // namespace
