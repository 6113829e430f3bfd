/*
 * Extends a mark of table rows by mouse or by keyboard. keyboard_ tells the two apart: it is 0 for
 * the mouse and otherwise holds the side bits being marked. The mark's start stays where marking
 * began and only its end moves, so it can run upwards until putMarkInOrder swaps the ends. Mouse
 * moves find their row through viewRange and rowUnderMouse, while keys step from caretViewRow_, a
 * view position that the row cache turns into a table row.
 */
#include "modes/mark_mode.h"

#include <algorithm>
#include <climits>

#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "gui/disp_window_host.h"
#include "gui/view_hit.h"
#include "modes/mode_host.h"

namespace {

constexpr int32_t kBothSides = marked_side::Left | marked_side::Right;

int32_t side_bit(int32_t hitSide) {
    return hitSide == ViewHit::sideRight ? marked_side::Right : marked_side::Left;
}

}  // namespace

MarkMode::MarkMode(IModeHost& host, DispWindow& view, ItemSelection* model, int32_t sides)
    : host_(host), view_(view), model_(model), sides_(sides) {}

MarkMode::MarkMode(IModeHost& host, DispWindow& view, ItemSelection* model, int32_t caretViewRow,
                   const WinMsgContext& key)
    : host_(host), view_(view), model_(model), sides_(kBothSides), caretViewRow_(caretViewRow) {
    // Even without a model keyboard_ must not be 0, or the mode would count as mouse marking and
    // not end when Shift comes up.
    if (model_ == nullptr) {
        keyboard_ = kBothSides;
        return;
    }
    // The sides come from the view if it is bound to one, else from the existing mark, else both
    // are taken.
    keyboard_ = model_->viewSide();
    if (keyboard_ == 0)
        keyboard_ = model_->markedSides();
    if (keyboard_ == 0)
        keyboard_ = kBothSides;
    int32_t row = -1;
    if (caretViewRow >= 0 && caretViewRow <= view_.visibleRows())
        row = view_.rowCache().tableRow(caretViewRow);
    // Start and end both begin on the caret's row. This has to come before onKeyDown, which keeps
    // this start and moves only the end.
    model_->setMark(row, row, keyboard_);
    model_->setCaretRow(row);
    onKeyDown(key);
    repaint();
}

bool MarkMode::hidden() const {
    return !view_.scrollOptions().showsMatchingAreas();
}

void MarkMode::repaint() {
    InvalidateRect(host_.hwnd(), nullptr, FALSE);
    host_.updateWindow();
}

void MarkMode::putMarkInOrder() {
    if (model_ != nullptr && model_->markEnd() < model_->markStart())
        model_->setMark(model_->markEnd(), model_->markStart(), model_->markedSides());
}

void MarkMode::finish() {
    putMarkInOrder();
    // Only mouse marking holds the capture, so keyboard marking has none to give back.
    if (keyboard_ == 0)
        host_.endCapture();
}

int64_t MarkMode::handleMessage(UINT message, const WinMsgContext& context) {
    switch (message) {
    case WM_KEYDOWN:
        // Shift was released where this window could not see it: the
        // marking is over, and the key is the view's.
        if (keyboard_ != 0 && !context.shift && context.wParam != VK_SHIFT) {
            finish();
            return kModeDoneMessagePasses;
        }
        return routeInput(message, context);
    case WM_KEYUP:
        if (context.wParam == VK_SHIFT && keyboard_ != 0) {
            finish();
            return -1;
        }
        return 1;
    case WM_LBUTTONUP:
        // A left release ends only mouse marking; during keyboard marking it is swallowed.
        if (keyboard_ == 0) {
            finish();
            return -1;
        }
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: return routeInput(message, context);
    default: return 0;
    }
}

// Scans the shown entries for the mark's two ends. With entries for rows 4, 5, 7 and 9 and
// visibleRows 3, a mark of 5 to 7 gives {1, 2}, and one of 2 to 7 gives {0, 2} because row 2 is
// not found. If a row has several entries, the range runs from the first entry of the low row to
// the last entry of the high one.
std::pair<int32_t, int32_t> MarkMode::viewRange(int32_t visibleRows) const {
    const int32_t low = std::min(model_->markStart(), model_->markEnd());
    const int32_t high = std::max(model_->markStart(), model_->markEnd());
    int32_t first = -1;
    int32_t last = -1;
    const int32_t entries = view_.rowCache().entryCount();
    for (int32_t i = 0; i <= visibleRows && i < entries; ++i) {
        const int32_t row = view_.rowCache().tableRow(i);
        if (row == low && first < 0)
            first = i;
        if (row == high)
            last = i;
    }
    return {first < 0 ? 0 : first, last < 0 ? visibleRows : last};
}

int32_t MarkMode::rowUnderMouse(bool hide, int32_t visibleRows, int32_t last, const WinMsgContext& context) {
    const RowCache& cache = view_.rowCache();
    const int32_t under = cache.tableRow(std::min(context.hit.visibleRow, visibleRows));
    if (context.hit.visibleRow >= 0 && under >= 0)
        return under;
    int32_t row = cache.tableRow(last);
    if (row < 0)
        return -1;
    // Below the last row of the table: its last shown row.
    while (true) {
        // Steps one row at a time; a negative result or the same row again means the end of the
        // table.
        const int32_t next = model_->nextDifference(row, 1, hide);
        if (next < 0 || next == row)
            return row;
        row = next;
    }
}

int64_t MarkMode::onMouseMove(const WinMsgContext& context) {
    if (keyboard_ != 0 || model_ == nullptr)
        return 1;
    const int32_t pointed = side_bit(context.hit.side);
    const int32_t other = pointed ^ kBothSides;
    // The sides can need a change while the row stays the same. Back on the starting side the
    // other one must be unmarked, and on the other side both must be marked.
    const bool changedSides =
        pointed == sides_ ? (model_->markedSides() & other) != 0 : (model_->markedSides() & pointed) == 0;
    const bool hide = hidden();
    const int32_t visible = view_.visibleRows();
    const std::pair<int32_t, int32_t> range = viewRange(visible);
    const int32_t newSides = pointed == sides_ ? pointed : kBothSides;
    // Takes in one more row beyond the edge of the view and scrolls by one. A negative row means
    // the table ends there, and nothing changes.
    const auto extendAndScroll = [&](int32_t row, int32_t delta) {
        if (row < 0)
            return;
        model_->setMark(model_->markStart(), row, newSides);
        model_->setCaretRow(row);
        view_.scrollVertical(delta, true);
        host_.updateWindow();
    };
    if (context.hit.zone == ViewHit::zoneStatus) {
        const int32_t bottom = view_.rowCache().tableRow(visible);
        if (bottom < 0)
            return 1;
        extendAndScroll(model_->nextDifference(bottom, 1, hide), 1);
        return 1;
    }
    // Zones before the rows lie above them, so the mark grows upwards from the top shown row.
    if (context.hit.zone < ViewHit::zoneRows) {
        const int32_t top = view_.rowCache().tableRow(0);
        if (top < 0)
            return 1;
        extendAndScroll(model_->previousDifference(top, 1, hide), -1);
        return 1;
    }
    const int32_t row = rowUnderMouse(hide, visible, range.second, context);
    // With nothing to change the move is left to the next mode; the other paths return 1.
    if (row < 0 || (row == model_->markEnd() && !changedSides))
        return 0;
    model_->setMark(model_->markStart(), row, newSides);
    model_->setCaretRow(row);
    if (!model_->comparing())
        view_.refreshStatus();
    repaint();
    return 1;
}

// Moves the mark's end and the caret together, one step at a time, and stops early at either end
// of the table. The count returned is the steps really made, so the caller can scroll by the same
// amount: with a limit of 20 and only 6 rows left it returns 6.
int32_t MarkMode::walk(int32_t& row, bool down, int32_t limit, bool hide) {
    int32_t moved = 0;
    while (moved < limit) {
        int32_t next = 0;
        if (down) {
            next = model_->nextDifference(row, 1, hide);
            if (next < 0 || next == row)
                break;
        } else {
            if (row < 1)
                break;
            next = model_->previousDifference(row, 1, hide);
            if (next < 0)
                break;
        }
        row = next;
        model_->setMark(model_->markStart(), row, model_->markedSides());
        model_->setCaretRow(row);
        ++moved;
    }
    return moved;
}

// Each key first adds its own side and then drops the other. From right only, Left gives both and
// a second Left gives left only; a third changes nothing.
void MarkMode::switchSides(WPARAM key) {
    int32_t sides = keyboard_;
    if (key == VK_LEFT) {
        if ((sides & marked_side::Left) == 0)
            sides |= marked_side::Left;
        else if ((sides & marked_side::Right) != 0)
            sides &= ~marked_side::Right;
    } else {
        if (sides == kBothSides)
            sides &= ~marked_side::Left;
        else if ((sides & marked_side::Right) == 0)
            sides |= marked_side::Right;
    }
    if (sides == keyboard_)
        return;
    keyboard_ = sides;
    model_->setMark(model_->markStart(), model_->markEnd(), sides);
    repaint();
}

int64_t MarkMode::onKeyDown(const WinMsgContext& context) {
    if (keyboard_ == 0 || model_ == nullptr)
        return 0;
    int32_t p = caretViewRow_;
    // p is the caret's position in the view and b its row in the table; they differ once the view
    // is scrolled or rows are hidden.
    int32_t b = p >= 0 ? view_.rowCache().tableRow(p) : -1;
    if (b < 0)
        return 1;
    const bool hide = hidden();
    const int32_t page = view_.metrics().rowsPerPage;
    const int32_t visible = view_.visibleRows();
    switch (context.wParam) {
    case VK_LEFT:
    case VK_RIGHT:
        // A view bound to one side keeps the side the constructor took from it.
        if (model_->viewSide() == 0)
            switchSides(context.wParam);
        break;
    case VK_PRIOR:
    case VK_HOME: {
        // The view scrolls by as many rows as the mark's end moved, so p is left alone here. Home
        // and End use the same walk with a limit no table reaches.
        const int32_t moved = walk(b, false, context.wParam == VK_HOME ? INT_MAX : page, hide);
        if (moved > 0)
            view_.scrollVertical(-moved, false);
        repaint();
        break;
    }
    case VK_NEXT:
    case VK_END: {
        const int32_t moved = walk(b, true, context.wParam == VK_END ? INT_MAX : page, hide);
        if (moved > 0)
            view_.scrollVertical(moved, false);
        repaint();
        break;
    }
    case VK_UP: {
        const int32_t d = model_->previousDifference(b, 1, hide);
        if (d < 0)
            break;
        model_->setMark(model_->markStart(), d, model_->markedSides());
        model_->setCaretRow(d);
        // On the top view row the view scrolls and p stays; elsewhere p moves and the view stays.
        if (p < 1)
            view_.scrollVertical(-1, false);
        else
            --p;
        repaint();
        break;
    }
    case VK_DOWN: {
        const int32_t d = model_->nextDifference(b, 1, hide);
        if (d < 0 || d == b)
            break;
        model_->setMark(model_->markStart(), d, model_->markedSides());
        model_->setCaretRow(d);
        // With 20 visible rows, p goes from 18 to 19, and from 19 on the view scrolls instead.
        if (p < visible - 1)
            ++p;
        else
            view_.scrollVertical(1, false);
        repaint();
        break;
    }
    default: break;
    }
    // Where the caret is now drawn; the view may have scrolled less than asked.
    const int32_t drawn = view_.caretViewRow();
    // If the caret is not drawn, p is kept within the visible rows. The inner max keeps the upper
    // bound from falling below 0 when no row is visible, as std::clamp needs ordered bounds.
    caretViewRow_ = drawn >= 0 ? drawn : std::clamp(p, 0, std::max(visible - 1, 0));
    if (!model_->comparing())
        view_.refreshStatus();
    return 1;
}
