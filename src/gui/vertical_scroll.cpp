/*
 * Translates a scroll command into a signed row count and flags, and moves nothing itself. Line
 * and page steps are plain amounts. The thumb, bottom and difference commands first find a target
 * table row, then have the table turn it into a distance from the top row, told whether matching
 * areas are hidden.
 */
#include "gui/vertical_scroll.h"

#include <windows.h>

#include <algorithm>

#include "compare/diff_table.h"
#include "compare/scroll_model.h"
#include "gui/disp_window_host.h"
#include "gui/view_layout.h"
#include "view/cached_table_rows.h"
#include "view/last_page.h"
#include "view/scroll_context.h"

namespace {

// Shown rows from the top row to the top of the last page (nothing moves
// when it is shown already).
int32_t distance_to_bottom(const ScrollContext& c, bool hide) {
    const int32_t top = last_page_top(c.model, rows_that_fit(c.metrics), hide);
    // A negative row is no target, so the view stays where it is.
    return top < 0 ? 0 : c.model.table().shownDistance(c.model.topRow(), top, hide);
}

}  // namespace

VerticalScroll VerticalScroll::compute(const ScrollContext& c, int code, int32_t thumb) {
    VerticalScroll result;
    const int32_t top = c.model.topRow();
    // At least one row, so that paging still moves a view too short for a full row.
    const int32_t page = std::max(c.metrics.rowsPerPage, 1);
    const bool hide = !c.options.showsMatchingAreas();
    const int32_t cachedFirst = c.rowCache.tableRow(0);
    switch (code) {
    case SB_LINEUP: result.rows = -1; break;
    case SB_LINEDOWN: result.rows = 1; break;
    case SB_PAGEUP: result.rows = -page; break;
    case SB_PAGEDOWN: result.rows = page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: result.rows = c.model.table().shownDistance(top, thumb, hide); break;
    case SB_TOP:
        result.rows = -top;
        // A view already at row 0 has no rows to move, but if it is scrolled sideways it must
        // still return to the first column and repaint.
        result.force = result.resetColumn = c.firstColumn != 0;
        break;
    case SB_BOTTOM: result.rows = distance_to_bottom(c, hide); break;
    case scroll_next_difference: {
        const int32_t r = c.model.nextBlockBoundary(cachedFirst);
        result.rows = r <= 0 ? 0 : c.model.table().shownDistance(top, r, hide);
        // A boundary of 0 or less counts as none, and so does one that is not below the top row in
        // shown rows.
        result.nothingFound = r <= 0 || result.rows <= 0;
        break;
    }
    case scroll_previous_difference:
        result.rows = c.model.table().shownDistance(top, c.model.previousBlockBoundary(cachedFirst), hide);
        break;
    default: break;
    }
    return result;
}
