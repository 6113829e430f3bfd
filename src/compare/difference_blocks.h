#pragma once
// The blocks of differences of a file comparison, as its status text counts
// them: maximal runs of rows flagged Different, each changed, inserted (lines
// only on the right) or deleted (lines only on the left). A row with no line
// on either side (what an edit leaves where it took the lines of both sides)
// belongs to no block and neither ends nor splits one.
#include <cstdint>
#include <span>
#include <vector>

struct DiffRow;

struct DifferenceBlock {
    static constexpr int32_t Changed = 0;
    static constexpr int32_t Inserted = 1;
    static constexpr int32_t Deleted = 2;

    int32_t firstRow = 0;
    int32_t lastRow = 0;  // inclusive; both rows hold a line
    int32_t kind = Changed;
};

struct DifferenceBlocks {
    std::vector<DifferenceBlock> blocks;  // in table order
    int32_t changed = 0;
    int32_t inserted = 0;
    int32_t deleted = 0;
};

// A run holding a row with lines on both sides, or both deletions and
// insertions, counts as changed. Lines added by an edit count as lines.
DifferenceBlocks differenceBlocks(std::span<const DiffRow> rows);

// The 1-based number of the block holding the row, 0 when it lies in none or
// has no line on either side.
int32_t differenceBlockNumber(const DifferenceBlocks& found, std::span<const DiffRow> rows, int32_t row);
