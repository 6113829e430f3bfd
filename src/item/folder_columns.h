#pragma once
// The columns of a folder listing (Name, Ext, Folder, Size, Date) and what the
// view does to their widths and sort marks.
#include <cstdint>
#include <vector>

#include "item/column_set.h"

namespace folder_column {
constexpr int32_t Name = 0;
constexpr int32_t Extension = 1;
constexpr int32_t Folder = 2;
constexpr int32_t Size = 3;
constexpr int32_t Date = 4;
// The five columns of a row; the table holds one more entry that closes it.
constexpr int32_t Count = 5;
}  // namespace folder_column

// Built on first use, lives until exit. The extension is joined to the stem so
// that the two read as one file name; the size is right-aligned.
const std::vector<ColumnDef>& defaultColumns();

// Columns whose content width is above 1 return to their default content
// width with width 0 and lose the user's width.
void resetFolderColumnWidths(ColumnSet& columns);
// Every column with a content width that the user did not size gets that
// width plus the separating blank; narrower ones grow, wider ones shrink only
// when asked. True when a width changed.
bool fitFolderColumnWidths(ColumnSet& columns, bool shrink);
// From now on fitting leaves every width as the user set it.
void lockFolderColumnWidths(ColumnSet& columns);
// Clears every sort mark and marks the column of the sort key (none for keys
// outside 1..7).
void markSortedFolderColumn(ColumnSet& columns, int32_t sortKey, bool descending);
