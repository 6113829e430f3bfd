#pragma once
// Keeping the columns of the two sides of a folder view aligned: with
// auto-adjust the fitted widths start again from the defaults at each fill,
// and both sides end with the larger width of each column pair.
#include "item/column_set.h"

namespace column_merge {

// Before a fill measures the rows it shows: every column but the last that
// the user did not size and that shows gets its fitted width lowered to its
// stored default.
void lower_fitted_widths(ColumnSet& columns);
// Each column pair but the last, neither sized by the user, gets the larger
// fitted width on both sides. Lists of unequal length are left alone.
void share_fitted_widths(ColumnSet& left, ColumnSet& right);
// Each column pair but the last, neither sized by the user, gets the larger
// width and the larger fitted width on both sides; true when a width
// differed. Lists of unequal length are left alone.
bool merge_widths(ColumnSet& left, ColumnSet& right);

}  // namespace column_merge
