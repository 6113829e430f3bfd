/*
 * Handles a mouse press on a column header until the button comes up or the capture is lost. Both
 * modes keep the hit and write through it into the item's own column, so a new width or button
 * state stays after the mode has ended. Sizing repaints at each change of width; a header click
 * puts the button back up before it asks the host to sort.
 */
#include "modes/column_button_modes.h"

#include <algorithm>

#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "gui/disp_window_host.h"
#include "item/column_set.h"
#include "modes/mode_host.h"

namespace {

// The hit points into the item's own column set, which the mode changes.
ColumnDef& columnOf(const ColumnHit& hit) {
    return const_cast<ColumnDef&>(*hit.column);
}

// Bits outside `clear` and `set` survive: a press turns flags 0x9 into (0x9 & ~0x3) | 0x4 = 0xC,
// and the release turns that back into 0x9.
void setButtonState(const ColumnHit& hit, uint16_t clear, uint16_t set) {
    ColumnDef& column = columnOf(hit);
    column.flags = static_cast<uint16_t>((column.flags & ~clear) | set);
}

}  // namespace

ButtonSizeMode::ButtonSizeMode(IModeHost& host, DispWindow& view, ItemSelection* model, const ColumnHit& hit,
                               int32_t pressX)
    : MoveMode(host, view, model, CursorKind::SizeWestEast),
      hit_(hit),
      anchorX_(pressX - view.metrics().charWidth * hit.column->width) {}

int64_t ButtonSizeMode::onMouseMove(const WinMsgContext& context) {
    const ViewMetrics& m = view_.metrics();
    if (m.charWidth <= 0)
        return 1;
    // The anchor is the press position less the column's width in pixels. With 8-pixel characters,
    // width 10 and a press at x 205 it is 125: x 205 gives 84 / 8 = 10, and x 209 gives 88 / 8 =
    // 11. The width never falls below 1.
    const int32_t width = std::max((context.hit.x - anchorX_ + 4) / m.charWidth, 1);
    ColumnDef& column = columnOf(hit_);
    if (width == column.width)
        return 1;
    column.width = width;
    column.flags |= column_flags::UserWidth;

    RECT panes{0, 0, m.clientWidth, m.clientHeight - m.barHeight};
    const int32_t viewSide = view_.model() != nullptr ? view_.model()->viewSide() : 0;
    if (viewSide == 0) {
        if (hit_.right)
            panes.left = m.separatorX + 1;
        else
            panes.right = m.separatorX - 1;
    }
    host_.viewHost().invalidate(&panes);
    // The rows of the sized side are read again with the new width.
    RowCache& cache = view_.rowCache();
    // The loop includes this bound, so it is held to the last entry; an empty cache gives -1 and
    // nothing runs.
    const int32_t last = std::min(view_.visibleRows(), cache.entryCount() - 1);
    for (int32_t i = 0; i <= last; ++i) {
        CachedRow& entry = cache.entries[static_cast<size_t>(i)];
        if (viewSide != 2)
            entry.left.row = -1;
        if (viewSide != 1)
            entry.right.row = -1;
    }
    host_.updateWindow();
    return 1;
}

ButtonPressMode::ButtonPressMode(IModeHost& host, DispWindow& view, ItemSelection* model, const ColumnHit& hit)
    : MoveMode(host, view, model, CursorKind::Arrow), hit_(hit) {
    setButtonState(hit_, column_button::Mask & ~column_button::Pressed, column_button::Pressed);
}

int64_t ButtonPressMode::handleMessage(UINT message, const WinMsgContext& context) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: return routeInput(message, context);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        setButtonState(hit_, column_button::Highlighted | column_button::Pressed, column_button::Released);
        const ViewMetrics& m = view_.metrics();
        const RECT headers{0, 0, m.clientWidth, m.rowsTop};
        host_.viewHost().invalidate(&headers);
        host_.updateWindow();
        host_.endCapture();
        // Sorting compares again and replaces the modes: nothing of this one
        // is used after it.
        IModeHost& host = host_;
        const bool right = hit_.right;
        const int32_t index = hit_.index;
        host.sortByHeader(right, index);
        return -1;
    }
    default: return 0;
    }
}

// Losing the capture puts the button back up without sorting.
void ButtonPressMode::onCaptureLost() {
    setButtonState(hit_, column_button::Highlighted | column_button::Pressed, column_button::Released);
    host_.viewHost().invalidate(nullptr);
}
