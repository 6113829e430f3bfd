#include "compare/difference_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/diff_table.h"

namespace {

// One character per row: '=' equal, 'c' different with lines on both sides,
// 'd' different with a left line only, 'i' with a right line only, 'x'
// different with neither (both lines taken by an edit), 'o' with neither and
// not flagged.
std::vector<DiffRow> rowsOf(const std::string& shape) {
    std::vector<DiffRow> rows;
    int32_t line = 0;
    for (char c : shape) {
        const bool left = c == '=' || c == 'c' || c == 'd';
        const bool right = c == '=' || c == 'c' || c == 'i';
        const bool different = c != '=' && c != 'o';
        rows.push_back({left ? line : -1, right ? line : -1, different ? RowFlags::Different : 0u});
        ++line;
    }
    return rows;
}

struct Block {
    int32_t first;
    int32_t last;
    int32_t kind;
    bool operator==(const Block&) const = default;
};

TEST(DifferenceBlocks, AreTheRunsOfDifferentRowsWithTheirKinds) {
    constexpr int32_t C = DifferenceBlock::Changed;
    constexpr int32_t I = DifferenceBlock::Inserted;
    constexpr int32_t D = DifferenceBlock::Deleted;
    struct Case {
        const char* shape;
        std::vector<Block> blocks;
        int32_t changed, inserted, deleted;
    };
    const Case cases[] = {
        {"", {}, 0, 0, 0},
        {"====", {}, 0, 0, 0},
        {"=c=", {{1, 1, C}}, 1, 0, 0},
        {"=dd=ii", {{1, 2, D}, {4, 5, I}}, 0, 1, 1},  // the last run closes at the last row
        {"di", {{0, 1, C}}, 1, 0, 0},                 // deletions beside insertions are a change
        {"ddc=", {{0, 2, C}}, 1, 0, 0},
        {"iic", {{0, 2, C}}, 1, 0, 0},
        // Rows without a line on either side belong to no block and
        // neither end nor split one.
        {"x=", {}, 0, 0, 0},
        {"xx", {}, 0, 0, 0},
        {"=xx=", {}, 0, 0, 0},
        {"xix", {{1, 1, I}}, 0, 1, 0},
        {"ixi", {{0, 2, I}}, 0, 1, 0},
        {"ioi", {{0, 2, I}}, 0, 1, 0},
        {"dxxi", {{0, 3, C}}, 1, 0, 0},
        {"cx=x", {{0, 0, C}}, 1, 0, 0},
        {"d=i=c==dxd", {{0, 0, D}, {2, 2, I}, {4, 4, C}, {7, 9, D}}, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const std::vector<DiffRow> rows = rowsOf(c.shape);
        const DifferenceBlocks result = differenceBlocks(rows);
        std::vector<Block> blocks;
        for (const DifferenceBlock& b : result.blocks)
            blocks.push_back({b.firstRow, b.lastRow, b.kind});
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(result.changed, c.changed);
        EXPECT_EQ(result.inserted, c.inserted);
        EXPECT_EQ(result.deleted, c.deleted);
    }
}

TEST(DifferenceBlocks, IgnoreEveryFlagButDifferent) {
    std::vector<DiffRow> rows = rowsOf("=i=");
    rows[0].flags = RowFlags::NearDifference | RowFlags::LeftEdited;
    rows[2].flags = RowFlags::NearDifference | RowFlags::ContentPending | RowFlags::RightEdited;
    const DifferenceBlocks result = differenceBlocks(rows);
    ASSERT_EQ(result.blocks.size(), 1u);
    EXPECT_EQ(result.blocks[0].firstRow, 1);
    EXPECT_EQ(result.blocks[0].lastRow, 1);
}

// A line an edit added (an id below -1) is a line like any other.
TEST(DifferenceBlocks, CountLinesAddedByAnEditAsLines) {
    struct Case {
        const char* name;
        DiffRow row;
        int32_t kind;
    };
    const Case cases[] = {
        {"added on the left", {-2, -1, RowFlags::Different}, DifferenceBlock::Deleted},
        {"added on the right", {-1, -3, RowFlags::Different}, DifferenceBlock::Inserted},
        {"added on the left beside a line", {-2, 4, RowFlags::Different}, DifferenceBlock::Changed},
        {"added on both sides", {-4, -5, RowFlags::Different}, DifferenceBlock::Changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DiffRow> rows{{0, 0, 0}, c.row, {1, 1, 0}};
        const DifferenceBlocks result = differenceBlocks(rows);
        ASSERT_EQ(result.blocks.size(), 1u);
        EXPECT_EQ(result.blocks[0].kind, c.kind);
        EXPECT_EQ(result.changed + result.inserted + result.deleted, 1);
    }
}

TEST(DifferenceBlocks, NumberTheBlockOfARowWithALine) {
    const std::vector<DiffRow> rows = rowsOf("d=ixi=cx");
    const DifferenceBlocks found = differenceBlocks(rows);
    ASSERT_EQ(found.blocks.size(), 3u);
    const int32_t expected[] = {1, 0, 2, 0, 2, 0, 3, 0};
    for (int32_t row = 0; row < 8; ++row)
        EXPECT_EQ(differenceBlockNumber(found, rows, row), expected[row]) << "row " << row;
    EXPECT_EQ(differenceBlockNumber(found, rows, -1), 0);
    EXPECT_EQ(differenceBlockNumber(found, rows, 8), 0);
}

}  // namespace
