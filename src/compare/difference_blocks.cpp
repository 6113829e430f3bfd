#include "compare/difference_blocks.h"

#include "compare/diff_table.h"

namespace {

class BlockCollector {
public:
    explicit BlockCollector(DifferenceBlocks& result) : result_(result) {}

    void addDifferentRow(int32_t index, const DiffRow& row) {
        if (first_ < 0)
            first_ = index;
        if (row.left < 0 && row.right >= 0)
            hasInsert_ = true;
        else if (row.left >= 0 && row.right >= 0)
            hasChange_ = true;
        else
            hasDelete_ = true;
    }

    void close(int32_t last) {
        if (first_ < 0)
            return;
        int32_t kind = DifferenceBlock::Inserted;
        if (hasChange_ || (hasDelete_ && hasInsert_))
            kind = DifferenceBlock::Changed;
        else if (hasDelete_)
            kind = DifferenceBlock::Deleted;
        result_.blocks.push_back({first_, last, kind});
        ++(kind == DifferenceBlock::Changed   ? result_.changed
           : kind == DifferenceBlock::Deleted ? result_.deleted
                                              : result_.inserted);
        first_ = -1;
        hasChange_ = hasInsert_ = hasDelete_ = false;
    }

private:
    DifferenceBlocks& result_;
    int32_t first_ = -1;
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
        if ((row.loadFlags() & RowFlags::Different) != 0)
            collector.addDifferentRow(i, row);
        else
            collector.close(i - 1);
    }
    collector.close(count - 1);
    return result;
}
