/*
 * Checks the chunked line table of DiffItem and the LineCursor that moves over it. fill() derives
 * offset and hash from the line index, so an entry alone tells which line it is. walk() seeks to a
 * start and steps to the range end, and the parameterized suites compare its result with iota(),
 * using table sizes around the chunk length of 512. The other tests cover growth, clearing, offset
 * lookup and the links written from two cursor positions.
 */
#include "item/diff_item.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "item/line_cursor.h"

namespace {

// Line i sits at offset 10 * i with hash 1000 + i.
void fill(DiffItem& item, int32_t lines) {
    for (int32_t i = 0; i < lines; ++i)
        item.appendLine(10 * i, i % 7, 1000u + static_cast<uint64_t>(i));
}

std::vector<int32_t> walk(DiffItem& item, int32_t from, int32_t end) {
    std::vector<int32_t> seen;
    LineCursor cursor(item);
    cursor.setRange(from, end);
    if (!cursor.seek(from))
        return seen;
    // The line sought is recorded before next() is asked, so a range whose start equals its end
    // still gives one line: 3 to 3 yields {3}.
    do {
        EXPECT_EQ(cursor.entry()->sourceOffset, 10 * cursor.line());
        seen.push_back(cursor.line());
    } while (cursor.next());
    return seen;
}

std::vector<int32_t> iota(int32_t from, int32_t end) {
    std::vector<int32_t> v;
    for (int32_t i = from; i < end; ++i)
        v.push_back(i);
    return v;
}

class ChunkBoundary : public testing::TestWithParam<int32_t> {};

TEST_P(ChunkBoundary, EveryLineIsFoundAndNoneBeyond) {
    const int32_t lines = GetParam();
    DiffItem item;
    fill(item, lines);

    EXPECT_EQ(item.lineCount(), lines);
    EXPECT_EQ(item.rowCount(), lines);
    // The count rounds up: (512 + 511) / 512 is 1 and (513 + 511) / 512 is 2.
    EXPECT_EQ(item.chunks().size(), static_cast<size_t>((lines + 511) / 512));
    for (size_t c = 0; c + 1 < item.chunks().size(); ++c)
        EXPECT_EQ(item.chunks()[c].count, 512);
    // Taking 1 off before the remainder keeps a full last chunk at 512 instead of 0: 512 lines
    // give 511 % 512 + 1 = 512, and 513 lines give 1.
    EXPECT_EQ(item.chunks().back().count, (lines - 1) % 512 + 1);

    LineCursor cursor(item);
    for (const int32_t index : {0, 510, 511, 512, lines - 1}) {
        if (index >= lines)
            continue;
        ASSERT_TRUE(cursor.seek(index)) << index;
        EXPECT_EQ(cursor.line(), index);
        EXPECT_EQ(cursor.entry()->hash, 1000u + static_cast<uint64_t>(index));
        EXPECT_EQ(cursor.entry()->sourceOffset, 10 * index);
        EXPECT_EQ(cursor.entry()->link, -1);
    }
    // A failed seek still moves line() to the index asked for, so a null entry(), not line(),
    // tells that the cursor stands on no line.
    for (const int32_t index : {lines, lines + 1, -1}) {
        EXPECT_FALSE(cursor.seek(index)) << index;
        EXPECT_EQ(cursor.entry(), nullptr);
        EXPECT_EQ(cursor.line(), index);
        EXPECT_EQ(cursor.position().entry, nullptr);
    }

    EXPECT_EQ(walk(item, 0, lines), iota(0, lines));
}

INSTANTIATE_TEST_SUITE_P(LineTable, ChunkBoundary, testing::Values(1, 511, 512, 513, 1025));

struct WalkCase {
    const char* what;
    int32_t lines, from, end;
    std::vector<int32_t> expected;
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.what; }

class CursorWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(CursorWalk, VisitsTheRangeInOrder) {
    const WalkCase& c = GetParam();
    DiffItem item;
    fill(item, c.lines);
    EXPECT_EQ(walk(item, c.from, c.end), c.expected);
}

INSTANTIATE_TEST_SUITE_P(LineTable, CursorWalk, testing::Values(
    WalkCase{"across one chunk border", 1100, 508, 516, iota(508, 516)},
    WalkCase{"across two chunk borders", 1100, 500, 1030, iota(500, 1030)},
    WalkCase{"ends on the chunk border", 1024, 505, 512, iota(505, 512)},
    WalkCase{"range end beyond the table", 513, 509, 600, iota(509, 513)},
    WalkCase{"range of one line", 513, 512, 513, {512}},
    WalkCase{"start at the range end", 513, 3, 3, {3}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(LineCursor, NextPastTheTableLeavesNoEntry) {
    DiffItem item;
    fill(item, 513);
    LineCursor cursor(item);
    cursor.setRangeEnd(1000);
    ASSERT_TRUE(cursor.seek(511));
    EXPECT_TRUE(cursor.next());
    EXPECT_EQ(cursor.entry(), &item.chunks()[1].entries[0]);
    EXPECT_EQ(cursor.position().line, 512);
    EXPECT_FALSE(cursor.next());
    EXPECT_EQ(cursor.entry(), nullptr);
    EXPECT_FALSE(cursor.next());
}

TEST(LineCursor, NextOnNoEntryOrAtTheRangeEndStays) {
    DiffItem item;
    fill(item, 20);
    LineCursor cursor(item);
    cursor.setRangeEnd(20);
    EXPECT_FALSE(cursor.next());  // never sought
    ASSERT_TRUE(cursor.seek(5));
    // Moving the range end onto the current line makes next() refuse but keep the entry, unlike
    // running off the table, which drops it.
    cursor.setRangeEnd(5);
    EXPECT_FALSE(cursor.next());
    EXPECT_EQ(cursor.line(), 5);
    EXPECT_EQ(cursor.entry()->sourceOffset, 50);
}

TEST(DiffItem, AppendKeepsTheWidestLine) {
    DiffItem item;
    // The result is the widest line so far, not the width just passed in: 3 after 5 still answers
    // 5.
    EXPECT_EQ(item.appendLine(0, 5, 1), 5);
    EXPECT_EQ(item.appendLine(6, 3, 2), 5);
    EXPECT_EQ(item.appendLine(10, 9, 3), 9);
    EXPECT_EQ(item.widestLine(), 9);
}

// A table that grows is never copied (a copy holds both tables at once, the
// peak of a long load): an entry stays where it was written.
TEST(DiffItem, EntriesStayWhereTheyAreWhileTheTableGrows) {
    DiffItem item;
    fill(item, 1);
    LineCursor first(item);
    ASSERT_TRUE(first.seek(0));
    const LineEntry* entry = first.entry();
    fill(item, 70'000);
    ASSERT_TRUE(first.seek(0));
    EXPECT_EQ(first.entry(), entry);
}

TEST(DiffItem, ClearingEmptiesTheTable) {
    DiffItem item;
    fill(item, 700);
    item.clearLines();
    EXPECT_EQ(item.lineCount(), 0);
    EXPECT_EQ(item.widestLine(), 0);
    EXPECT_TRUE(item.chunks().empty());
    EXPECT_FALSE(LineCursor(item).seek(0));

    item.appendLine(42, 1, 7);
    LineCursor cursor(item);
    ASSERT_TRUE(cursor.seek(0));
    EXPECT_EQ(cursor.entry()->sourceOffset, 42);
    EXPECT_FALSE(cursor.seek(1));
}

class SizedItem : public DiffItem {
public:
    int32_t endOffset() override { return 777; }
};

TEST(DiffItem, LineOffsetAnswersTheEndAndRejectsOtherPositions) {
    SizedItem item;
    fill(item, 513);
    EXPECT_EQ(item.lineOffset(0), 0);
    EXPECT_EQ(item.lineOffset(512), 5120);
    // The position one past the last line is valid and answers endOffset(), here 777 and not 5130
    // as continuing the steps of 10 would give.
    EXPECT_EQ(item.lineOffset(513), 777);
    for (const int32_t bad : {514, -1, 100000}) {
        try {
            item.lineOffset(bad);
            ADD_FAILURE() << bad << " did not throw";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "item position");
        }
    }

    DiffItem plain;
    EXPECT_EQ(plain.lineOffset(0), 0);  // the default end
    // An offset of -1 marks an entry without a place in the source, and asking for it throws
    // although index 0 lies in the table.
    plain.appendLine(-1, 0, 0);
    EXPECT_THROW(plain.lineOffset(0), std::out_of_range);
    EXPECT_EQ(plain.lineTextOptions(), nullptr);
    EXPECT_FALSE(plain.rehashRange(0, 1, 0));
}

TEST(LineCursor, PositionFeedsTheMatchWriter) {
    DiffItem left, right;
    fill(left, 600);
    fill(right, 3);
    LineCursor l(left), r(right);
    ASSERT_TRUE(l.seek(550));
    ASSERT_TRUE(r.seek(2));
    // The link holds the line number in the whole table: 550 is entry 38 of the second chunk, yet
    // the right side must receive 550.
    InplaceMatchWriter::shared().write(l.position(), r.position());
    EXPECT_EQ(l.entry()->link, 2);
    EXPECT_EQ(r.entry()->link, 550);
}

}  // namespace
