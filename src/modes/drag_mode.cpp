/*
 * Follows the pointer while marked lines are dragged to the other side and copies them there on
 * release. Each mouse move decides whether a drop is allowed and keeps the answer in cursor_ and
 * in the mark, which covers both sides while it is allowed. The release acts on the cursor_ of the
 * last move, so without a move before it nothing is copied. A release and a lost capture both end
 * in clearMark.
 */
#include "modes/drag_mode.h"

#include <algorithm>

#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "modes/mode_host.h"
#include "view/side_by_side_text.h"

namespace {

constexpr int32_t kBothSides = marked_side::Left | marked_side::Right;

// A hit on no side comes out as left, so callers test for sideNone themselves.
int32_t side_bit(int32_t hitSide) {
    return hitSide == ViewHit::sideRight ? marked_side::Right : marked_side::Left;
}

}  // namespace

DragMode::DragMode(IModeHost& host, DispWindow& view, ItemSelection* model, int32_t sides)
    : host_(host), view_(view), model_(model), sides_(sides) {}

int64_t DragMode::onMouseMove(const WinMsgContext& context) {
    if (model_ == nullptr)
        return 1;
    const int32_t pointed = side_bit(context.hit.side);
    const int32_t low = std::min(model_->markStart(), model_->markEnd());
    const int32_t high = std::max(model_->markStart(), model_->markEnd());
    // The mark may run upwards: from 12 to 8, low is 8 and high 12, so row 10 passes and row 13
    // fails. A negative row passes as long as there is a mark.
    const bool onMarkedRows = (context.hit.row >= 0 && context.hit.row >= low && context.hit.row <= high) ||
                              (context.hit.row < 0 && low >= 0);
    const bool allowed = context.hit.x >= 0 && context.hit.x < view_.metrics().clientWidth &&
                         !model_->item(0).isFolderLike() && !model_->item(1).isFolderLike() &&
                         context.hit.side != ViewHit::sideNone && pointed != sides_ && context.hit.visibleRow >= 0 &&
                         context.hit.visibleRow < view_.visibleRows() && onMarkedRows &&
                         (model_->editableSides() & pointed) != 0;
    const CursorKind wanted = allowed ? CursorKind::Drag : CursorKind::NoDrop;
    if (wanted != cursor_) {
        cursor_ = wanted;
        host_.setCursorKind(wanted);
    }
    // The mark remembers the last answer, so the window is repainted only when the answer changes.
    const bool otherMarked = (model_->markedSides() & (sides_ ^ kBothSides)) != 0;
    if (allowed != otherMarked) {
        model_->setMark(model_->markStart(), model_->markEnd(), allowed ? kBothSides : sides_);
        InvalidateRect(host_.hwnd(), nullptr, FALSE);
        host_.updateWindow();
    }
    return 1;
}

int64_t DragMode::handleMessage(UINT message, const WinMsgContext& context) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: return routeInput(message, context);
    case WM_LBUTTONUP: break;
    default: return 0;
    }
    const int32_t target = side_bit(context.hit.side);
    if (model_ != nullptr && cursor_ == CursorKind::Drag && context.hit.side != ViewHit::sideNone && target != sides_) {
        const int32_t first = model_->firstMarkedRow();
        if (first >= 0) {
            // Both ends count: rows 5 to 7 replace 7 - 5 + 1 = 3 rows.
            const int32_t last = std::max(model_->markStart(), model_->markEnd());
            // Every source line of the range, hidden rows included and
            // nothing for rows without one: the target then equals the source.
            std::string text = source_side_lines(*model_, sides_ == marked_side::Right ? 1 : 0, first, last);
            model_->setMark(model_->markStart(), model_->markEnd(), target);
            if (model_->replaceLines(target == marked_side::Right, first, last - first + 1, text))
                view_.tableChanged();
            view_.updateRowCount();
        }
    }
    // A refused drop also clears the mark and gives up the capture.
    clearMark();
    host_.endCapture();
    return -1;
}

void DragMode::clearMark() {
    if (model_ == nullptr)
        return;
    model_->setMark(-1, -1, 0);
    InvalidateRect(host_.hwnd(), nullptr, FALSE);
    host_.updateWindow();
    if (!model_->comparing())
        view_.refreshStatus();
}

void DragMode::onCaptureLost() {
    clearMark();
}
