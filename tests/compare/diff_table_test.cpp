/*
 * Checks how row tables behave while they are filled, edited, copied, measured and changed from
 * other threads. Most tests build the rows as literals or through small helpers, run one operation
 * and compare the resulting rows in full, so a change to a neighbouring row fails as well. The
 * marking cases fill the table through appendRow instead, after setting the distance and the run
 * flags, because the marks are made while rows arrive. In the editing tests a line index of -1
 * means the side has no line, and lower values stand for lines brought in by an edit.
 */
#include "compare/diff_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t D = RowFlags::Different;
constexpr uint32_t N = RowFlags::NearDifference;

// ---- Context marking while rows are appended ----

struct RowRun {
    // Given to setRunFlags before the run's rows are appended, and also the value those rows must
    // keep apart from the NearDifference mark.
    uint32_t flags;
    int rows;
};

// The string in marked needs one character for each row of all runs together: {0, 3}, {D, 2}, {0,
// 4} makes nine rows and so nine characters.
struct MarkingCase {
    const char* name;
    uint32_t contextDistance;
    std::vector<RowRun> runs;
    // One character per row: 'N' the row carries NearDifference, '.' it does not.
    std::string marked;
};

class ContextMarking : public testing::TestWithParam<MarkingCase> {};

TEST_P(ContextMarking, MarksTheRowsWithinTheDistanceOfEachDifference) {
    const MarkingCase& c = GetParam();
    DiffTable table;
    table.contextDistance = c.contextDistance;
    // Remembers what each row was appended with, so the expected flags are worked out without
    // asking the table.
    std::vector<uint32_t> runFlagsOfRow;
    for (const RowRun& run : c.runs) {
        table.setRunFlags(run.flags);
        for (int i = 0; i < run.rows; ++i) {
            const auto index = static_cast<int32_t>(runFlagsOfRow.size());
            // The right index is offset by 100, so swapped or shifted sides show up in the checks
            // below.
            table.appendRow(index, index + 100);
            runFlagsOfRow.push_back(run.flags);
        }
    }
    // Fatal on a mismatch, because the loop below indexes the string and the remembered flags by
    // table row.
    ASSERT_EQ(table.rows.size(), c.marked.size());
    for (size_t i = 0; i < table.rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        // The mark must be added to the run's own flags and change nothing else. With 'N', an
        // equal row ends as exactly N and a different row as D | N.
        const uint32_t expected = runFlagsOfRow[i] | (c.marked[i] == 'N' ? N : 0);
        EXPECT_EQ(table.rows[i].flags, expected);
        EXPECT_EQ(table.rows[i].left, static_cast<int32_t>(i));
        EXPECT_EQ(table.rows[i].right, static_cast<int32_t>(i) + 100);
    }
}

// In the first case rows 3 and 4 differ, so distance 2 reaches rows 1 to 6 and leaves 0, 7 and 8
// unmarked. In GapWiderThanBothContexts rows 0 and 4 differ, distance 1 adds rows 1 and 3, and row
// 2 stays bare. The last argument turns the case name into part of the test name, so names must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    DiffTable, ContextMarking,
    testing::Values(
        MarkingCase{"TwoRowsAroundOneRun", 2, {{0, 3}, {D, 2}, {0, 4}}, ".NNNNNN.."},
        MarkingCase{"NoContextMarksOnlyDifferences", 0, {{0, 2}, {D, 2}, {0, 2}}, "..NN.."},
        MarkingCase{"GapWithinTheDistanceIsFullyMarked", 2, {{D, 1}, {0, 3}, {D, 1}, {0, 3}},
                    "NNNNNNN."},
        MarkingCase{"GapWiderThanBothContexts", 1, {{D, 1}, {0, 3}, {D, 1}}, "NN.NN"},
        MarkingCase{"DifferenceAtTheStart", 2, {{D, 2}, {0, 3}}, "NNNN."},
        MarkingCase{"DistanceReachesPastRowZero", 5, {{0, 2}, {D, 1}}, "NNN"},
        MarkingCase{"DifferenceAtTheEnd", 2, {{0, 3}, {D, 1}}, ".NNN"},
        MarkingCase{"DistanceOneAlternating", 1, {{D, 1}, {0, 1}, {D, 1}, {0, 3}}, "NNNN.."},
        MarkingCase{"OnlyEqualRows", 3, {{0, 4}}, "...."},
        // A folder table gives each row its whole flag value; without context
        // every row with a non-zero value is marked and no other.
        MarkingCase{"FolderFlagsWithoutContext", 0,
                    {{0, 1}, {RowFlags::ContentPending, 2}, {0, 1}, {D | RowFlags::RelocatedPair, 1}, {0, 1}},
                    ".NN.N."}),
    [](const testing::TestParamInfo<MarkingCase>& info) { return std::string(info.param.name); });

// ---- Editing: writeSide, replaceRows, copyRows ----

// Rows written in terms of "this side" (the one an edit writes) and the other
// side, so that every case runs for both sides.
class WriteSide : public testing::TestWithParam<bool> {
protected:
    bool right() const { return GetParam(); }
    // What a write adds to a row's flags. It is combined with the flags already there, so a row
    // that carried N keeps it.
    uint32_t edited() const {
        return D | (right() ? RowFlags::RightEdited : RowFlags::LeftEdited);
    }
    // Puts the first index into the column being edited. For the right side row(-2, 1) becomes
    // left 1, right -2.
    DiffRow row(int32_t thisSide, int32_t otherSide, uint32_t flags = 0) const {
        return right() ? DiffRow{otherSide, thisSide, flags} : DiffRow{thisSide, otherSide, flags};
    }
    DiffTable lines(std::vector<int32_t> indices) const {
        DiffTable table;
        for (int32_t index : indices)
            table.rows.push_back(row(index, 900));  // the other side must not be copied
        return table;
    }
    EditableDiffTable table(std::vector<DiffRow> rows) const {
        EditableDiffTable t;
        t.rows = std::move(rows);
        return t;
    }
};

TEST_P(WriteSide, ExtraLinesFillFollowingEmptyRowsThenGoIntoNewRowsInOrder) {
    EditableDiffTable t = table({row(0, 0), row(1, 1, N), row(-1, 2, D | N), row(2, 3), row(3, 4)});
    // The result counts the rows that now hold the written range: one overwritten, one filled and
    // two inserted.
    EXPECT_EQ(t.writeSide(right(), 1, 1, lines({-2, -3, -4, -5})), 4);
    const std::vector<DiffRow> expected{
        row(0, 0),
        row(-2, 1, N | edited()),
        row(-3, 2, D | N | edited()),  // had no line on this side: filled
        row(-4, -1, edited()),         // the next row has a line: new rows before it
        row(-5, -1, edited()),
        row(2, 3),
        row(3, 4),
    };
    EXPECT_EQ(t.rows, expected);
}

TEST_P(WriteSide, ExtraLinesOverTheLastRowAreAppended) {
    EditableDiffTable t = table({row(0, 0), row(1, 1)});
    EXPECT_EQ(t.writeSide(right(), 1, 1, lines({-2, -3, -4})), 3);
    const std::vector<DiffRow> expected{row(0, 0), row(-2, 1, edited()), row(-3, -1, edited()),
                                        row(-4, -1, edited())};
    EXPECT_EQ(t.rows, expected);
}

TEST_P(WriteSide, FewerLinesThanTheRangeEmptyTheRestOfIt) {
    EditableDiffTable t = table({row(0, 0), row(1, 1), row(2, 2), row(3, 3), row(4, 4)});
    // Three is returned although one line was given, since the emptied rows belong to the written
    // range too.
    EXPECT_EQ(t.writeSide(right(), 1, 3, lines({-2})), 3);
    const std::vector<DiffRow> expected{row(0, 0), row(-2, 1, edited()), row(-1, 2, edited()),
                                        row(-1, 3, edited()), row(4, 4)};
    EXPECT_EQ(t.rows, expected);
}

// The rows stay with -1 on the edited side, so the lines of the other side keep their places.
TEST_P(WriteSide, DeletingLinesKeepsTheRows) {
    EditableDiffTable t = table({row(0, 0), row(1, 1)});
    EXPECT_EQ(t.writeSide(right(), 0, 2, DiffTable{}), 2);
    const std::vector<DiffRow> expected{row(-1, 0, edited()), row(-1, 1, edited())};
    EXPECT_EQ(t.rows, expected);
}

TEST_P(WriteSide, InsertingAtTheEndOfTheTableAppends) {
    // A start equal to the row count is a valid range as long as its count is zero.
    EditableDiffTable t = table({row(0, 0)});
    EXPECT_EQ(t.writeSide(right(), 1, 0, lines({-2, -3})), 2);
    const std::vector<DiffRow> expected{row(0, 0), row(-2, -1, edited()), row(-3, -1, edited())};
    EXPECT_EQ(t.rows, expected);
}

INSTANTIATE_TEST_SUITE_P(DiffTable, WriteSide, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Right" : "Left");
                         });

// Derives the right index from the left one, so a single number identifies a row and still lets
// both sides be checked.
DiffTable numbered(std::vector<int32_t> indices, uint32_t flags = 0) {
    DiffTable t;
    for (int32_t index : indices)
        t.rows.push_back({index, index + 100, flags});
    return t;
}

struct ReplaceCase {
    const char* name;
    int32_t start;
    int32_t count;
    // Values from 10 up mark rows that come from the source. The table's own rows are 0 to 3, and
    // the test tells them apart by that threshold.
    std::vector<int32_t> source;
    std::vector<int32_t> result;  // left index of each row afterwards
};

class ReplaceRows : public testing::TestWithParam<ReplaceCase> {};

// Unlike writeSide, this moves whole rows with both indices and flags, and the table grows or
// shrinks by the difference. FewerRowsEraseTheRest puts one row in place of three, so four rows
// become two.
TEST_P(ReplaceRows, ReplacesTheRangeByTheSourceRows) {
    const ReplaceCase& c = GetParam();
    EditableDiffTable t;
    t.rows = numbered({0, 1, 2, 3}).rows;
    const DiffTable source = numbered(c.source, D | RowFlags::LeftEdited);
    // The result is the number of rows put in, not the number taken out, so an empty source gives
    // 0.
    EXPECT_EQ(t.replaceRows(c.start, c.count, source), static_cast<int32_t>(c.source.size()));
    ASSERT_EQ(t.rows.size(), c.result.size());
    for (size_t i = 0; i < t.rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const bool fromSource = c.result[i] >= 10;
        EXPECT_EQ(t.rows[i], (DiffRow{c.result[i], c.result[i] + 100,
                                      fromSource ? D | RowFlags::LeftEdited : 0u}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    DiffTable, ReplaceRows,
    testing::Values(ReplaceCase{"SameCount", 1, 2, {10, 11}, {0, 10, 11, 3}},
                    ReplaceCase{"MoreRowsInsertedInOrder", 1, 1, {10, 11, 12}, {0, 10, 11, 12, 2, 3}},
                    ReplaceCase{"MoreRowsOverTheLastRowAppended", 3, 1, {10, 11}, {0, 1, 2, 10, 11}},
                    ReplaceCase{"FewerRowsEraseTheRest", 0, 3, {10}, {10, 3}},
                    ReplaceCase{"EmptySourceErasesTheRange", 1, 2, {}, {0, 3}},
                    ReplaceCase{"EmptyRangeInserts", 2, 0, {10}, {0, 1, 10, 2, 3}}),
    [](const testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

TEST(DiffTable, CopyRowsStopsAtTheEndAndYieldsAPlainFreshTable) {
    EditableDiffTable t;
    t.rows = numbered({0, 1, 2, 3}, D | N).rows;
    // Values other than the defaults, so that a copy which carried them along would fail the
    // checks below.
    t.width = 80;
    t.contextDistance = 3;
    t.setRunFlags(D);

    const auto copy = t.copyRows(2, 5);
    EXPECT_EQ(typeid(*copy), typeid(DiffTable));
    EXPECT_EQ(copy->rows, numbered({2, 3}, D | N).rows);
    EXPECT_EQ(copy->width, 0);
    EXPECT_EQ(copy->contextDistance, 0u);
    EXPECT_EQ(copy->runFlags, 0u);

    // A start at the very end is accepted and gives an empty table, as does a count of zero.
    EXPECT_TRUE(t.copyRows(4, 2)->rows.empty());
    EXPECT_TRUE(t.copyRows(1, 0)->rows.empty());
}

// What undo does around an edit: keep a copy of the range, edit, then put the
// copy back over what the edit wrote.
TEST(DiffTable, ReplacingWrittenRowsByTheirCopyRestoresTheTable) {
    EditableDiffTable t;
    t.rows = {{0, 0, 0}, {1, 1, N}, {-1, 2, D | N}, {2, 3, N}, {3, 4, 0}};
    const std::vector<DiffRow> before = t.rows;

    // Saves three rows although the write names one: its extra lines also fill row 2, which has no
    // left line, and stop before row 3.
    const auto saved = t.copyRows(1, 3);
    DiffTable pasted;
    pasted.rows = {{-2, 7, 0}, {-3, 7, 0}, {-4, 7, 0}, {-5, 7, 0}};
    const int32_t written = t.writeSide(false, 1, 1, pasted);
    ASSERT_NE(t.rows, before);

    // The write covers rows 1 to 4 and pushes the old row 3 down to row 5. That row is in the
    // saved copy as well, so written + 1 = 5 rows have to give way to the 3 saved ones.
    EXPECT_EQ(t.replaceRows(1, written + 1, *saved), 3);
    EXPECT_EQ(t.rows, before);
}

TEST(DiffTable, RangesPastTheTableFailWithAnOutOfRangeError) {
    EditableDiffTable t;
    t.rows = numbered({0, 1}).rows;
    // Starting at row 1, two rows would end one past a table of two. The check after both calls
    // shows that the range is refused before any row changes.
    EXPECT_THROW(t.writeSide(true, 1, 2, numbered({5})), std::out_of_range);
    EXPECT_THROW(t.replaceRows(2, 1, DiffTable{}), std::out_of_range);
    EXPECT_EQ(t.rows, numbered({0, 1}).rows);
}

// ---- Row keys of background workers ----

// A key reaches its row until the rows are replaced, reordered, edited or
// the table goes away; copies (undo keeps them) leave the keys alone.
TEST(DiffTableRowKeys, KeyReachesItsRowOnlyWhileTheRowsStay) {
    struct Case {
        const char* name;
        // Takes the owning pointer by reference so that a case can destroy the table itself.
        std::function<void(std::unique_ptr<EditableDiffTable>&)> change;
        bool reaches;
    };
    // Several failing cases leave a row 0 in place: "cleared" adds one again and "assigned to"
    // brings in equal rows. The key therefore has to fail because the rows were renewed, not
    // because its index is out of range.
    const Case cases[] = {
        {"untouched", [](auto&) {}, true},
        {"copied from", [](auto& table) { const DiffTable copy(*table); EXPECT_EQ(copy.rows, table->rows); }, true},
        {"copy assigned from", [](auto& table) { DiffTable copy; copy = *table; }, true},
        {"assigned to itself", [](auto& table) { DiffTable& same = *table; same = *table; }, true},
        {"cleared", [](auto& table) { table->clearRows(); table->rows.push_back({0, 0, 0}); }, false},
        {"reordered", [](auto& table) { table->renewRowKeys(); }, false},
        {"assigned to", [](auto& table) { EditableDiffTable other; other.rows = table->rows; *table = other; }, false},
        {"moved from", [](auto& table) { EditableDiffTable taken(std::move(*table)); }, false},
        {"edited", [](auto& table) { table->writeSide(true, 0, 1, *table->copyRows(1, 1)); }, false},
        {"destroyed", [](auto& table) { table.reset(); }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto table = std::make_unique<EditableDiffTable>();
        table->rows = {{0, 0, RowFlags::ContentPending}, {1, 1, RowFlags::ContentPending}};
        const RowKey key = table->rowKey(0);
        test.change(table);
        // Taken after the change, to show that a key which no longer reaches its row leaves the
        // current rows alone.
        const std::vector<DiffRow> before = table ? table->rows : std::vector<DiffRow>{};
        // The first argument is cleared and the second set. A key that reaches turns
        // ContentPending into exactly D, and the result tells whether it did.
        EXPECT_EQ(key.changeFlags(RowFlags::ContentPending, D), test.reaches);
        EXPECT_EQ(key.flags().has_value(), test.reaches);
        if (test.reaches) {
            EXPECT_EQ(table->rows[0].loadFlags(), D);
        } else if (table) {
            EXPECT_EQ(table->rows, before);
        }
    }
}

TEST(DiffTableRowKeys, KeysOfOneRowAreEqualWithinAGeneration) {
    EditableDiffTable table;
    table.rows = {{0, 0, 0}, {1, 1, 0}};
    EXPECT_EQ(table.rowKey(1), table.rowKey(1));
    EXPECT_FALSE(table.rowKey(0) == table.rowKey(1));
    const RowKey before = table.rowKey(1);
    table.renewRowKeys();
    EXPECT_FALSE(before == table.rowKey(1));
    // A key can be made for an index past the last row, but changing flags through it reports
    // failure.
    EXPECT_FALSE(table.rowKey(2).changeFlags(0, D)) << "past the end";
}

// ---- Flags shared with the hashing workers ----

TEST(DiffRowFlags, TwoThreadsChangingDifferentBitsOfTheSameRowsLoseNone) {
    // The view clears HashQueued while a worker decides the row: plain
    // read-modify-writes would lose one thread's bits.
    constexpr int rows = 8;
    constexpr int rounds = 1'000'000;
    std::vector<DiffRow> table(rows);
    auto hammer = [&table](uint32_t bits, bool endSet) {
        for (int i = 0; i < rounds; ++i) {
            DiffRow& row = table[static_cast<size_t>(i % rows)];
            if (i % 2 == 0)
                row.setFlags(bits);
            else
                row.clearFlags(bits);
        }
        // A last pass over all rows gives this thread's bits a known end state, whatever the loop
        // left behind.
        for (DiffRow& row : table) {
            if (endSet)
                row.setFlags(bits);
            else
                row.clearFlags(bits);
        }
    };
    for (DiffRow& row : table)
        row.flags = RowFlags::HashQueued;
    // The two threads use disjoint bits, so the end value of each bit depends on one thread alone.
    // Any other result means that one thread's write overwrote the other's.
    std::thread worker(hammer, D | N | RowFlags::ContentPending, true);
    std::thread view(hammer, RowFlags::HashQueued, false);
    worker.join();
    view.join();
    for (const DiffRow& row : table)
        EXPECT_EQ(row.loadFlags(), D | N | RowFlags::ContentPending);
}

// ---- Distances in shown rows ----

TEST(DiffTable, ShownDistanceCountsTheShownRowsBetweenTwoRowsEitherWay) {
    DiffTable table;
    // Shown with matching areas hidden: rows 2, 3, 5 and 8.
    const uint32_t flags[] = {0, 0, N, N, 0, D | N, 0, 0, D, 0};
    for (uint32_t f : flags)
        table.rows.push_back({0, 0, f});
    struct Case {
        int32_t from;
        int32_t to;
        bool hide;
        int32_t distance;
    };
    // With hiding, the distance is the number of shown rows before the target less those before
    // the start: from 4 to 6 that is 3 - 2 = 1. Ends outside the table are clamped, so 3 to 50
    // without hiding gives 10 - 3 = 7, but a start at or past the end gives 0.
    const Case cases[] = {
        {0, 9, false, 9},  {9, 0, false, -9}, {4, 4, false, 0},
        {0, 8, true, 3},   // row 0 to the last shown row: the shown rows minus one
        {8, 0, true, -3},  {0, 9, true, 4},   {2, 3, true, 1},  {3, 2, true, -1},
        {4, 5, true, 0},   // a hidden row stands where the next shown row is drawn
        {4, 6, true, 1},   {6, 4, true, -1},  {4, 4, true, 0},
        {-3, 3, false, 3}, {3, 50, false, 7}, {3, 50, true, 3}, {-1, 50, true, 4},
        {10, 0, false, 0}, {12, 3, true, 0},  // from past the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << (c.hide ? " hiding" : ""));
        EXPECT_EQ(table.shownDistance(c.from, c.to, c.hide), c.distance);
    }
    EXPECT_EQ(DiffTable().shownDistance(0, 5, false), 0);
    EXPECT_EQ(DiffTable().shownDistance(0, 5, true), 0);
}

}  // namespace
