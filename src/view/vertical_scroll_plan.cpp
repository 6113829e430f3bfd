/*
 * Works out how a vertical move is to be drawn, without drawing it. compute asks the model for the
 * target row, limits the step to the table, and picks the kind and the two rectangles from the
 * size of the step and from where drawnCaret finds the caret row.
 */
#include "view/vertical_scroll_plan.h"

#include <algorithm>
#include <cstdlib>

#include "compare/diff_table.h"
#include "compare/scroll_model.h"
#include "gui/disp_window_host.h"
#include "view/cached_table_rows.h"
#include "view/scroll_context.h"
#include "view/view_metrics.h"

namespace {

// The drawn position (0 to visible rows) of the caret row, -1 when it is not
// drawn or no side is marked.
int32_t drawnCaret(const ScrollContext& context) {
    IScrollModel& model = context.model;
    const int32_t caret = model.caretRow();
    if (caret < 0 || model.markedSides() == 0)
        return -1;
    // The bound is inclusive, so the entry after the visibleRows full ones is searched too. An
    // empty cache gives -1 and the loop does not run.
    const int32_t last = std::min(context.visibleRows, context.rowCache.entryCount() - 1);
    for (int32_t i = 0; i <= last; ++i)
        if (context.rowCache.tableRow(i) == caret)
            return i;
    return -1;
}

}  // namespace

VerticalScrollPlan VerticalScrollPlan::compute(const ScrollContext& context, int32_t a, bool force) {
    VerticalScrollPlan plan;
    IScrollModel& model = context.model;
    const int32_t top = model.topRow();

    int32_t d = 0;
    int32_t s = 0;
    if (a != 0) {
        const bool hide = !context.options.showsMatchingAreas();
        const int32_t target = a > 0 ? model.nextDifference(top, a, hide) : model.previousDifference(top, -a, hide);
        if (target >= 0) {
            s = model.table().shownDistance(top, target, hide);
            d = target - top;
        }
    }
    if (!force && s == 0)
        return plan;
    if (s < 0) {
        // The picture must not move further than the table rows: s = -3 with d = -2 gives -2.
        s = std::max(s, d);
    } else if (s > 0) {
        // With 100 rows, top 95 and d = 10, d becomes 4, and s is then held to at most 4.
        if (top + d >= context.rowCount)
            d = context.rowCount - 1 - top;
        if (d < 0)
            return plan;
        s = std::min(s, d);
    }

    const ViewMetrics& m = context.metrics;
    const int32_t p = m.rowPitch;
    plan.rows = d;
    plan.shift = s;
    plan.force = force;
    plan.pixels = s * p;

    const int32_t caret = drawnCaret(context);
    const int32_t R = m.rowsTop;
    const int32_t S = m.statusTop;
    const int32_t W = m.clientWidth;
    const int32_t v = context.visibleRows;
    // A step of a full page or more leaves no drawn row that could be reused.
    if (force || std::abs(s) >= v) {
        plan.kind = RepaintAll;
    } else if (caret != 0 && caret < v - 1) {
        // The caret's row moves with the rest.
        plan.kind = ScrollRows;
        plan.scrollRect = {0, R, W, S};
        // With S = 500, a pitch of 20 and a shift of 2, the strip from 440 to 460 is repainted:
        // there lands what stood right above the status bar, perhaps a row cut short.
        if (plan.pixels > 0)
            plan.repaintRect = {0, S - plan.pixels - p, W, S - plan.pixels};
        else
            plan.repaintRect = {0, R, W, R - plan.pixels + 1};
    } else if (caret == 0) {
        // The caret's row stays at the top: the rows below it move.
        plan.kind = ScrollBesideCaret;
        plan.scrollRect = {0, R + p, W, S};
        plan.repaintRect = {0, R, W, R + p};
    } else {
        // The caret's row stays at the bottom: the rows above it move.
        plan.kind = ScrollBesideCaret;
        plan.scrollRect = {0, R, W, R + (v - 1) * p};
        plan.repaintRect = {0, R + (v - 1) * p, W, S};
    }
    return plan;
}
