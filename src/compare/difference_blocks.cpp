/*
 * Turns the rows of a comparison into blocks with a count per kind, and finds the block a given
 * row lies in. One forward pass feeds differing rows to a collector, which holds a single open run
 * and writes it out when an equal row or the end of the table closes it. The lookup relies on that
 * pass producing blocks that are sorted and disjoint.
 */
#include "compare/difference_blocks.h"

#include <algorithm>

#include "compare/diff_table.h"

namespace {

// A side's line index for "no line"; an edit's own lines have ids below it.
constexpr int32_t no_line = -1;

bool has_left(const DiffRow& row) {
    return row.left != no_line;
}

bool has_right(const DiffRow& row) {
    return row.right != no_line;
}

class BlockCollector {
public:
    explicit BlockCollector(DifferenceBlocks& result) : result_(result) {}

    void addDifferentRow(int32_t index, const DiffRow& row) {
        if (first_ < 0)
            first_ = index;
        // With rows 3 and 5 different and row 4 empty the block is {3, 5}; were row 5 equal, it
        // would be {3, 3}.
        last_ = index;
        if (has_left(row) && has_right(row))
            hasChange_ = true;
        else if (has_left(row))
            hasDelete_ = true;
        else
            hasInsert_ = true;
    }

    // Does nothing without an open run, so successive equal rows add no blocks. A deletion in row
    // 4 followed by an insertion in row 5 gives {4, 5, Changed}.
    void close() {
        if (first_ < 0)
            return;
        int32_t kind = DifferenceBlock::Inserted;
        if (hasChange_ || (hasDelete_ && hasInsert_))
            kind = DifferenceBlock::Changed;
        else if (hasDelete_)
            kind = DifferenceBlock::Deleted;
        result_.blocks.push_back({first_, last_, kind});
        ++(kind == DifferenceBlock::Changed   ? result_.changed
           : kind == DifferenceBlock::Deleted ? result_.deleted
                                              : result_.inserted);
        first_ = last_ = -1;
        hasChange_ = hasInsert_ = hasDelete_ = false;
    }

private:
    DifferenceBlocks& result_;
    int32_t first_ = -1;
    int32_t last_ = -1;
    bool hasChange_ = false;
    bool hasInsert_ = false;
    bool hasDelete_ = false;
};

}  // namespace

DifferenceBlocks differenceBlocks(std::span<const DiffRow> rows) {
    DifferenceBlocks result;
    BlockCollector collector(result);
    const auto count = static_cast<int32_t>(rows.size());
    for (int32_t i = 0; i < count; ++i) {
        const DiffRow& row = rows[static_cast<size_t>(i)];
        // Nothing on either side: no content of its own to differ.
        if (!has_left(row) && !has_right(row))
            continue;
        if ((row.loadFlags() & RowFlags::Different) != 0)
            collector.addDifferentRow(i, row);
        else
            collector.close();
    }
    collector.close();
    return result;
}

int32_t differenceBlockNumber(const DifferenceBlocks& found, std::span<const DiffRow> rows, int32_t row) {
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return 0;
    const DiffRow& shown = rows[static_cast<size_t>(row)];
    if (!has_left(shown) && !has_right(shown))
        return 0;
    const std::vector<DifferenceBlock>& blocks = found.blocks;
    // With blocks {2, 4} and {7, 7}, row 3 finds the second block, whose index 1 is the number of
    // the block before it; row 5 finds it too, but lies past row 4 and yields 0.
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), row,
                                        [](int32_t r, const DifferenceBlock& b) { return r < b.firstRow; });
    if (after == blocks.begin() || std::prev(after)->lastRow < row)
        return 0;
    return static_cast<int32_t>(after - blocks.begin());
}
