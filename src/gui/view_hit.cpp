/*
 * Classifies a mouse point by comparing its y with the edges of the layout, and finds the pane,
 * the drawn row and the table row under it. The first vertical test that matches decides the zone.
 * Points in the status bar or above the client area return early and so are never near the
 * separator.
 */
#include "gui/view_hit.h"

#include <windowsx.h>

#include <cstdlib>

#include "view/cached_table_rows.h"
#include "view/view_metrics.h"

namespace {

// visibleRow outside the rows.
constexpr int32_t HeaderRow = -1;
constexpr int32_t ColumnBarRow = -2;
constexpr int32_t StatusRow = -4;
constexpr int32_t AboveRow = -5;

// How far from the separator a point still grabs it.
constexpr int32_t SeparatorReach = 4;

}  // namespace

ViewHit ViewHit::compute(const ViewHitSource& view, LPARAM lParam) {
    const ViewMetrics& m = view.metrics;
    // The words are signed: during a captured drag past the left edge, a low word of 0xFFFF must
    // read as -1, not 65535.
    const int32_t x = GET_X_LPARAM(lParam);
    const int32_t y = GET_Y_LPARAM(lParam);

    ViewHit hit;
    hit.clientWidth = m.clientWidth;
    hit.rowsTop = m.rowsTop;
    hit.barHeight = m.barHeight;
    hit.rowPitch = m.rowPitch;
    hit.charWidth = m.charWidth;
    hit.x = x;
    hit.row = -1;
    hit.nearSeparator = false;
    hit.rowY = y - m.rowsTop;

    const bool split = view.viewSide != ViewHit::sideLeft && view.viewSide != ViewHit::sideRight;
    // A view of one pane keeps its side whatever x is; with two panes, the separator's own x
    // counts as left.
    hit.side = !split ? view.viewSide : (x > m.separatorX ? ViewHit::sideRight : ViewHit::sideLeft);

    // Tested before the rows, so the status bar wins in a window so short that statusTop lies
    // above rowsTop.
    if (y >= m.statusTop) {
        hit.zone = zoneStatus;
        hit.visibleRow = StatusRow;
        return hit;
    }
    if (y >= m.rowsTop) {
        hit.zone = zoneRows;
        // With rowsTop 40 and a pitch of 16, y = 75 gives 35 / 16 = drawn row 2.
        hit.visibleRow = m.rowPitch > 0 ? (y - m.rowsTop) / m.rowPitch : 0;
        const int32_t v = hit.visibleRow;
        // A drawn row with no cached entry or no valid table row leaves hit.row at -1, while the
        // zone stays zoneRows.
        if (v >= 0 && v <= view.visibleRows && v < view.rowCache.entryCount()) {
            const int32_t r = view.rowCache.tableRow(v);
            if (r >= 0 && r < view.rowCount)
                hit.row = r;
        }
    } else if (y <= 0) {
        hit.zone = zoneAbove;
        hit.visibleRow = AboveRow;
        return hit;
    } else if (m.columnBarTop > 0 && y > m.columnBarTop) {
        hit.zone = zoneColumnBar;
        hit.visibleRow = ColumnBarRow;
    } else {
        hit.zone = zoneHeader;
        hit.visibleRow = HeaderRow;
    }

    // The reach includes both ends: a separator at 200 is grabbed from 196 to 204, except in the
    // row zone where no table row lies under the point.
    if (split && std::abs(x - m.separatorX) <= SeparatorReach && !(hit.zone == zoneRows && hit.row == -1))
        hit.nearSeparator = true;
    return hit;
}
