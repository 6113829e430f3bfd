/*
 * Walks the rows flagged as different and clears the flag where both lines have the same hash,
 * using one cursor per side.
 */
#include "compare/equal_rows.h"

#include "compare/diff_table.h"
#include "item/diff_item.h"
#include "item/line_cursor.h"

bool settleEqualRows(DiffItem& left, DiffItem& right, DiffTable& table) {
    LineCursor leftLine(left);
    LineCursor rightLine(right);
    bool settled = false;
    for (DiffRow& row : table.rows) {
        // A row lacking a line on either side has nothing to compare and stays a difference.
        if ((row.flags & RowFlags::Different) == 0 || row.left < 0 || row.right < 0)
            continue;
        if (!leftLine.seek(row.left) || !rightLine.seek(row.right))
            continue;
        if (leftLine.entry()->hash != rightLine.entry()->hash)
            continue;
        row.flags &= ~RowFlags::Different;
        settled = true;
    }
    if (settled)
        table.markContext();
    return settled;
}
