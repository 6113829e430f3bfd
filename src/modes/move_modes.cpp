/*
 * Turns mouse movement under a held button into scrolling or a new separator position. The
 * MoveMode constructor sets the cursor and takes the capture, and a release gives it back and ends
 * the mode with -1. The subclasses use value_ differently: MoveHorizontal keeps the last x in it,
 * MoveVertical the rows moved since the press, and MoveSepLine does not use it.
 * RightClickDeferMode holds MoveVertical back until the pointer has left the drag rectangle.
 */
#include "modes/move_modes.h"

#include <algorithm>
#include <cstdlib>

#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "gui/disp_window_host.h"
#include "modes/mode_host.h"

namespace {

int32_t topRowOf(DispWindow& view) {
    return view.model() != nullptr ? view.model()->topRow() : 0;
}

}  // namespace

MoveMode::MoveMode(IModeHost& host, DispWindow& view, ItemSelection* model, CursorKind cursor)
    : host_(host), view_(view), model_(model) {
    host_.setCursorKind(cursor);
    host_.captureMouse();
}

int64_t MoveMode::handleMessage(UINT message, const WinMsgContext& context) {
    switch (message) {
    case WM_KEYDOWN: return routeInput(message, context);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: return 1;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: host_.endCapture(); return -1;
    case WM_LBUTTONDBLCLK: return onLButtonDblClk(context);
    default: return 0;
    }
}

MoveHorizontal::MoveHorizontal(IModeHost& host, DispWindow& view, ItemSelection* model, int32_t x)
    : MoveMode(host, view, model, CursorKind::SizeWestEast) {
    value_ = x;
}

int64_t MoveHorizontal::onMouseMove(const WinMsgContext& context) {
    const int32_t charWidth = view_.metrics().charWidth;
    // Movements smaller than a character are dropped, not summed.
    const int32_t columns = charWidth > 0 ? (context.hit.x - value_) / charWidth : 0;
    value_ = context.hit.x;
    const int32_t first = view_.firstColumn();
    const int32_t wanted = std::clamp(first - columns, 0, std::max(view_.longestLine(), 0));
    // With no columns moved, wanted can still differ when the first column lay outside the range,
    // and it is then corrected.
    if (wanted == first && columns == 0)
        return 1;
    view_.setFirstColumn(wanted);
    host_.viewHost().invalidate(nullptr);
    host_.viewHost().setHScrollPos(wanted);
    host_.updateWindow();
    return 1;
}

MoveVertical::MoveVertical(IModeHost& host, DispWindow& view, ItemSelection* model, const WinMsgContext& press,
                           CursorKind cursor)
    : MoveMode(host, view, model, cursor), referenceY_(press.hit.rowY + press.hit.rowPitch / 2) {}

int64_t MoveVertical::onMouseMove(const WinMsgContext& context) {
    const int32_t pitch = view_.metrics().rowPitch;
    if (pitch <= 0)
        return 1;
    // Measured from the press and not from the last move, so small movements add up. With pitch 16
    // and reference 108, rowY 150 gives step 2 and rowY 160 gives step 3, a delta of 1.
    const int32_t step = (context.hit.rowY - referenceY_) / pitch;
    const int32_t delta = step - value_;
    value_ = step;
    if (delta != 0) {
        const int32_t top = topRowOf(view_);
        view_.scrollVertical(-delta, false);
        // At either end of the table the top row stays the same, and no repaint is forced.
        if (topRowOf(view_) != top)
            host_.updateWindow();
    }
    return 1;
}

RightClickDeferMode::RightClickDeferMode(IModeHost& host, DispWindow& view, ItemSelection* model,
                                         const WinMsgContext& press, Action action)
    : MoveVertical(host, view, model, press), press_(press), action_(std::move(action)) {
    // Until it moves it is a click, and shows the arrow.
    host_.setCursorKind(CursorKind::Arrow);
}

int64_t RightClickDeferMode::handleMessage(UINT message, const WinMsgContext& context) {
    switch (message) {
    case WM_KEYDOWN: return routeInput(message, context);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: return 1;
    case WM_LBUTTONDBLCLK: return onLButtonDblClk(context);
    case WM_RBUTTONUP:
        // The capture goes first, so a menu opened by the action does not start with the mouse
        // still captured.
        host_.endCapture();
        if (!moved_ && action_) {
            // The action may replace the modes: nothing of this one is used after it.
            const Action action = std::move(action_);
            action(press_);
        }
        return -1;
    case WM_LBUTTONUP: host_.endCapture(); return -1;
    default: return 0;
    }
}

int64_t RightClickDeferMode::onMouseMove(const WinMsgContext& context) {
    if (!moved_) {
        const bool insideX = std::abs(context.hit.x - press_.hit.x) < GetSystemMetrics(SM_CXDRAG);
        const bool insideY = std::abs(context.hit.rowY - press_.hit.rowY) < GetSystemMetrics(SM_CYDRAG);
        // Both distances must stay below the system's limits: with a limit of 4, 3 pixels are
        // still a click and 4 start the drag.
        if (insideX && insideY)
            return 1;
        // This is not reset, so moving back to the press point does not bring the action back.
        moved_ = true;
        host_.setCursorKind(CursorKind::SizeNorthSouth);
    }
    return MoveVertical::onMouseMove(context);
}

MoveSepLine::MoveSepLine(IModeHost& host, DispWindow& view, ItemSelection* model)
    : MoveMode(host, view, model, CursorKind::SizeWestEast) {}

int64_t MoveSepLine::onMouseMove(const WinMsgContext& context) {
    ViewMetrics& m = view_.metrics();
    // Leaves room for the line numbers on both sides: 5 digits of width 8 give low 41, and a
    // client width of 800 gives high 760.
    const int32_t low = m.lineNumberDigits * m.charWidth + 1;
    const int32_t high = m.clientWidth - low + 1;
    int32_t x = context.hit.x;
    if (x < low) {
        if (m.separatorX == low)
            return 1;
        x = low;
    } else if (x > high) {
        if (m.separatorX == high)
            return 1;
        x = high;
    }
    if (m.charWidth > 0)
        x = (x + 4) - (x + 4) % m.charWidth + 1;
    // Moves that snap to the same place cause no repaint.
    if (x == m.separatorX)
        return 1;
    const RECT aboveStatus{0, 0, m.clientWidth, m.clientHeight - m.barHeight};
    host_.viewHost().invalidate(&aboveStatus);
    m.separatorX = x;
    const RECT headers{0, 0, m.clientWidth, m.rowsTop};
    host_.viewHost().invalidate(&headers);
    host_.updateWindow();
    return 1;
}
