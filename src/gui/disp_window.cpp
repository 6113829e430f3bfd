/*
 * Moves the comparison view and keeps the scroll bars and the drawn pixels in step with it. A
 * scroll sets the model's top row first, then shifts and refreshes the cached rows, and only then
 * moves the pixels or repaints. The values last given to the bars are remembered, so a layout pass
 * sets a bar only when they differ. The hashing tick drops old progress entries and repaints while
 * hashing concerns the rows on screen.
 */
#include "gui/disp_window.h"

#include <algorithm>
#include <cstdlib>

#include "bgd/bgd_queue.h"
#include "compare/item_selection.h"
#include "gui/disp_window_host.h"
#include "gui/text_font.h"
#include "gui/view_layout.h"
#include "gui/win_device_context.h"
#include "item/item.h"
#include "view/last_page.h"
#include "view/scroll_context.h"
#include "view/vertical_scroll_plan.h"

namespace {

// Hash bands not drawn for this long are dropped by the tick.
constexpr uint32_t hash_entry_expiry_ms = 1200;

}  // namespace

DispWindow::DispWindow(HWND window, ViewSettings options, IDispWindowHost& host, const IScrollOptions& scrollOptions)
    : DiffWindow(options, window), window_(window), host_(host), scrollOptions_(scrollOptions) {
    WinDeviceContext dc(window, WinDeviceContext::clientDc);
    setFonts(create_text_font(options.font), create_header_font(dc.hdc()));
    measure(dc);
}

void DispWindow::relayout() {
    DiffWindow::relayout();
    // Runs before the pair below is built, so the bar gets the top row after it was corrected.
    fillLastPage();
    const std::pair<int32_t, int32_t> vertical{lastTopRow_, model_ != nullptr ? model_->topRow() : 0};
    if (verticalShown_ != vertical) {
        // Stored before the host is called: a layout started from inside setVScroll() then finds
        // equal values and does not set the bar again.
        verticalShown_ = vertical;
        host_.setVScroll(vertical.first, vertical.second);
    }
    const std::pair<int32_t, int32_t> horizontal{longestLine_, firstColumn_};
    if (horizontalShown_ != horizontal) {
        horizontalShown_ = horizontal;
        host_.setHScroll(horizontal.first, horizontal.second);
    }
}

void DispWindow::fillLastPage() {
    // Nothing of the table is read while a worker builds it.
    if (model_ == nullptr || model_->comparing())
        return;
    model_->setTopRow(page_filling_top(*model_, rows_that_fit(metrics_), !scrollOptions_.showsMatchingAreas()));
}

void DispWindow::scrollContent(int dx, int dy, const RECT& rect) {
    host_.scroll(dx, dy, &rect);
}

void DispWindow::beep() {
    host_.beep();
}

void DispWindow::invalidate(const RECT* rect) {
    host_.invalidate(rect);
}

ScrollContext DispWindow::scrollContext() {
    // Dereferences the model, so callers must have checked it for null, as scrollVertical() does.
    return ScrollContext{*model_,      metrics_,    rowCache_,    scrollOptions_, rowCount_,
                         visibleRows_, lastTopRow_, longestLine_, firstColumn_};
}

void DispWindow::scrollVertical(int32_t delta, bool force) {
    if (model_ == nullptr)
        return;
    const VerticalScrollPlan plan = VerticalScrollPlan::compute(scrollContext(), delta, force);
    if (plan.kind == VerticalScrollPlan::Nothing)
        return;
    const int32_t target = model_->topRow() + plan.rows;
    model_->setTopRow(target);
    rowCache_.shift(plan.shift);
    const bool widthsChanged = refreshRows();
    // A picture stays where it is while its rows move: moving the drawn
    // content would shift it.
    const bool picture = model_->item(0).imageData() != nullptr || model_->item(1).imageData() != nullptr;
    if (!widthsChanged && !picture && plan.kind != VerticalScrollPlan::RepaintAll) {
        // The pixels move against the rows: positive plan pixels push the drawn content up. Only
        // the plan's repaint rectangle is then drawn anew.
        scrollContent(0, -plan.pixels, plan.scrollRect);
        invalidate(&plan.repaintRect);
    } else {
        invalidate(nullptr);
    }
    host_.setVScrollPos(target);
    // Without this the next relayout() would compare with an old position. Say 0 was remembered,
    // the view scrolled to 5 and a layout took it back to 0: the bar would stay at 5.
    if (verticalShown_)
        verticalShown_->second = target;
}

bool DispWindow::gotoLine(int32_t line) {
    if (model_ == nullptr || model_->table().rowCount() == 0 || line < 1) {
        beep();
        return false;
    }
    const std::vector<DiffRow>& rows = model_->table().rows;
    int32_t found = -1;
    int32_t nearest = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int32_t left = rows[i].left;
        if (left == line - 1) {
            found = static_cast<int32_t>(i);
            break;
        }
        if (left >= 0 && left <= line - 2)
            nearest = static_cast<int32_t>(i);
    }
    const int32_t row = found >= 0 ? found : std::max(nearest, 0);
    // A row already on the page gets the caret without scrolling.
    for (int32_t p = 0; p < metrics_.rowsPerPage && p < static_cast<int32_t>(rowCache_.entries.size()); ++p) {
        if (rowCache_.tableRow(p) == row) {
            selectViewRow(p, marked_side::Left);
            return true;
        }
    }
    // scrollVertical() counts shown rows, so the distance must leave out hidden matching rows when
    // those are switched off.
    scrollVertical(model_->table().shownDistance(model_->topRow(), row, !scrollOptions_.showsMatchingAreas()), false);
    selectViewRow(0, marked_side::Left);
    return true;
}

void DispWindow::applyTextFont() {
    WinDeviceContext dc(window_, WinDeviceContext::clientDc);
    textFont_ = create_text_font(options_.font);
    measureTextFont(dc);
    layout_view(metrics_);
    relayout();
    invalidate(nullptr);
}

void DispWindow::onHashTimer(bool resultsChanged) {
    refreshStatus();
    const uint32_t now = ticks_ ? ticks_() : GetTickCount();
    // An entry exactly 1200 ms old stays; at 1201 ms it goes.
    std::erase_if(hashProgress_,
                  [now](const auto& entry) { return now - entry.second.lastUpdate > hash_entry_expiry_ms; });
    if (resultsChanged) {
        // The decided rows make the model's caches stale, so they are dropped before the table
        // change is handled.
        if (model_ != nullptr)
            model_->invalidateCaches();
        tableChanged();
        invalidateTextArea();
        return;
    }
    bool queuedOnScreen = false;
    // The bound is inclusive: the row just past visibleRows_ is looked at too, if it is cached.
    for (int32_t i = 0; i <= visibleRows_ && i < static_cast<int32_t>(rowCache_.entries.size()); ++i) {
        if (rowCache_.tableRow(i) < 0)
            break;
        const CachedRow& entry = rowCache_.entries[static_cast<size_t>(i)];
        if (((entry.left.flags | entry.right.flags) & RowFlags::HashQueued) != 0) {
            queuedOnScreen = true;
            break;
        }
    }
    if (!hashProgress_.empty() || queuedOnScreen)
        invalidateTextArea();
}
