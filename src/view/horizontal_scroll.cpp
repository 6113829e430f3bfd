/*
 * Turns a scroll code into a new first column by arithmetic on the context; moving the view there
 * is left to the caller.
 */
#include "view/horizontal_scroll.h"

#include <windows.h>

#include <algorithm>

#include "compare/scroll_model.h"
#include "gui/disp_window_host.h"
#include "view/scroll_context.h"
#include "view/view_metrics.h"

namespace {

// Pixels between the two panes of a split view.
constexpr int32_t PaneGap = 3;
constexpr int32_t SplitView = 0;

}  // namespace

HorizontalScrollResult HorizontalScroll::compute(const ScrollContext& context, int32_t code, int32_t thumb) {
    const int32_t c = context.firstColumn;
    const int32_t m = std::max(context.longestLine, 0);
    // At least 1, so that a page still moves when the tab size is 0 or negative.
    const int32_t step = std::max<int32_t>(context.options.tabSize(), 1);
    int32_t n = c;
    switch (code) {
    case SB_LINELEFT: n = c > 0 ? c - 1 : 0; break;
    // A column already past m, as LineEnd can leave it, stays put here, while a page to the right
    // clamps it back to m.
    case SB_LINERIGHT: n = c < m ? c + 1 : c; break;
    case SB_PAGELEFT:
    case ScrollLeft: n = std::clamp(c - step, 0, m); break;
    case SB_PAGERIGHT:
    case ScrollRight: n = std::clamp(c + step, 0, m); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: n = std::clamp(thumb, 0, m); break;
    case SB_LEFT:
    case LineStart: n = 0; break;
    case SB_RIGHT: n = m; break;
    case LineEnd: {
        const ViewMetrics& metrics = context.metrics;
        if (metrics.charWidth <= 0)
            break;
        const bool split = context.model.viewSide() == SplitView;
        const int32_t pane = split ? (metrics.clientWidth - PaneGap) / 2 : metrics.clientWidth;
        // Whole columns only: a split client width of 803 gives panes of 400, so 50 columns at a
        // charWidth of 8.
        const int32_t columns = pane / metrics.charWidth;
        // May pass the longest line: the end of the line then stands at the
        // pane's right edge, after the line-number gutter.
        const int32_t end = m + 1 + metrics.lineNumberDigits - columns;
        // With m = 100, 4 digits and 50 columns this is 100 + 1 + 4 - 50 = 55. A negative end
        // leaves the column where it is.
        if (end >= 0)
            n = end;
        break;
    }
    default: break;
    }
    return {n, n - c, n != c};
}
