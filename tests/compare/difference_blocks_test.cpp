#include "compare/difference_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/diff_table.h"

namespace {

// One character per row: '=' equal, 'c' different with lines on both sides,
// 'd' different with a left line only, 'i' with a right line only, 'x'
// different with neither.
std::vector<DiffRow> rowsOf(const std::string& shape) {
    std::vector<DiffRow> rows;
    int32_t line = 0;
    for (char c : shape) {
        const bool left = c == '=' || c == 'c' || c == 'd';
        const bool right = c == '=' || c == 'c' || c == 'i';
        rows.push_back({left ? line : -1, right ? line : -1, c == '=' ? 0u : RowFlags::Different});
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
        {"x=", {{0, 0, D}}, 0, 0, 1},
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

}  // namespace
