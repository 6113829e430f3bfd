/*
 * Checks the tables that compareLines makes from two line items, from tiny handwritten inputs to
 * random ones. Tests fill both items, run the comparison, then read back the rows and, where
 * needed, the partner links left in the items. Small cases fix exact rows and flags,
 * expectSoundTable holds the rules for random input, and the quality tests measure the number of
 * equal rows. RowEmitter is also stepped directly, with links set by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "compare/compare_lines.h"
#include "compare/diff_table.h"
#include "compare/row_emitter.h"
#include "item/diff_item.h"
#include "item/diff_string_item.h"
#include "support/lcs.h"
#include "support/line_tables.h"
#include "support/python_random.h"
#include "support/random_edits.h"
#include "support/scripted_status.h"
#include "support/text_lines_item.h"
#include "util/status_io.h"

namespace {

using test_lines::chars;
using test_lines::fill;
using test_lines::links;

constexpr uint32_t Diff = RowFlags::Different;
constexpr uint32_t Near = RowFlags::NearDifference;

DiffTable compare(const std::vector<std::string>& left, const std::vector<std::string>& right,
                  uint32_t contextDistance = 0) {
    DiffItem l;
    DiffItem r;
    fill(l, left);
    fill(r, right);
    DiffTable table;
    table.contextDistance = contextDistance;
    // This is EXPECT_TRUE because gtest's ASSERT macros need a function that returns void. The
    // items end with this call, so a test that reads the links has to fill its own.
    EXPECT_TRUE(compareLines(l, r, table, NullStatusIO::instance(), 0));
    return table;
}

// What every comparison must give: each line of each side exactly once and in
// order, equal rows only between equal lines that are each other's partners,
// and mutual partner links.
void expectSoundTable(DiffItem& l, DiffItem& r, const DiffTable& table) {
    const std::vector<int32_t> leftLinks = links(l);
    const std::vector<int32_t> rightLinks = links(r);
    test_lines::expectEveryLineOnceInOrder(table, l.lineCount(), r.lineCount(), [&](const DiffRow& row) {
        if ((row.flags & Diff) == 0) {
            // A failure here returns from the lambda only, so later rows are still checked. It
            // also keeps an index of -1 from reaching the cursors and leftLinks below.
            ASSERT_TRUE(row.left >= 0 && row.right >= 0);
            LineCursor a(l);
            LineCursor b(r);
            a.seek(row.left);
            b.seek(row.right);
            EXPECT_EQ(a.entry()->hash, b.entry()->hash);
            EXPECT_EQ(leftLinks[static_cast<size_t>(row.left)], row.right);
        }
    });
    test_lines::expectMutualLinks(leftLinks, rightLinks);
}

int32_t equalRows(const DiffTable& table) {
    // NearDifference alone doesn't make a row a difference, so context rows count as equal.
    return static_cast<int32_t>(
        std::count_if(table.rows.begin(), table.rows.end(), [](const DiffRow& row) { return (row.flags & Diff) == 0; }));
}

TEST(CompareLines, TwoEmptyTablesGiveNoRows) {
    const DiffTable table = compare({}, {});
    EXPECT_TRUE(table.rows.empty());
    EXPECT_EQ(table.width, 0);
}

TEST(CompareLines, AnEmptyLeftSideGivesOnlyInsertions) {
    const DiffTable table = compare({}, {"one", "two", "three"});
    EXPECT_EQ(table.rows, (std::vector<DiffRow>{{-1, 0, Diff | Near}, {-1, 1, Diff | Near}, {-1, 2, Diff | Near}}));
    // 5 is the length of "three", the longest line.
    EXPECT_EQ(table.width, 5);
}

TEST(CompareLines, OneChangedLineIsAPairBetweenEqualRunsWithItsContextMarked) {
    const DiffTable table = compare(chars("abcdefghij"), chars("abcdeXghij"), 3);
    ASSERT_EQ(table.rows.size(), 10u);
    for (int32_t i = 0; i < 10; ++i) {
        const DiffRow& row = table.rows[static_cast<size_t>(i)];
        EXPECT_EQ(row.left, i);
        EXPECT_EQ(row.right, i);
        // Only index 5 differs, so a context of 3 marks 5 - 3 = 2 up to 5 + 3 = 8, and rows 0, 1
        // and 9 keep no flag.
        const uint32_t expected = i == 5 ? Diff | Near : (i >= 2 && i <= 8 ? Near : 0);
        EXPECT_EQ(row.flags, expected) << "row " << i;
    }
}

// Both items and the table are used twice. The first comparison has its change at row 2, with a
// context that reaches back to row 0. In the second the change is at row 6, so a context of 2
// begins at row 4 and rows 0 to 3 must be back at 0.
TEST(CompareLines, AnEarlierComparisonLeavesNoMarksBehind) {
    DiffItem l;
    DiffItem r;
    fill(l, chars("abX"));
    fill(r, chars("abY"));
    DiffTable table;
    table.contextDistance = 2;
    ASSERT_TRUE(compareLines(l, r, table, NullStatusIO::instance(), 0));
    ASSERT_EQ(table.rows.back().flags & Diff, Diff);

    fill(l, chars("abcdefZ"));
    fill(r, chars("abcdefW"));
    ASSERT_TRUE(compareLines(l, r, table, NullStatusIO::instance(), 0));
    ASSERT_EQ(table.rows.size(), 7u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table.rows[static_cast<size_t>(i)].flags, 0u) << "row " << i;
    EXPECT_EQ(table.rows[4].flags, Near);
    EXPECT_EQ(table.rows[6].flags, Diff | Near);
}

TEST(CompareLines, BlankLinesMeetingOppositeEachOtherAreEqualRows) {
    const DiffTable table = compare(chars("ab_cd_ab"), chars("ab_ef_ab"));
    EXPECT_EQ(table.rows, (std::vector<DiffRow>{{0, 0, 0},
                                                {1, 1, 0},
                                                {2, 2, 0},
                                                {3, 3, Diff | Near},
                                                {4, 4, Diff | Near},
                                                {5, 5, 0},
                                                {6, 6, 0},
                                                {7, 7, 0}}));
}

TEST(RowEmitter, CrossingPartnersAtEqualDistanceEmitTheRightLinesAsInsertions) {
    DiffItem l;
    DiffItem r;
    fill(l, chars("abc"));
    fill(r, chars("xya"));
    // Partners that cross: left 0 with right 2, left 2 with right 0.
    l.chunks()[0].entries[0].link = 2;
    r.chunks()[0].entries[2].link = 0;
    l.chunks()[0].entries[2].link = 0;
    r.chunks()[0].entries[0].link = 2;
    DiffTable table;
    table.setRunFlags(Diff);
    RowEmitter emitter(l, r, table, NullStatusIO::instance());
    while (emitter.bothInside())
        ASSERT_TRUE(emitter.step());
    EXPECT_EQ(table.rows, (std::vector<DiffRow>{{-1, 0, Diff | Near}, {-1, 1, Diff | Near}, {0, 2, 0}}));
    EXPECT_EQ(emitter.left().line(), 1);
}

TEST(CompareLines, TwoStringsAreComparedByTheirTokens) {
    DiffStringItem left(false, 4, "the quick brown fox", 0);
    DiffStringItem right(false, 4, "the quick red fox", 0);
    left.tokenize();
    right.tokenize();
    DiffTable table;
    ASSERT_TRUE(compareLines(left, right, table, NullStatusIO::instance(), 2));
    std::vector<int32_t> equalLeft;
    for (const DiffRow& row : table.rows)
        if ((row.flags & Diff) == 0)
            equalLeft.push_back(row.left);
    // Positions 0 to 9 cover "the quick " and 15 to 18 cover " fox". Positions 10 to 14 are
    // "brown", which shares an r with "red", yet none of them is equal: a token matches whole or
    // not at all.
    EXPECT_EQ(equalLeft, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18}));
    expectSoundTable(left, right, table);
}

TEST(CompareLines, ReportsItsStepAndTotalAndStopsWhenAsked) {
    DiffItem l;
    DiffItem r;
    fill(l, chars("abcdef"));
    fill(r, chars("abcxef"));
    DiffTable table;
    ScriptedStatus status;
    ASSERT_TRUE(compareLines(l, r, table, status, 0));
    EXPECT_EQ(status.texts, (std::vector<std::string>{"comparing"}));
    EXPECT_EQ(status.total, 12);
    EXPECT_GT(status.done, 0);

    ScriptedStatus stopping(2);
    EXPECT_FALSE(compareLines(l, r, table, stopping, 0));
}

// Random pairs of every shape the comparison meets.
enum class Shape { Unique, FewValues, Blanks, MovedBlock, EmptySide };

std::vector<std::string> randomLines(std::mt19937& random, Shape shape, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        switch (shape) {
        case Shape::FewValues:
            lines.push_back("v" + std::to_string(random() % 3));
            break;
        case Shape::Blanks: {
            const auto pick = random() % 4;
            // About half of the lines are blank or x and so repeat; the rest carry their index and
            // are unique.
            lines.push_back(pick == 0 ? "" : pick == 1 ? "x" : "u" + std::to_string(i));
            break;
        }
        default:
            lines.push_back("line " + std::to_string(i));
        }
    }
    return lines;
}

std::vector<std::string> randomEdit(std::mt19937& random, std::vector<std::string> lines, Shape shape, int edits) {
    // For FewValues the edits draw from v0 to v3 while randomLines stops at v2, so v3 can occur on
    // the edited side only.
    lines = editedRandomly(random, std::move(lines), edits, [&] {
        return shape == Shape::FewValues ? "v" + std::to_string(random() % 4)
                                         : "new " + std::to_string(random() % 1000);
    });
    if (shape == Shape::MovedBlock && lines.size() > 4) {
        const size_t from = random() % lines.size();
        // from is below the size, so at least one line remains and the modulo is never by 0. The
        // block has 1 to 8 lines and ends inside the list.
        const size_t length = 1 + random() % std::min<size_t>(8, lines.size() - from);
        std::vector<std::string> block(lines.begin() + static_cast<std::ptrdiff_t>(from),
                                       lines.begin() + static_cast<std::ptrdiff_t>(from + length));
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from),
                    lines.begin() + static_cast<std::ptrdiff_t>(from + length));
        // Drawn after the erase, so it fits the shortened list; the + 1 allows the end as a
        // target.
        const size_t to = random() % (lines.size() + 1);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(to), block.begin(), block.end());
    }
    return lines;
}

class CompareLinesProperty : public testing::TestWithParam<Shape> {};

TEST_P(CompareLinesProperty, EveryLineOnceInOrderAndEqualRowsJoinPartners) {
    const Shape shape = GetParam();
    // Each shape gets its own fixed seed, so its rounds repeat whichever other shapes are run.
    std::mt19937 random(static_cast<unsigned>(shape) * 7919u + 1u);
    // The items and the table live through all 1,000 rounds, so links or rows left by one round
    // would show up in the next.
    DiffItem l;
    DiffItem r;
    DiffTable table;
    for (int round = 0; round < 1000; ++round) {
        const int count = static_cast<int>(random() % 80);
        std::vector<std::string> left = randomLines(random, shape, count);
        std::vector<std::string> right = randomEdit(random, left, shape, static_cast<int>(random() % 12));
        if (shape == Shape::EmptySide)
            (round % 2 ? left : right).clear();
        // The right side is made by editing the left, so a swap gives the comparison the same
        // edits in the opposite direction.
        if (round % 5 == 0)
            std::swap(left, right);
        fill(l, left);
        fill(r, right);
        table.contextDistance = static_cast<uint32_t>(round % 4);
        ASSERT_TRUE(compareLines(l, r, table, NullStatusIO::instance(), 0));
        expectSoundTable(l, r, table);
        // A failed ASSERT in expectSoundTable returns only from there, so this check is what stops
        // the loop and names the round.
        ASSERT_FALSE(testing::Test::HasFailure()) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CompareLinesProperty,
                         testing::Values(Shape::Unique, Shape::FewValues, Shape::Blanks, Shape::MovedBlock,
                                         Shape::EmptySide));

TEST(CompareLinesQuality, UniqueLinesWithOnePercentChangedMatchNearlyAMinimalDiff) {
    std::mt19937 random(4242);
    for (int round = 0; round < 5; ++round) {
        const std::vector<std::string> left = randomLines(random, Shape::Unique, 3000);
        std::vector<std::string> right = randomEdit(random, left, Shape::Unique, 30);
        // Three single lines moved far away.
        constexpr int Moved = 3;
        for (int k = 0; k < Moved; ++k) {
            const size_t from = random() % right.size();
            const std::string line = right[from];
            right.erase(right.begin() + static_cast<std::ptrdiff_t>(from));
            right.insert(right.begin() + static_cast<std::ptrdiff_t>(random() % (right.size() + 1)), line);
        }
        const DiffTable table = compare(left, right);
        // The longest common subsequence is the most equal rows that any order-keeping match can
        // have. The slack of 3 allows one lost row for each moved line.
        EXPECT_GE(equalRows(table), lcsLength(left, right) - Moved) << "round " << round;
    }
}

TEST(CompareLinesQuality, RepeatedValuesWithOneDeletedLineLeaveOnlyThatLine) {
    std::mt19937 random(11);
    std::vector<std::string> left;
    for (int i = 0; i < 10000; ++i)
        left.push_back(std::to_string(random() % 10));
    std::vector<std::string> right = left;
    right.erase(right.begin() + 6000);
    const DiffTable table = compare(left, right);
    // 10,000 lines meet 9,999, so a full match leaves one left line over: 9,999 equal rows and 1
    // deletion make 10,000 rows.
    EXPECT_EQ(equalRows(table), 9999);
    EXPECT_EQ(table.rows.size(), 10000u);
}

// Two files of 20,000 lines, each "a" or "b" at random (Python's
// random.seed(1), one random.choice("ab") a line, the left file first): no
// line is unique, so the whole pair goes to the bounded edit script. A
// minimal diff matches 16,214 lines; the matching stopped at 11,484 when its
// work ran out, and the pairing of changed lines then put 376 equal lines on
// changed rows.
TEST(CompareLinesQuality, RandomTwoValuedLinesMatchNearlyAMinimalDiffWithNoEqualLinesChanged) {
    testing_support::PythonRandom random(1);
    std::vector<std::string> left(20'000);
    std::vector<std::string> right(20'000);
    // The left file takes the first 20,000 draws and the right file the next 20,000; drawing for
    // both in turn would give other files.
    for (std::vector<std::string>* side : {&left, &right})
        for (std::string& line : *side)
            line = std::string(1, random.choice("ab"));
    TextLinesItem l(left);
    TextLinesItem r(right);
    DiffTable table;
    ASSERT_TRUE(compareLines(l, r, table, NullStatusIO::instance(), 0));
    int32_t changedButEqual = 0;
    test_lines::expectEveryLineOnceInOrder(table, l.lineCount(), r.lineCount(), [&](const DiffRow& row) {
        if ((row.flags & Diff) == 0) {
            ASSERT_TRUE(row.left >= 0 && row.right >= 0);
            EXPECT_EQ(left[static_cast<size_t>(row.left)], right[static_cast<size_t>(row.right)]);
        } else if (row.left >= 0 && row.right >= 0 &&
                   left[static_cast<size_t>(row.left)] == right[static_cast<size_t>(row.right)]) {
            // Equal texts on a changed row are a match that the comparison missed.
            ++changedButEqual;
        }
    });
    EXPECT_EQ(changedButEqual, 0);
    // 15,800 allows 414 equal rows fewer than the 16,214 of a minimal diff, about 2.6 percent.
    EXPECT_GE(equalRows(table), 15'800);
}

}  // namespace
