/*
 * Checks how one-sided blocks of a finished diff table are slid up or down to a better place
 * without changing what the table says. Hand-written tables go straight through BlockSlider and
 * are compared row by row, while other tests run compareLines and look at the table that comes
 * out. A slide changes which rows lie near a difference, so context marks are checked against a
 * table rebuilt by appending the same rows again. Further tests cover the distance limit,
 * unreadable lines and a requested stop, and a seeded random run checks general rules instead of
 * fixed results.
 */
#include "compare/block_slider.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compare/compare_lines.h"
#include "compare/diff_table.h"
#include "item/diff_item.h"
#include "support/line_tables.h"
#include "support/scripted_status.h"
#include "support/text_lines_item.h"
#include "util/status_io.h"

namespace {

constexpr uint32_t Diff = RowFlags::Different;
constexpr uint32_t Near = RowFlags::NearDifference;
// Differing rows carry both bits, so Near alone marks an unchanged row close to a difference.
constexpr uint32_t Shown = Diff | Near;

// The marks a table gets when its rows are appended afresh.
std::vector<uint32_t> freshMarks(const DiffTable& table) {
    DiffTable fresh;
    // The distance has to be copied before the first append, because the marks being rebuilt
    // depend on it.
    fresh.contextDistance = table.contextDistance;
    for (const DiffRow& row : table.rows) {
        // Only the Different bit is handed over. Near is left out so that it comes from appending
        // alone and a stale mark in the table under test shows up as a mismatch.
        fresh.setRunFlags(row.flags & Diff);
        fresh.appendRow(row.left, row.right);
    }
    std::vector<uint32_t> marks;
    // The flags are collected after the last append, so a mark that a later row puts on an earlier
    // one is included.
    for (const DiffRow& row : fresh.rows)
        marks.push_back(row.flags);
    return marks;
}

std::vector<uint32_t> flagsOf(const DiffTable& table) {
    std::vector<uint32_t> flags;
    for (const DiffRow& row : table.rows)
        flags.push_back(row.flags);
    return flags;
}

// The two texts, the table before the run and the whole table expected after it. A row is written
// as left line, right line and flags, with -1 where a side has no line.
struct SlideCase {
    const char* name;
    std::vector<std::string> left;
    std::vector<std::string> right;
    std::vector<DiffRow> rows;
    std::vector<DiffRow> expected;
};

TEST(BlockSlider, MovesEachOneSidedBlockToItsMostNaturalSeam) {
    const std::vector<SlideCase> cases = {
        {"the file start adds 10: scores 18, 8 and 8",
         {"A", "B", "A", "B", "C"},
         {"A", "B", "C"},
         {{0, 0, 0}, {1, 1, 0}, {2, -1, Shown}, {3, -1, Shown}, {4, 2, 0}},
         {{0, -1, Shown}, {1, -1, Shown}, {2, 0, 0}, {3, 1, 0}, {4, 2, 0}}},
        {"an inserted function goes after the blank line, not before it",
         {"}", "", "void f() {", "}"},
         {"}", "", "void g() {", "}", "", "void f() {", "}"},
         {{0, 0, 0}, {-1, 1, Shown}, {-1, 2, Shown}, {-1, 3, Shown}, {1, 4, 0}, {2, 5, 0}, {3, 6, 0}},
         {{0, 0, 0}, {1, 1, 0}, {-1, 2, Shown}, {-1, 3, Shown}, {-1, 4, Shown}, {2, 5, 0}, {3, 6, 0}}},
        {"equal scores: the highest position wins, even over the current one",
         {"a", "x", "x", "x", "b"},
         {"a", "x", "x", "b"},
         {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, -1, Shown}, {4, 3, 0}},
         {{0, 0, 0}, {1, -1, Shown}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}}},
        {"a comment start below and a closing brace above beat deep indentation",
         {"{", "        x;", "}", "// next", "        x;", "}", "// next"},
         {"{", "        x;", "}", "// next"},
         {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, -1, Shown}, {5, -1, Shown}, {6, -1, Shown}},
         {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, -1, Shown}, {4, -1, Shown}, {5, -1, Shown}, {6, 3, 0}}},
        {"a tab indents to the next multiple of four: below \"   r\" beats below a tab",
         {"k", "\tq", "   r", "\tq", "   r", "k2"},
         {"k", "\tq", "   r", "k2"},
         {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, -1, Shown}, {4, -1, Shown}, {5, 3, 0}},
         {{0, 0, 0}, {1, 1, 0}, {2, -1, Shown}, {3, -1, Shown}, {4, 2, 0}, {5, 3, 0}}},
        {"a block holding a changed pair stays",
         {"A", "B", "A", "X", "C"},
         {"A", "B", "Y", "C"},
         {{0, 0, 0}, {1, 1, 0}, {2, -1, Shown}, {3, 2, Shown}, {4, 3, 0}},
         {{0, 0, 0}, {1, 1, 0}, {2, -1, Shown}, {3, 2, Shown}, {4, 3, 0}}},
        {"a block of left and right lines stays",
         {"A", "B", "A", "C"},
         {"A", "B", "Z", "C"},
         {{0, 0, 0}, {1, 1, 0}, {2, -1, Shown}, {-1, 2, Shown}, {3, 3, 0}},
         {{0, 0, 0}, {1, 1, 0}, {2, -1, Shown}, {-1, 2, Shown}, {3, 3, 0}}},
        {"a block at the file start has no room upwards and stays",
         {"A", "B", "A", "B", "C"},
         {"A", "B", "C"},
         {{0, -1, Shown}, {1, -1, Shown}, {2, 0, 0}, {3, 1, 0}, {4, 2, 0}},
         {{0, -1, Shown}, {1, -1, Shown}, {2, 0, 0}, {3, 1, 0}, {4, 2, 0}}},
        {"a block whose rows carry different flags stays",
         {"A", "B", "A", "B", "C"},
         {"A", "B", "C"},
         {{0, 0, 0}, {1, 1, 0}, {2, -1, Shown}, {3, -1, Shown | RowFlags::LeftEdited}, {4, 2, 0}},
         {{0, 0, 0}, {1, 1, 0}, {2, -1, Shown}, {3, -1, Shown | RowFlags::LeftEdited}, {4, 2, 0}}},
        {"two blocks in one table move, the second one down",
         {"A", "B", "A", "B", "C", "}", "", "D", "", "E"},
         {"A", "B", "C", "}", "", "E"},
         {{0, 0, 0}, {1, 1, 0}, {2, -1, Shown}, {3, -1, Shown}, {4, 2, 0}, {5, 3, 0}, {6, -1, Shown}, {7, -1, Shown},
          {8, 4, 0}, {9, 5, 0}},
         {{0, -1, Shown}, {1, -1, Shown}, {2, 0, 0}, {3, 1, 0}, {4, 2, 0}, {5, 3, 0}, {6, 4, 0}, {7, -1, Shown},
          {8, -1, Shown}, {9, 5, 0}}},
    };
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextLinesItem left(c.left);
        TextLinesItem right(c.right);
        DiffTable table;
        table.rows = c.rows;
        // True means that the run was not stopped, not that something moved: the cases whose block
        // stays expect it too.
        ASSERT_TRUE(BlockSlider(table, left, right, NullStatusIO::instance()).run());
        EXPECT_EQ(table.rows, c.expected);
    }
}

// The texts of the first slide case, with the rows now built by compareLines. The block ends up at
// the file start, so a distance of 1 leaves just one context row, the one directly below it.
TEST(BlockSlider, TheWorkedExampleComesOutOfAWholeComparison) {
    TextLinesItem left({"A", "B", "A", "B", "C"});
    TextLinesItem right({"A", "B", "C"});
    DiffTable table;
    table.contextDistance = 1;
    ASSERT_TRUE(compareLines(left, right, table, NullStatusIO::instance(), 0));
    EXPECT_EQ(table.rows, (std::vector<DiffRow>{{0, -1, Shown}, {1, -1, Shown}, {2, 0, Near}, {3, 1, 0}, {4, 2, 0}}));
}

TEST(BlockSlider, ABlockMovesAtMostAHundredLines) {
    // One deleted "x" below 150 more: every position scores alike, so it goes
    // as high as it may.
    std::vector<std::string> leftLines(151, "x");
    leftLines.push_back("end");
    std::vector<std::string> rightLines(150, "x");
    rightLines.push_back("end");
    TextLinesItem left(leftLines);
    TextLinesItem right(rightLines);
    DiffTable table;
    for (int32_t i = 0; i < 150; ++i)
        table.rows.push_back({i, i, 0});
    // The block starts at row 150, so a hundred steps up end at row 50, although equal lines would
    // let it go on to row 0.
    table.rows.push_back({150, -1, Shown});
    table.rows.push_back({151, 150, 0});
    ASSERT_TRUE(BlockSlider(table, left, right, NullStatusIO::instance()).run());

    std::vector<DiffRow> expected;
    for (int32_t i = 0; i < 50; ++i)
        expected.push_back({i, i, 0});
    expected.push_back({50, -1, Shown});
    // Each left line below the moved block pairs with the right line one lower in number. The last
    // round, 151 with 150, is the "end" pair, which was already matched that way.
    for (int32_t i = 51; i <= 151; ++i)
        expected.push_back({i, i - 1, 0});
    EXPECT_EQ(table.rows, expected);
}

TEST(BlockSlider, ALineThatCannotBeReadLeavesItsBlockInPlace) {
    TextLinesItem left({"A", "B", "A", "B", "C"});
    TextLinesItem right({"A", "B", "C"});
    left.unreadable = {0};
    DiffTable table;
    table.rows = {{0, 0, 0}, {1, 1, 0}, {2, -1, Shown}, {3, -1, Shown}, {4, 2, 0}};
    const std::vector<DiffRow> before = table.rows;
    ASSERT_TRUE(BlockSlider(table, left, right, NullStatusIO::instance()).run());
    EXPECT_EQ(table.rows, before);
}

TEST(BlockSlider, MarksContextAgainOnlyWhenABlockMoved) {
    TextLinesItem left({"A", "B", "A", "B", "C", "D", "E"});
    TextLinesItem right({"A", "B", "C", "D", "E"});
    // The Near marks on rows 1 and 4 fit the block's old place. After the move row 1 belongs to
    // the block and row 4 is the third row below it, so distances 0 to 2 must clear its mark,
    // while 10 reaches past the table's end.
    for (const uint32_t distance : {0u, 1u, 2u, 10u}) {
        SCOPED_TRACE(distance);
        DiffTable table;
        table.contextDistance = distance;
        table.rows = {{0, 0, 0}, {1, 1, Near}, {2, -1, Shown}, {3, -1, Shown}, {4, 2, Near}, {5, 3, 0}, {6, 4, 0}};
        ASSERT_TRUE(BlockSlider(table, left, right, NullStatusIO::instance()).run());
        // Without this a block that stayed put could go unnoticed, and the marks would not be
        // tested after a move.
        ASSERT_EQ(table.rows[0].right, -1);
        EXPECT_EQ(flagsOf(table), freshMarks(table));
    }

    // Nothing can move: the marks stay as they were, odd ones included.
    DiffTable still;
    still.contextDistance = 3;
    // "r" equals neither "q" above nor "s" below. A fresh marking at distance 3 would mark row 1
    // as well as row 0, so this uneven pattern survives only if no marking takes place.
    still.rows = {{0, 0, Near}, {1, 1, 0}, {2, -1, Shown}, {3, 2, 0}};
    TextLinesItem a({"p", "q", "r", "s"});
    TextLinesItem b({"p", "q", "s"});
    ASSERT_TRUE(BlockSlider(still, a, b, NullStatusIO::instance()).run());
    EXPECT_EQ(flagsOf(still), (std::vector<uint32_t>{Near, 0, Shown, 0}));
}

TEST(BlockSlider, StopsWhenAskedAndSaysSo) {
    TextLinesItem left({"A", "B", "A", "B", "C", "x", "D", "x"});
    TextLinesItem right({"A", "B", "C", "D"});
    DiffTable table;
    table.rows = {{0, 0, 0}, {1, 1, 0}, {2, -1, Shown}, {3, -1, Shown}, {4, 2, 0},
                  {5, -1, Shown}, {6, 3, 0}, {7, -1, Shown}};
    ScriptedStatus stopping(0);
    // Only the result is checked; the test does not settle which rows a stopped run leaves behind.
    EXPECT_FALSE(BlockSlider(table, left, right, stopping).run());
}

// Lines drawn from few values, blank and brace lines among them, so that
// blocks often have room to slide.
std::vector<std::string> randomSource(std::mt19937& random, int count) {
    static const std::vector<std::string> values = {"", "}", "  x = 1;", "// note", "\ty();", "int a;", "{"};
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(values[random() % values.size()]);
    return lines;
}

TEST(BlockSlider, WholeComparisonsKeepEveryLineOnceInOrderAndMarkContextAfresh) {
    // One generator with a fixed seed feeds all rounds, so a failing round can be repeated. Adding
    // or removing a draw changes every round after it.
    std::mt19937 random(20261213);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Between 0 and 39 lines, so empty texts occur as well.
        std::vector<std::string> leftLines = randomSource(random, static_cast<int>(random() % 40));
        std::vector<std::string> rightLines = leftLines;
        const int edits = static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the line count, which means behind the last line. Nothing can
            // be erased there, so such an edit always inserts.
            const size_t at = rightLines.empty() ? 0 : random() % (rightLines.size() + 1);
            if (random() % 2 == 0 && at < rightLines.size()) {
                // Erases one to three lines, cut off at the end of the text: at position 9 of 10
                // lines the end is capped at 10 and one line goes.
                rightLines.erase(rightLines.begin() + static_cast<ptrdiff_t>(at),
                                 rightLines.begin() + static_cast<ptrdiff_t>(std::min(rightLines.size(), at + 1 + random() % 3)));
            } else {
                const std::vector<std::string> added = randomSource(random, 1 + static_cast<int>(random() % 4));
                rightLines.insert(rightLines.begin() + static_cast<ptrdiff_t>(at), added.begin(), added.end());
            }
        }
        TextLinesItem left(leftLines);
        TextLinesItem right(rightLines);
        DiffTable table;
        table.contextDistance = random() % 4;
        ASSERT_TRUE(compareLines(left, right, table, NullStatusIO::instance(), 0));

        test_lines::expectEveryLineOnceInOrder(table, left.lineCount(), right.lineCount(), [&](const DiffRow& row) {
            if ((row.flags & Diff) == 0) {
                // A row not marked Different must have a line on both sides. Checking that first
                // keeps a -1 from being used as an index below.
                ASSERT_TRUE(row.left >= 0 && row.right >= 0);
                EXPECT_EQ(leftLines[static_cast<size_t>(row.left)], rightLines[static_cast<size_t>(row.right)]);
            }
        });
        // The marks must match a fresh marking whether or not a block moved in this round.
        EXPECT_EQ(flagsOf(table), freshMarks(table));
    }
}

}  // namespace
