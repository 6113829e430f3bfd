/*
 * Edits the two column sets in place and pairs columns by index alone; a UserWidth flag on either
 * side takes the whole pair out.
 */
#include "view/column_merge.h"

#include <algorithm>

namespace column_merge {
namespace {

bool user_sized(const ColumnDef& column) {
    return (column.flags & column_flags::UserWidth) != 0;
}

// The pairs that are merged: all but the last (filling) column, when both
// sides list the same columns.
size_t merged_pairs(const ColumnSet& left, const ColumnSet& right) {
    if (left.size() != right.size() || left.size() == 0)
        return 0;
    // Cannot wrap below 0, since an empty list has already returned above.
    return left.size() - 1;
}

}  // namespace

void lower_fitted_widths(ColumnSet& columns) {
    const std::vector<ColumnDef>* defaults = columns.defaults();
    if (defaults == nullptr || columns.size() == 0)
        return;
    // The last column is left out, and a shorter list of defaults ends the loop early: 5 columns
    // with 3 defaults lower only the first 3.
    const size_t count = std::min(columns.size() - 1, defaults->size());
    for (size_t i = 0; i < count; ++i) {
        ColumnDef& column = columns.at(i);
        // A hidden column (fitted width below 1) stays hidden.
        if (user_sized(column) || column.maxContentWidth < 1)
            continue;
        // A width can only go down here: 120 against a default of 80 becomes 80, while 50 stays
        // 50.
        column.maxContentWidth = std::min(column.maxContentWidth, (*defaults)[i].maxContentWidth);
    }
}

void share_fitted_widths(ColumnSet& left, ColumnSet& right) {
    for (size_t i = 0; i < merged_pairs(left, right); ++i) {
        ColumnDef& a = left.at(i);
        ColumnDef& b = right.at(i);
        if (user_sized(a) || user_sized(b))
            continue;
        a.maxContentWidth = b.maxContentWidth = std::max(a.maxContentWidth, b.maxContentWidth);
    }
}

bool merge_widths(ColumnSet& left, ColumnSet& right) {
    bool changed = false;
    for (size_t i = 0; i < merged_pairs(left, right); ++i) {
        ColumnDef& a = left.at(i);
        ColumnDef& b = right.at(i);
        if (user_sized(a) || user_sized(b))
            continue;
        const int32_t width = std::max(a.width, b.width);
        // Has to come before the assignment below, which makes both widths equal. A change of
        // maxContentWidth alone does not count.
        changed = changed || a.width != width || b.width != width;
        a.width = b.width = width;
        a.maxContentWidth = b.maxContentWidth = std::max(a.maxContentWidth, b.maxContentWidth);
    }
    return changed;
}

}  // namespace column_merge
