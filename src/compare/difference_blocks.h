#pragma once
// The blocks of differences of a file comparison, as its status text counts
// them: maximal runs of rows flagged Different, each changed, inserted (lines
// only on the right) or deleted (lines only on the left).
#include <cstdint>
#include <span>
#include <vector>

struct DiffRow;

struct DifferenceBlock {
    static constexpr int32_t Changed = 0;
    static constexpr int32_t Inserted = 1;
    static constexpr int32_t Deleted = 2;

    int32_t firstRow = 0;
    int32_t lastRow = 0;  // inclusive
    int32_t kind = Changed;
};

struct DifferenceBlocks {
    std::vector<DifferenceBlock> blocks;  // in table order
    int32_t changed = 0;
    int32_t inserted = 0;
    int32_t deleted = 0;
};

// A run holding a row with lines on both sides, or both deletions and
// insertions, counts as changed.
DifferenceBlocks differenceBlocks(std::span<const DiffRow> rows);
