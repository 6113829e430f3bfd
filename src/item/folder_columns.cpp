/*
 * Keeps the widths and sort marks of a folder listing's columns. Fitting derives a column's width
 * from its widest content, locking exempts it from fitting through the UserWidth flag, and a reset
 * lifts that lock and zeroes the width so that the next fit sets it again. Sort marks share the
 * flags field with the lock, so each function changes only its own bits.
 */
#include "item/folder_columns.h"

#include <algorithm>

#include "file/entry_order.h"

namespace {

// Width, widest content, title, flags; the last entry closes the table.
const std::vector<ColumnDef>& columnTable() {
    static const std::vector<ColumnDef> table{
        {9, 8, "Name", column_flags::Real},   {4, 3, "Ext", column_flags::Real | column_flags::Joined},
        {1, 1, "Folder", column_flags::Real}, {4, 4, "Size", column_flags::Real | column_flags::RightAligned},
        {15, 14, "Date", column_flags::Real}, {filling_column_width, 2, {}, 0},
    };
    return table;
}

// The real columns: every operation leaves the closing entry alone.
size_t shownCount(const ColumnSet& columns) {
    return std::min(columns.size(), static_cast<size_t>(folder_column::Count));
}

// Both pair orders put their mark on the name column; a key without a column gives -1, which
// matches no index.
int32_t sortedColumn(int32_t sortKey) {
    switch (static_cast<SortKey>(sortKey)) {
    case SortKey::Name:
    case SortKey::PairExact:
    case SortKey::PairIgnoreCase: return folder_column::Name;
    case SortKey::Extension: return folder_column::Extension;
    case SortKey::Date: return folder_column::Date;
    case SortKey::Size: return folder_column::Size;
    case SortKey::Folder: return folder_column::Folder;
    }
    return -1;
}

}  // namespace

const std::vector<ColumnDef>& defaultColumns() {
    return columnTable();
}

void resetFolderColumnWidths(ColumnSet& columns) {
    const std::vector<ColumnDef>& defaults = defaultColumns();
    for (size_t i = 0; i < shownCount(columns); ++i) {
        ColumnDef& column = columns.at(i);
        // A column at most one wide, as Folder is by default, keeps its width and its lock.
        if (column.maxContentWidth <= 1)
            continue;
        column.maxContentWidth = defaults[i].maxContentWidth;
        column.width = 0;
        column.flags &= static_cast<uint16_t>(~column_flags::UserWidth);
    }
}

bool fitFolderColumnWidths(ColumnSet& columns, bool shrink) {
    bool changed = false;
    for (size_t i = 0; i < shownCount(columns); ++i) {
        ColumnDef& column = columns.at(i);
        // A column without content keeps its width, as does a locked one.
        if (column.maxContentWidth == 0 || (column.flags & column_flags::UserWidth) != 0)
            continue;
        // One more than the content: a widest date of 14 gives 15. If the content falls to 9, the
        // target is 10, but the width stays 15 unless shrink is set.
        const int32_t target = column.maxContentWidth + 1;
        if (column.width < target || (shrink && column.width > target)) {
            column.width = target;
            changed = true;
        }
    }
    return changed;
}

void lockFolderColumnWidths(ColumnSet& columns) {
    for (size_t i = 0; i < shownCount(columns); ++i)
        columns.at(i).flags |= column_flags::UserWidth;
}

void markSortedFolderColumn(ColumnSet& columns, int32_t sortKey, bool descending) {
    const int32_t marked = sortedColumn(sortKey);
    for (size_t i = 0; i < shownCount(columns); ++i) {
        ColumnDef& column = columns.at(i);
        // Both marks go from every real column first, so the previous sort column loses its own.
        column.flags &= static_cast<uint16_t>(~(column_flags::SortedAscending | column_flags::SortedDescending));
        if (static_cast<int32_t>(i) == marked)
            column.flags |= descending ? column_flags::SortedDescending : column_flags::SortedAscending;
    }
}
