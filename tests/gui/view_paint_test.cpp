// The comparison view painted onto a memory bitmap: the colours of each row
// state, block lines, search hits, the hashing band, the bars on a printer,
// and what a paint may read while a pair is being compared.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bgd/bgd_queue.h"
#include "bgd/fake_tasks.h"
#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "gui/device_context.h"
#include "gui/diff_window.h"
#include "gui/memory_canvas.h"
#include "gui/scoped_font.h"
#include "gui/text_font.h"
#include "item/base_item.h"
#include "item/column_set.h"
#include "item/item.h"
#include "settings/norvo_options.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"
#include "view/run_colour.h"
#include "view/status_segment.h"

namespace {

using testing_support::TempFolder;
using testing_support::write_file;

// Paints comparison views onto a memory bitmap and reads pixels back to check what was drawn
// where. PaintedPair writes two files, compares them, then gives the view its fonts and model,
// measures and sizes it, in that order. A test changes options, rows or progress entries through
// it, calls paint(), and samples positions derived from the view's own metrics. The folder tests
// build the same chain by hand, as they need directories or another width. Time comes from a
// counter the tests advance, and the last test holds a worker thread in the middle of a load while
// the view paints.
constexpr int canvas_width = 640;
constexpr int canvas_height = 360;

// Every pair of the scheme has its own background, so a pixel tells which.
void distinct_palette(ColorScheme& s) {
    s.filler = RGB(200, 200, 200);
    s.normal.text = RGB(0, 0, 0);
    s.normal.background = RGB(255, 255, 255);
    s.difference.text = RGB(0, 0, 128);
    s.difference.background = RGB(255, 255, 0);
    s.inlineDiff.text = RGB(128, 0, 0);
    s.inlineDiff.background = RGB(255, 180, 180);
    s.modified.text = RGB(0, 96, 0);
    s.modified.background = RGB(0, 255, 255);
    // Comes after the assignments because the dim pair is computed by the scheme and not set here.
    // Tests therefore compare with s.dim and name no RGB value for it.
    s.deriveDim();
}

// numbered_lines("a", 2) gives "a1\r\na2\r\n". Two files with different prefixes differ in every
// line yet share the digits, which matters when inline differences are on; the same prefix gives
// equal files.
std::string numbered_lines(const char* prefix, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::string(prefix) + std::to_string(i) + "\r\n";
    return text;
}

// A compared pair of small files shown by a view on a memory bitmap.
class PaintedPair {
public:
    PaintedPair(const std::string& left, const std::string& right) : selection(options.compare) {
        distinct_palette(options.palette);
        // Cleared before the comparison and the first measure, so that no later step lays the
        // panes out with line numbers.
        options.compare.flags &= ~compare_flags::LineNumbers;
        const std::string l = folder.file("left.txt");
        const std::string r = folder.file("right.txt");
        write_file(l, left);
        write_file(r, right);
        selection.setPaths(l, r, l, r);
        EXPECT_TRUE(selection.analyze(NullStatusIO::instance())) << selection.errorText();
        view.setFonts(create_text_font(options.font), create_header_font(canvas.dc()));
        view.setModel(&selection);
        view.measure(target);
        view.resize(canvas_width, canvas_height);
        // The view reads the member at each call, so a test moves time by adding to now. The
        // lambda holds this, so a PaintedPair must stay where it was built.
        view.setTickSource([this] { return now; });
    }

    // Replaces the table by these rows and shows them from the top.
    void setRows(const std::vector<DiffRow>& rows) {
        // A row is the left line, the right line and its flags, with -1 for a side that has no
        // line. The files on disk stay as they are, so line indices must exist in them. The view
        // is then reset and laid out for the new row count, and the cached rows are dropped so
        // that nothing of the previous table is painted.
        selection.table().rows = rows;
        view.resetForModel();
        view.relayout();
        view.rowCache().clearAll();
    }

    void paint() {
        // A colour that distinct_palette does not use, so a pixel the view left unpainted fails a
        // comparison with a palette colour instead of matching leftovers of the previous paint.
        canvas.clear(RGB(1, 2, 3));
        target.setPaintRect(RECT{0, 0, canvas_width, canvas_height});
        view.paint(target);
    }

    const ViewMetrics& m() const { return view.metrics(); }
    // The index counts drawn rows from the top of the text area. It equals the table row only
    // while nothing is hidden and the view is not scrolled down.
    int rowTop(int index) const { return m().textTop + index * m().rowPitch; }
    int rowMiddle(int index) const { return rowTop(index) + m().rowPitch / 2; }
    // A pixel right of any text in a pane's row.
    COLORREF leftBackground(int index) const { return canvas.pixel(left_pane_right(m()) - 4, rowMiddle(index)); }
    COLORREF rightBackground(int index) const { return canvas.pixel(m().clientWidth - 4, rowMiddle(index)); }
    // The left edge of the text area, after one pixel and the number box. Characters start 2
    // pixels further in, hence the "+ 2" in the tests that sample a certain column.
    int leftTextLeft() const { return 1 + number_box_width(m()); }

    // The order of these members matters. They are built from top to bottom, so options exists
    // before selection and view are made from it, and canvas before target takes its dc. They are
    // destroyed in reverse, so the view goes before the selection it shows, and the folder with
    // the files goes last.
    TempFolder folder;
    NorvoOptions options;
    ItemSelection selection;
    MemoryCanvas canvas{canvas_width, canvas_height};
    DeviceContext target{canvas.dc()};
    DiffWindow view{ViewSettings{options.compare, options.palette, options.font}, nullptr};
    uint32_t now = 5000;
};

TEST(ViewPaint, RowColoursFollowTheRowState) {
    PaintedPair pair(numbered_lines("a", 3), numbered_lines("b", 3));
    pair.options.compare.flags &= ~compare_flags::InlineDifferences;
    const ColorScheme& s = pair.options.palette;
    struct Case {
        const char* name;
        DiffRow row;
        int32_t markedSides;
        bool inlineOn;
        COLORREF left;
        COLORREF right;
    };
    constexpr uint32_t D = RowFlags::Different;
    // The cases fix which state wins. Pending or queued content beats Different, an edit recolours
    // its own side alone, and a gap shows the filler unless it is marked. Marking swaps a pair, so
    // a marked different row has the text colour RGB(0, 0, 128) as its background. With inline on,
    // a1 and b1 end in an equal run, so the space after the text takes the inline colour.
    const Case cases[] = {
        {"equal", {0, 0, 0}, 0, false, s.normal.background, s.normal.background},
        {"different", {0, 0, D}, 0, false, s.difference.background, s.difference.background},
        {"different, inline on", {0, 0, D}, 0, true, s.inlineDiff.background, s.inlineDiff.background},
        {"left edited, different",
         {0, 0, D | RowFlags::LeftEdited},
         0,
         false,
         s.modified.background,
         s.difference.background},
        {"content pending", {0, 0, D | RowFlags::ContentPending}, 0, false, s.dim.background, s.dim.background},
        {"hash queued", {0, 0, D | RowFlags::HashQueued}, 0, false, s.dim.background, s.dim.background},
        {"pending and marked: dim swapped", {0, 0, RowFlags::ContentPending}, 3, false, s.dim.text, s.dim.text},
        {"gap on the left", {-1, 0, D}, 0, false, s.filler, s.difference.background},
        {"marked row swaps its pair", {0, 0, D}, 3, false, s.difference.text, s.difference.text},
        {"marked left only", {0, 0, 0}, 1, false, s.normal.text, s.normal.background},
        {"marked gap takes the pair, not the filler", {-1, 0, D}, 1, false, s.difference.text, s.difference.background},
    };
    for (const Case& c : cases) {
        if (c.inlineOn)
            pair.options.compare.flags |= compare_flags::InlineDifferences;
        else
            pair.options.compare.flags &= ~compare_flags::InlineDifferences;
        pair.setRows({c.row});
        // Sides 1 marks the left and 3 both. An unmarked case passes -1 for the rows, so the mark
        // of the case before does not stay on.
        pair.selection.setMark(c.markedSides != 0 ? 0 : -1, c.markedSides != 0 ? 0 : -1, c.markedSides);
        pair.paint();
        EXPECT_EQ(pair.leftBackground(0), c.left) << c.name;
        EXPECT_EQ(pair.rightBackground(0), c.right) << c.name;
        // Below the last row: the filler.
        EXPECT_EQ(pair.canvas.pixel(20, pair.rowMiddle(3)), s.filler) << c.name;
    }
}

TEST(ViewPaint, InlineRunsColourOnlyTheChangedWordAndStartAtTheTextEdgeWhenScrolled) {
    PaintedPair pair("keep 0123456789 tail\r\n", "keep 01234XXXXX tail\r\n");
    const ColorScheme& s = pair.options.palette;
    const int cw = pair.m().charWidth;
    ASSERT_GT(cw, 0);
    pair.paint();
    const int textLeft = pair.leftTextLeft();
    // One pixel below the top of the row, to meet the background and not the strokes of a letter.
    const int y = pair.rowTop(0) + 1;
    // "keep " is equal, the digits from column 10 differ.
    EXPECT_EQ(pair.canvas.pixel(textLeft + 2 + 2 * cw + cw / 2, y), s.difference.background);
    // Column 12 lies within columns 10 to 14, where 56789 stands against XXXXX. The offset of cw /
    // 2 samples the middle of the character cell, away from the edges of its neighbours.
    EXPECT_EQ(pair.canvas.pixel(textLeft + 2 + 12 * cw + cw / 2, y), s.inlineDiff.background);
    // Past the text, the empty end run in the state opposite to the last run's.
    EXPECT_EQ(pair.leftBackground(0), s.inlineDiff.background);

    // Scrolled right by 12 characters a run from column 10 starts at the text edge.
    pair.view.setFirstColumn(12);
    pair.paint();
    // The text edge itself is sampled, without the 2 pixels of inset: a run cut off by scrolling
    // must colour that strip too. On screen, column 1 is now text column 13, still in the changed
    // part, and column 4 is text column 16, in the equal tail.
    EXPECT_EQ(pair.canvas.pixel(textLeft, y), s.inlineDiff.background);
    EXPECT_EQ(pair.canvas.pixel(textLeft + 2 + 1 * cw + cw / 2, y), s.inlineDiff.background);
    EXPECT_EQ(pair.canvas.pixel(textLeft + 2 + 4 * cw + cw / 2, y), s.difference.background);
}

TEST(ViewPaint, BlockLinesMarkHiddenRowsAndMissingLines) {
    PaintedPair pair(numbered_lines("a", 8), numbered_lines("b", 8));
    pair.options.compare.flags &= ~compare_flags::InlineDifferences;
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    const ColorScheme& s = pair.options.palette;
    constexpr uint32_t D = RowFlags::Different;
    const int left = 20;
    const int right = pair.m().clientWidth - 20;

    // Hidden matching rows between rows 1 and 5: a line across both panes.
    pair.options.compare.flags &= ~compare_flags::ShowMatching;
    // Table rows 2 to 4 carry no flag and are hidden, so rows 0, 1, 5 and 6 are drawn as 0 to 3.
    // The jump from 1 to 5 falls at the top of drawn row 2, where the line is expected, one pixel
    // high.
    pair.setRows({{0, 0, D}, {1, 1, D}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {5, 5, D}, {6, 6, D}});
    pair.paint();
    EXPECT_EQ(pair.canvas.pixel(left, pair.rowTop(2)), ink);
    EXPECT_EQ(pair.canvas.pixel(right, pair.rowTop(2)), ink);
    EXPECT_EQ(pair.canvas.pixel(left, pair.rowTop(2) + 1), s.difference.background);
    // Consecutive changed rows: no line.
    EXPECT_EQ(pair.canvas.pixel(left, pair.rowTop(1)), s.difference.background);
    EXPECT_EQ(pair.canvas.pixel(left, pair.rowTop(3)), s.difference.background);

    // Lines missing on the right in rows 1 and 2: a line where they begin and
    // where they end, in the right pane only, the row starting one pixel lower.
    pair.options.compare.flags |= compare_flags::ShowMatching;
    pair.setRows({{0, 0, 0}, {1, -1, D}, {2, -1, D}, {3, 1, 0}, {4, 2, 0}});
    pair.paint();
    EXPECT_EQ(pair.canvas.pixel(right, pair.rowTop(1)), ink);
    EXPECT_EQ(pair.canvas.pixel(right, pair.rowTop(1) + 1), s.filler);
    EXPECT_EQ(pair.canvas.pixel(right, pair.rowTop(2)), s.filler);
    EXPECT_EQ(pair.canvas.pixel(right, pair.rowTop(3)), ink);
    EXPECT_EQ(pair.canvas.pixel(right, pair.rowTop(3) + 1), s.normal.background);
    EXPECT_EQ(pair.canvas.pixel(right, pair.rowTop(4)), s.normal.background);
    // The left lines run from 0 to 4 without a break, so the left pane must show no line at any of
    // these rows.
    for (int row = 1; row <= 4; ++row)
        EXPECT_NE(pair.canvas.pixel(left, pair.rowTop(row)), ink) << row;
}

// Whether the pixel is the white background tinted orange by a search hit.
bool tinted(COLORREF c) {
    // Ranges instead of one exact colour, so the strength of the tint may change. Plain white
    // fails because its green and blue are 255, and the red limit rejects dark text pixels.
    return GetRValue(c) > 240 && GetGValue(c) < 235 && GetBValue(c) < 200;
}

TEST(ViewPaint, SearchHitsFollowCaseAndTabStops) {
    // Both files are the same, so the rows have the white normal background that tinted() relies
    // on.
    PaintedPair pair("xxAbCxx\r\n\tab\r\n", "xxAbCxx\r\n\tab\r\n");
    pair.options.compare.tabSize = 4;
    const int cw = pair.m().charWidth;
    const int textLeft = pair.leftTextLeft();
    pair.view.setSearchHighlight("abc", false, false);
    pair.paint();
    const int y0 = pair.rowTop(0) + 1;
    // The hit AbC covers columns 2 to 4 of xxAbCxx, so columns 1 and 6 must stay plain and column
    // 3 must be tinted.
    EXPECT_FALSE(tinted(pair.canvas.pixel(textLeft + 2 + 1 * cw + cw / 2, y0)));
    EXPECT_TRUE(tinted(pair.canvas.pixel(textLeft + 2 + 3 * cw + cw / 2, y0)));
    EXPECT_FALSE(tinted(pair.canvas.pixel(textLeft + 2 + 6 * cw + cw / 2, y0)));
    EXPECT_TRUE(tinted(pair.canvas.pixel(right_pane_left(pair.m()) + 2 + 3 * cw + cw / 2, y0)));

    // After a tab the hit sits at the tab stop.
    pair.view.setSearchHighlight("ab", false, false);
    pair.paint();
    const int y1 = pair.rowTop(1) + 1;
    // With a tab size of 4 the tab fills columns 0 to 3 and "ab" lands on 4 and 5. Column 1 is
    // where the "a" would be if the tab counted as one character, so a tint there means the hit
    // was placed by its offset in the string.
    EXPECT_FALSE(tinted(pair.canvas.pixel(textLeft + 2 + 1 * cw + cw / 2, y1)));
    EXPECT_TRUE(tinted(pair.canvas.pixel(textLeft + 2 + 4 * cw + cw / 2, y1)));

    // With the case to match, "abc" finds nothing in "AbC".
    pair.view.setSearchHighlight("abc", true, false);
    pair.paint();
    EXPECT_FALSE(tinted(pair.canvas.pixel(textLeft + 2 + 3 * cw + cw / 2, y0)));
}

TEST(ViewPaint, AFinishedHashBandFadesAndGoesWithItsEntry) {
    PaintedPair pair(numbered_lines("a", 2), numbered_lines("a", 2));
    // An entry for table row 0 with no task in the queue, which the view treats as hashing that
    // has ended. The entry has to exist before the first paint, since that paint starts the fade.
    pair.view.hashProgress()[0] = HashProgressEntry{};
    const int x = 30;
    const int y = pair.rowTop(0) + 1;
    const COLORREF white = pair.options.palette.normal.background;

    pair.paint();  // the row's hashing is over: full width, fading from now
    const COLORREF full = pair.canvas.pixel(x, y);
    EXPECT_NE(full, white);
    EXPECT_NE(pair.canvas.pixel(left_pane_right(pair.m()) - 4, y), white);
    ASSERT_TRUE(pair.view.hashProgress().contains(0));

    // Time stands still during a paint, so the steps are exact: at 150 ms the band is still there
    // but no darker, at 300 ms it is gone.
    pair.now += 150;
    pair.paint();
    const COLORREF half = pair.canvas.pixel(x, y);
    EXPECT_NE(half, white);
    // Lighter: closer to white in every channel the band darkens.
    EXPECT_GE(GetRValue(half) + GetGValue(half) + GetBValue(half), GetRValue(full) + GetGValue(full) + GetBValue(full));
    EXPECT_TRUE(pair.view.hashProgress().contains(0));

    pair.now += 150;
    pair.paint();
    EXPECT_EQ(pair.canvas.pixel(x, y), white);
    // The paint itself removes the entry once the fade is over; no timer call takes part here.
    EXPECT_FALSE(pair.view.hashProgress().contains(0));
}

TEST(ViewPaint, AHashBandGrowsWithItsTaskAndCoversThePaneWhenItEnds) {
    PaintedPair pair(numbered_lines("a", 2), numbered_lines("a", 2));
    // A queued row may be drawn in the dim pair, which is why bare() accepts the dim background as
    // well as the normal one.
    pair.setRows({{0, 0, RowFlags::HashQueued}, {1, 1, 0}});
    const ColorScheme& s = pair.options.palette;
    auto bare = [&s](COLORREF c) { return c == s.normal.background || c == s.dim.background; };
    fake::Journal journal;
    fake::Gate gate;
    BgdQueue::Tasks tasks;
    // The task is tied to the row through its rowKey, which is how the view finds its progress.
    // The gate holds it part way, so the first paint meets a fixed state and not a moving one.
    tasks.push_back(std::make_unique<fake::Task>(pair.selection.table().rowKey(0), 1000, fake::Outcome::Unreadable,
                                                 journal, nullptr, &gate));
    pair.view.queue().addAll(tasks);
    // The bound only keeps a stuck worker from hanging the test.
    for (int i = 0; i < 2000 && journal.started.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(journal.started.load(), 1);

    // The pane without its first pixel. At 50 percent the band must reach past the point at one
    // quarter and stop before the one at three quarters, which leaves room for rounding on both
    // sides.
    const int width = left_pane_right(pair.m()) - 1;
    const int quarter = 1 + width / 4;
    const int threeQuarters = 1 + width * 3 / 4;
    const int y = pair.rowTop(0) + 1;
    pair.paint();  // half read: the band covers half the pane
    EXPECT_FALSE(bare(pair.canvas.pixel(quarter, y)));
    EXPECT_TRUE(bare(pair.canvas.pixel(threeQuarters, y)));
    EXPECT_TRUE(pair.view.hashProgress().contains(0));
    EXPECT_EQ(pair.view.hashProgress()[0].percent[0], 50);

    // Opening the gate lets the worker finish, and waitIdle() must return before the paint, or the
    // paint could still see the task running at 50 percent.
    gate.open();
    pair.view.queue().waitIdle();
    pair.paint();  // done: the whole pane, fading from now
    EXPECT_FALSE(bare(pair.canvas.pixel(quarter, y)));
    EXPECT_FALSE(bare(pair.canvas.pixel(threeQuarters, y)));
    // The task ends as Unreadable, yet the band goes to 100: it tells that the work is over, not
    // that it succeeded.
    EXPECT_EQ(pair.view.hashProgress()[0].percent[0], 100);
}

TEST(ViewPaint, APrinterGetsWhiteBars) {
    PaintedPair pair(numbered_lines("a", 2), numbered_lines("b", 2));
    pair.view.setStatusText("status");
    // Both points keep clear of text: near the bottom of the status bar at the far right, and just
    // left of the separator in the header.
    const int statusY = pair.m().statusTop + pair.m().barHeight - 2;
    const int headerY = pair.m().headerTop + 6;
    pair.paint();
    EXPECT_EQ(pair.canvas.pixel(pair.m().clientWidth - 10, statusY), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(pair.canvas.pixel(pair.m().separatorX - 10, headerY), GetSysColor(COLOR_BTNFACE));
    // The same view and layout are painted again with just the target switched, so a change of
    // colour comes from the printer setting alone.
    pair.target.setPrinter(true);
    pair.paint();
    EXPECT_EQ(pair.canvas.pixel(pair.m().clientWidth - 10, statusY), RGB(255, 255, 255));
    EXPECT_EQ(pair.canvas.pixel(pair.m().separatorX - 10, headerY), RGB(255, 255, 255));
}

// The leftmost x of a pixel of that colour in the rectangle, or -1.
int first_x(const MemoryCanvas& canvas, const RECT& r, COLORREF colour) {
    // The outer loop goes over x, so the first match is the leftmost one whatever its height. With
    // the loops the other way round it would be the topmost.
    for (int x = r.left; x < r.right; ++x)
        for (int y = r.top; y < r.bottom; ++y)
            if (canvas.pixel(x, y) == colour)
                return x;
    return -1;
}

TEST(ViewPaint, APrinterDrawsEveryRunBlackWithoutBadgesOrProgress) {
    PaintedPair pair(numbered_lines("a", 2), numbered_lines("b", 2));
    StatusSegment counted{
        "MMMM WWWW different", 0, false, {{"MMMM", run_kind::BlueBadge}, {" WWWW", run_kind::Different}}};
    // The last value, 90, is the progress that draws a fill behind the segment; the first segment
    // has none.
    StatusSegment progress{"hashing 90%", 0, false, {{"hashing ", run_kind::Plain}, {"90%", run_kind::Accent}}, 90};
    pair.view.setStatusSegments({counted, progress});
    const ViewMetrics& m = pair.m();
    const RECT bar{0, m.statusTop + 2, m.clientWidth, m.statusBottom};
    // value() throws if the badge kind has no fill, so the test fails here and does not go on to
    // count a meaningless colour.
    const COLORREF blue = runColour(run_kind::BlueBadge).fill.value();
    const COLORREF orange = runColour(run_kind::Different).text;
    const COLORREF progressFill = RGB(216, 232, 247);

    pair.paint();
    // The screen paint has to show all three colours first. Without that, the zero counts for the
    // printer would also pass if the segments were not drawn at all.
    EXPECT_GT(pair.canvas.count(bar, blue), 0);
    EXPECT_GT(pair.canvas.count(bar, orange), 0);
    EXPECT_GT(pair.canvas.count(bar, progressFill), 0);

    pair.target.setPrinter(true);
    pair.paint();
    EXPECT_EQ(pair.canvas.count(bar, blue), 0);
    EXPECT_EQ(pair.canvas.count(bar, orange), 0);
    EXPECT_EQ(pair.canvas.count(bar, progressFill), 0);
    // Black ink must remain, as a bar left empty would satisfy the three zero counts above.
    EXPECT_GT(pair.canvas.count(bar, RGB(0, 0, 0)), 0);
    // The header names are black too: nothing in the folder part's colour.
    const RECT header{2, m.headerTop + 2, m.clientWidth - 2, m.headerBottom - 2};
    EXPECT_EQ(pair.canvas.count(header, runColour(run_kind::Label).text), 0);
    EXPECT_GT(pair.canvas.count(header, RGB(0, 0, 0)), 0);
}

TEST(ViewPaint, TheHeaderColoursTheFolderPartAndStarsAnEditedSide) {
    PaintedPair pair(numbered_lines("a", 2), numbered_lines("b", 2));
    const ViewMetrics& m = pair.m();
    const COLORREF label = runColour(run_kind::Label).text;
    const COLORREF plain = runColour(run_kind::Plain).text;
    // The first header line of each side, inside the boxes' edges.
    const int top = m.headerTop + 3;
    const int bottom = m.headerTop + 3 + m.headerLineHeight;
    const RECT left{3, top, m.separatorX - 4, bottom};
    const RECT right{m.separatorX + 5, top, m.clientWidth - 4, bottom};
    auto font = create_header_font(pair.canvas.dc());
    int32_t starWidth = 0;
    {
        // Measures "* " in a header font created the same way as the view's, so the width matches
        // what the header draws. The inner block ends the selection before the view paints on the
        // same dc.
        SelectedObject selected(pair.canvas.dc(), font->get());
        starWidth = DeviceContext(pair.canvas.dc()).textWidth("* ");
    }
    ASSERT_GT(starWidth, 0);
    constexpr uint32_t D = RowFlags::Different;

    pair.setRows({{0, 0, D}, {1, 1, D}});
    pair.paint();
    const int leftFolder = first_x(pair.canvas, left, label);
    const int rightFolder = first_x(pair.canvas, right, label);
    ASSERT_GE(leftFolder, 0);
    ASSERT_GE(rightFolder, 0);
    // The file name follows its folder part in the plain colour.
    EXPECT_GT(first_x(pair.canvas, left, plain), leftFolder);

    // An edited left side: "* " in the plain colour before its folder part.
    pair.setRows({{0, 0, D | RowFlags::LeftEdited}, {1, 1, D}});
    // One edited row is enough to star the whole side, though the second row has no such flag.
    pair.paint();
    EXPECT_EQ(first_x(pair.canvas, left, label), leftFolder + starWidth);
    // The star itself is a small, smoothed glyph: ink of any shade.
    const RECT star{leftFolder, top, leftFolder + starWidth, bottom};
    // Fewer button-face pixels than the whole area means that something was drawn there, without
    // relying on the exact shade of the glyph.
    const int starArea = starWidth * (bottom - top);
    EXPECT_LT(pair.canvas.count(star, GetSysColor(COLOR_BTNFACE)), starArea);
    EXPECT_EQ(pair.canvas.count(star, label), 0);
    // The right header must not move, which shows that the star is decided for each side on its
    // own.
    EXPECT_EQ(first_x(pair.canvas, right, label), rightFolder);

    // Saved again: the star goes.
    pair.setRows({{0, 0, D}, {1, 1, D}});
    pair.paint();
    EXPECT_EQ(first_x(pair.canvas, left, label), leftFolder);
}

TEST(ViewPaint, DifferingEncodingsAndLineEndsAreMarkedOnlyInSplitView) {
    // The three bytes of the UTF-8 byte order mark. The texts are otherwise alike in form, so the
    // encoding is all that differs in that case.
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string left;
        std::string right;
        bool marked;
    };
    const std::vector<Case> cases = {
        {"same encoding and line ends", "a1\r\na2\r\n", "b1\r\nb2\r\n", false},
        {"a byte order mark on one side", bom + "a1\r\na2\r\n", "b1\r\nb2\r\n", true},
        {"other line ends on one side", "a1\r\na2\r\n", "b1\nb2\n", true},
    };
    const COLORREF differs = runColour(run_kind::SidesDiffer).text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintedPair pair(c.left, c.right);
        const ViewMetrics& m = pair.m();
        const RECT header{2, m.headerTop + 2, m.clientWidth - 2, m.headerBottom - 2};
        pair.paint();
        if (c.marked) {
            // Both sides' texts, left and right of the separator.
            EXPECT_GT(pair.canvas.count(RECT{header.left, header.top, m.separatorX, header.bottom}, differs), 0);
            EXPECT_GT(pair.canvas.count(RECT{m.separatorX, header.top, header.right, header.bottom}, differs), 0);
        } else {
            EXPECT_EQ(pair.canvas.count(header, differs), 0);
        }
        // One side alone is compared with nothing.
        for (const int32_t side : {1, 2}) {
            // The side changes the layout and the row contents, so the view is reset, laid out and
            // its cache emptied before it paints again. Even the marked pairs must then show
            // nothing in that colour.
            pair.selection.setViewSide(side);
            pair.view.resetForModel();
            pair.view.relayout();
            pair.view.rowCache().clearAll();
            pair.paint();
            EXPECT_EQ(pair.canvas.count(header, differs), 0) << "side " << side;
        }
    }
}

TEST(ViewPaint, AFolderViewGivesBothSidesTheWiderColumnOfEachPair) {
    TempFolder folder;
    const std::string left = folder.file("left");
    const std::string right = folder.file("right");
    std::filesystem::create_directories(std::filesystem::u8path(left));
    std::filesystem::create_directories(std::filesystem::u8path(right));
    // A long name on the left only: the right side never shows it.
    const std::string longName = "a-rather-long-name-seen-on-one-side-only";
    write_file(std::filesystem::u8path(left) / (longName + ".txt"), "x");
    write_file(std::filesystem::u8path(left) / "same.txt", "x");
    write_file(std::filesystem::u8path(right) / "same.txt", "x");
    // Runs with automatic column widths off and on, as equal columns on both sides are expected
    // either way.
    for (const bool autoAdjust : {false, true}) {
        SCOPED_TRACE(autoAdjust);
        NorvoOptions options;
        if (autoAdjust)
            options.compare.dirFlags |= dir_flags::AutoColumns;
        else
            options.compare.dirFlags &= static_cast<int16_t>(~dir_flags::AutoColumns);
        ItemSelection selection(options.compare);
        selection.setPaths(left, right, left, right);
        ASSERT_TRUE(selection.analyze(NullStatusIO::instance())) << selection.errorText();
        MemoryCanvas canvas(canvas_width, canvas_height);
        DeviceContext target(canvas.dc());
        DiffWindow view(ViewSettings{options.compare, options.palette, options.font}, nullptr);
        view.setFonts(create_text_font(options.font), create_header_font(canvas.dc()));
        view.setModel(&selection);
        view.measure(target);
        view.resize(canvas_width, canvas_height);
        target.setPaintRect(RECT{0, 0, canvas_width, canvas_height});
        view.paint(target);

        ASSERT_NE(selection.item(0).baseItem(), nullptr);
        ASSERT_NE(selection.item(1).baseItem(), nullptr);
        const ColumnSet* l = selection.item(0).baseItem()->columns();
        const ColumnSet* r = selection.item(1).baseItem()->columns();
        ASSERT_NE(l, nullptr);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(l->size(), r->size());
        // The long name has 40 characters before its extension, while the longest name on the
        // right, same.txt, has 8. Equal widths below therefore mean that the right side took over
        // the width needed on the left.
        EXPECT_GT(l->columns().front().width, static_cast<int32_t>(longName.size()));
        // Leaves out the last column, which need not match. Writing i + 1 < size() also avoids the
        // unsigned wrap that size() - 1 would give for an empty set.
        for (size_t i = 0; i + 1 < l->size(); ++i) {
            EXPECT_EQ(l->columns()[i].width, r->columns()[i].width) << i;
            EXPECT_EQ(l->columns()[i].maxContentWidth, r->columns()[i].maxContentWidth) << i;
        }
    }
}

// A folder row whose sizes differ and whose dates agree: the size is marked
// inline, and the room past the last cell keeps the row's own colour.
TEST(ViewPaint, AFolderRowPastItsLastCellKeepsTheRowsColour) {
    TempFolder folder;
    const std::filesystem::path left = std::filesystem::u8path(folder.file("left"));
    const std::filesystem::path right = std::filesystem::u8path(folder.file("right"));
    std::filesystem::create_directories(left);
    std::filesystem::create_directories(right);
    write_file(left / "same.txt", "x");
    // Three bytes against one make the sizes differ. The next two lines copy the left file's time
    // to the right one, since two files written in turn could otherwise get different dates.
    write_file(right / "same.txt", "xyz");
    const auto stamp = std::filesystem::last_write_time(left / "same.txt");
    std::filesystem::last_write_time(right / "same.txt", stamp);

    NorvoOptions options;
    distinct_palette(options.palette);
    // The test depends on this default: with inline differences off no cell would get the inline
    // colour.
    ASSERT_NE(options.compare.flags & compare_flags::InlineDifferences, 0);
    const ColorScheme& s = options.palette;
    ItemSelection selection(options.compare);
    selection.setPaths(str::path_to_utf8(left), str::path_to_utf8(right), str::path_to_utf8(left),
                       str::path_to_utf8(right));
    ASSERT_TRUE(selection.analyze(NullStatusIO::instance())) << selection.errorText();
    ASSERT_EQ(selection.table().rows.size(), 1u);
    ASSERT_NE(selection.table().rows[0].flags & RowFlags::Different, 0u);
    // Wide enough for every cell of the row in each pane.
    constexpr int wide = 1600;
    MemoryCanvas canvas(wide, canvas_height);
    DeviceContext target(canvas.dc());
    DiffWindow view(ViewSettings{options.compare, options.palette, options.font}, nullptr);
    view.setFonts(create_text_font(options.font), create_header_font(canvas.dc()));
    view.setModel(&selection);
    view.measure(target);
    view.resize(wide, canvas_height);
    target.setPaintRect(RECT{0, 0, wide, canvas_height});
    view.paint(target);

    const ViewMetrics& m = view.metrics();
    const int y = m.textTop + m.rowPitch / 2;
    const struct {
        const char* side;
        int from;
        int to;
    } panes[] = {{"left", 1, left_pane_right(m)}, {"right", right_pane_left(m), m.clientWidth}};
    // The position of the size column is not assumed; the whole width of the pane is searched for
    // one pixel in the inline colour.
    for (const auto& pane : panes) {
        bool sizeMarked = false;
        for (int x = pane.from; x < pane.to; ++x)
            sizeMarked = sizeMarked || canvas.pixel(x, y) == s.inlineDiff.background;
        EXPECT_TRUE(sizeMarked) << pane.side << ": the differing size is marked inline";
        // In a text row the space after an equal last run takes the inline colour. Here the last
        // cell agrees as well, but the rest of the row must keep the plain difference colour.
        EXPECT_EQ(canvas.pixel(pane.to - 4, y), s.difference.background) << pane.side;
    }
}

TEST(ViewPaint, AnEmptyTableFillsTheTextAreaWithTheNormalBackground) {
    PaintedPair pair("", "");
    // Set after the view was built, and unlike the filler, so the pixel below proves that the view
    // reads the current palette and treats an empty table differently from the space after a last
    // row.
    pair.options.palette.normal.background = RGB(250, 240, 230);
    pair.view.resetForModel();
    pair.view.relayout();
    // After a reset and a relayout the count of an empty table is -1, and it becomes 0 with
    // updateRowCount(). The paint in between has to cope with the negative count.
    EXPECT_EQ(pair.view.rowCount(), -1);
    pair.paint();
    EXPECT_EQ(pair.canvas.pixel(100, pair.rowMiddle(2)), RGB(250, 240, 230));
    pair.view.updateRowCount();
    EXPECT_EQ(pair.view.rowCount(), 0);
}

TEST(ViewPaint, AWindowShorterThanItsBarsPaintsNoRowsAndRecovers) {
    PaintedPair pair(numbered_lines("a", 5), numbered_lines("b", 5));
    pair.options.compare.flags &= ~compare_flags::InlineDifferences;
    const ColorScheme& s = pair.options.palette;
    // Ten pixels are less than the bars need, so no row is visible. The paint must still get
    // through, and the later resize must bring all five rows back.
    pair.view.resize(canvas_width, 10);
    EXPECT_EQ(pair.view.visibleRows(), 0);
    EXPECT_NO_THROW(pair.paint());
    pair.view.resize(canvas_width, canvas_height);
    EXPECT_EQ(pair.view.visibleRows(), pair.view.rowCount());
    pair.paint();
    EXPECT_EQ(pair.leftBackground(0), s.difference.background);
}

TEST(TextFont, TheDefaultTextFontIsFixedPitch) {
    NorvoOptions options;
    MemoryCanvas canvas(100, 100);
    // The stored font asks for no particular pitch, as the last check shows, so the fixed pitch
    // has to come from create_text_font without being written back to the options.
    auto font = create_text_font(options.font);
    // Declared after the font, so it is destroyed first and the font is not deleted while still
    // selected into the dc.
    SelectedObject selected(canvas.dc(), font->get());
    DeviceContext target(canvas.dc());
    EXPECT_EQ(target.textWidth("iiii"), target.textWidth("MMMM"));
    TEXTMETRICA tm{};
    GetTextMetricsA(canvas.dc(), &tm);
    // The bit set means a variable pitch.
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
    // The stored choice stays as it was.
    EXPECT_EQ(options.font.lfPitchAndFamily & 0x3, DEFAULT_PITCH);
}

// A side whose every read is recorded while its load runs on a worker.
class RecordingBase final : public BaseItem {
public:
    explicit RecordingBase(std::atomic<int>& reads, std::atomic<bool>& loading) : reads_(reads), loading_(loading) {}
    std::optional<std::string> rowText(int32_t) override { return note(std::optional<std::string>("x")); }
    int32_t rowCount() const override { return note(3); }
    int32_t lineCount() const override { return note(3); }
    bool isFolder() const override { return note(false); }
    // The type is spelled out because a bare nullptr would deduce std::nullptr_t for T.
    const FileInfoRecord* encodingInfo() const override { return note<const FileInfoRecord*>(nullptr); }
    std::optional<FolderCounts> entryCounts() const override { return note(std::optional<FolderCounts>()); }
    std::optional<ImageInfo> imageInfo() const override { return note(std::optional<ImageInfo>()); }
    ColumnSet* headerColumns(int32_t) override { return note<ColumnSet*>(nullptr); }
    ColumnSet* columns() override { return note<ColumnSet*>(nullptr); }
    bool fitColumnWidths(bool) override { return note(false); }

private:
    template <class T>
    T note(T value) const {
        // Reads are counted just while the flag is set, so calls made when the sides are installed
        // or the view is prepared do not disturb the result. The method is const like many of its
        // callers; it can still count because reads_ is a reference to an object outside.
        if (loading_.load())
            ++reads_;
        return value;
    }
    std::atomic<int>& reads_;
    std::atomic<bool>& loading_;
};

TEST(ViewPaint, APaintDuringAComparisonReadsNothingOfTheItems) {
    PaintedPair pair(numbered_lines("a", 3), numbered_lines("b", 3));
    std::atomic<int> reads{0};
    std::atomic<bool> loading{false};
    pair.selection.item(0).setBaseItem(std::make_unique<RecordingBase>(reads, loading));
    pair.selection.item(1).setBaseItem(std::make_unique<RecordingBase>(reads, loading));
    // With rows still cached a paint could do without the sides, and the count of 0 would prove
    // nothing.
    pair.view.rowCache().clearAll();

    pair.selection.setComparing(true);
    std::promise<void> painted;
    std::promise<void> started;
    std::thread worker([&] {
        // The two promises enclose the paint. The worker raises the flag before it signals started
        // and lowers it after painted is set, so the whole paint falls within the load.
        loading = true;
        started.set_value();
        painted.get_future().wait();
        loading = false;
    });
    started.get_future().wait();
    pair.paint();
    painted.set_value();
    worker.join();
    EXPECT_EQ(reads.load(), 0);
    // The frame and the bars are there, the rows area is plain.
    EXPECT_EQ(pair.canvas.pixel(pair.m().clientWidth - 10, pair.m().statusTop + 5), GetSysColor(COLOR_BTNFACE));
    // Row 1 differs, a2 against b2, but during a comparison its place shows the normal background.
    EXPECT_EQ(pair.canvas.pixel(100, pair.rowMiddle(1)), pair.options.palette.normal.background);

    // Once compared, the same paint reads the sides.
    pair.selection.setComparing(false);
    // The counterpart of the check above: with the comparison over, the same paint must reach the
    // sides. It shows that the recorder does count, and so that the 0 before was earned.
    loading = true;
    pair.paint();
    loading = false;
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
