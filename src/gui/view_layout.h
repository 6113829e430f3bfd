#pragma once
// The layout of a comparison view from its font measures and client size:
// where the bars, the rows and the panes lie.
#include <cstdint>

#include "view/view_metrics.h"

// Recomputes every y and the rows per page from the font measures and the
// client height. A client shorter than its bars has no rows (never fewer).
void layout_view(ViewMetrics& m);
// Rows whose band starts inside the text area: 0 when it has no height.
int32_t rows_that_fit(const ViewMetrics& m);
// Width of the line-number gutter of a pane (1 without numbers).
int32_t gutter_width(const ViewMetrics& m);
// Width of the number box a row paints (0 without numbers).
int32_t number_box_width(const ViewMetrics& m);
// Left pane: 1 .. separatorX - 2; right pane: separatorX + 3 .. clientWidth - 1.
inline int32_t left_pane_right(const ViewMetrics& m) {
    return m.separatorX - 2;
}
inline int32_t right_pane_left(const ViewMetrics& m) {
    return m.separatorX + 3;
}

// The digits of line numbers for a side with `lines` lines, 0 when numbers are off.
int16_t line_number_digits(int64_t lines, bool lineNumbersOn);
