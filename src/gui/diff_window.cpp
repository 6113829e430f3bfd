/*
 * Keeps what a side-by-side comparison view shows (fonts, layout metrics, a cache of the visible
 * rows, status text, mark and caret) and paints it onto a given target. A selection enters through
 * setModel(), resetForModel() re-reads its table, and relayout() fits the row window to the
 * metrics; paint() then refreshes the row cache before it draws the bars, images and rows. Folder
 * rows with pending contents are hashed through the view's own queue, whose counters, together
 * with the cache's, feed the status. After a table change tableChanged() must run, because the
 * edited sides and difference blocks are kept between calls.
 */
#include "gui/diff_window.h"

#include <algorithm>
#include <limits>

#include "bgd/bgd_queue.h"
#include "bgd/content_task_factory.h"
#include "bgd/hash_cache.h"
#include "bgd/hash_cache_pass.h"
#include "bgd/selection_pass_rows.h"
#include "compare/item_selection.h"
#include "gui/bgd_progress_message.h"
#include "gui/comparison_painter.h"
#include "gui/device_context.h"
#include "gui/gdi_handles.h"
#include "gui/image_painter.h"
#include "gui/rows_painter.h"
#include "gui/scoped_font.h"
#include "item/base_item.h"
#include "item/column_set.h"
#include "item/item.h"
#include "settings/color_scheme.h"
#include "util/str.h"
#include "view/column_merge.h"

namespace {

int32_t side_line_count(Item& side, Item& other) {
    // A folder beside a file: the folder's entries are not lines.
    if (side.isFolder() && !other.isFolder())
        return 0;
    return side.rowCount();
}

// A counter read against its baseline; a counter below it belongs to another
// cache and counts from zero.
uint64_t counted_since(uint64_t counter, uint64_t baseline) {
    // With baseline 100, a counter of 130 gives 30. A counter of 5 gives 5, where the plain
    // unsigned subtraction would wrap to a huge number.
    return counter < baseline ? counter : counter - baseline;
}

// A row verified on the UI thread is hashed by one task, never split: the
// thread waits for both files anyway.
constexpr uint64_t never_split_bytes = std::numeric_limits<uint64_t>::max();

}  // namespace

DiffWindow::DiffWindow(ViewSettings options, HWND owner)
    : options_(options),
      owner_(owner),
      queue_(std::make_unique<BgdQueue>(owner != nullptr ? postBgdProgressTo(owner) : BgdQueue::WakeOwner{})) {
    // Starts with the column bar on; resetForModel() compares this with the kind of view and lays
    // out again when it differs.
    metrics_.hasColumnBar = 1;
}

// Stops the queue while the other members still exist; the tasks may be working for the pair
// shown.
DiffWindow::~DiffWindow() {
    queue_->cancelAll(BgdQueue::StopAction::Cancel);
}

const ColorScheme& DiffWindow::colors() const {
    return options_.palette;
}

void DiffWindow::setFonts(std::shared_ptr<ScopedFont> text, std::shared_ptr<ScopedFont> header) {
    textFont_ = std::move(text);
    headerFont_ = std::move(header);
}

// Only stores the measurements. The caller has to run layout_view() and relayout() before the
// positions and the number of visible rows follow them.
void DiffWindow::measureTextFont(DeviceContext& target) {
    SelectedObject font(target.hdc(), textFont_ ? textFont_->get() : nullptr);
    TEXTMETRICA tm{};
    GetTextMetricsA(target.hdc(), &tm);
    metrics_.charWidth = tm.tmAveCharWidth;
    // One pixel is added between rows: a height of 16 without external leading gives a pitch of
    // 17.
    metrics_.rowPitch = tm.tmHeight + tm.tmExternalLeading + 1;
    metrics_.textHeight = tm.tmHeight;
    // The number boxes are as wide as the digits of the font they are drawn in.
    SelectedObject numbers(target.hdc(), lineNumberFont_ ? lineNumberFont_->get() : nullptr);
    // Both fonts are selected one over the other, so without a line number font the digit is
    // measured in the text font.
    metrics_.digitWidth = target.textWidth("8");
}

// Fonts come first, since the layout is built from their heights. resetForModel() may switch the
// column bar, so the final layout_view() comes after it and after the device size is set;
// relayout() is last because it counts rows from the finished metrics.
void DiffWindow::measure(DeviceContext& target) {
    measureTextFont(target);
    {
        SelectedObject font(target.hdc(), headerFont_ ? headerFont_->get() : nullptr);
        TEXTMETRICA tm{};
        GetTextMetricsA(target.hdc(), &tm);
        metrics_.headerLineHeight = tm.tmExternalLeading + tm.tmHeight;
    }
    layout_view(metrics_);
    resetForModel();
    // VERTRES and HORZRES give the whole screen for a screen context and the printable area for a
    // printer, not the size of a window.
    metrics_.clientHeight = GetDeviceCaps(target.hdc(), VERTRES);
    metrics_.clientWidth = GetDeviceCaps(target.hdc(), HORZRES);
    metrics_.separatorX = metrics_.clientWidth / 2;
    layout_view(metrics_);
    relayout();
    target.setPaintRect(RECT{0, 0, metrics_.clientWidth, metrics_.clientHeight});
}

void DiffWindow::resize(int32_t width, int32_t height) {
    metrics_.clientWidth = width;
    metrics_.clientHeight = height;
    metrics_.separatorX = width / 2;
    layout_view(metrics_);
    // Needs the metrics layout_view() has just computed, so the two calls cannot be swapped.
    relayout();
}

// One folder-like side is enough. The result is false without a model, which lets callers use
// model_ once it is true.
bool DiffWindow::folderView() const {
    return model_ != nullptr && (model_->item(0).isFolderLike() || model_->item(1).isFolderLike());
}

void DiffWindow::recountDigits() {
    if (model_ == nullptr) {
        metrics_.lineNumberDigits = 0;
        return;
    }
    const int32_t left = side_line_count(model_->item(0), model_->item(1));
    const int32_t right = side_line_count(model_->item(1), model_->item(0));
    // The longer side decides for both: with 90 and 1200 lines the digits are counted for 1200, so
    // the two number columns get the same width.
    metrics_.lineNumberDigits =
        line_number_digits(std::max(left, right), (options_.compare.flags & compare_flags::LineNumbers) != 0);
}

// Leaves the visible rows and the row cache alone; the caller follows up with relayout(), as
// measure() does.
void DiffWindow::resetForModel() {
    firstColumn_ = 0;
    tableChanged();
    if (model_ == nullptr) {
        rowCount_ = -1;
        longestLine_ = 0;
        return;
    }
    const DiffTable& table = model_->table();
    // -1 stands for no rows. It also makes visibleRows_ -1 in relayout(), so loops running up to
    // and including visibleRows_ do not run at all.
    rowCount_ = table.rowCount() > 0 ? table.rowCount() : -1;
    longestLine_ = table.width;
    recountDigits();
    const bool columnBar = folderView();
    if (columnBar != metrics_.hasColumnBar) {
        metrics_.hasColumnBar = columnBar ? 1 : 0;
        layout_view(metrics_);
    }
}

// Run after any change of the row count or the metrics: it limits the scroll position, recounts
// the visible rows and resets the row cache, which the next refreshRows() fills again.
void DiffWindow::relayout() {
    // The last row may be scrolled up to the top of the window: 100 rows allow top rows 0 to 99.
    lastTopRow_ = std::max(rowCount_ - 1, 0);
    if (model_ != nullptr)
        model_->setTopRow(std::min(model_->topRow(), lastTopRow_));
    // A window shorter than its bars has room for no row, never for fewer.
    const int32_t fit = rows_that_fit(metrics_);
    visibleRows_ = std::min(rowCount_, fit);
    rowCache_.visibleRows = visibleRows_;
    // Asks for one row more than fits completely; the lookups by view position also check that
    // extra one (i <= visibleRows_).
    rowCache_.reset(fit + 1);
}

// The hashing of the old pair is stopped before the pointer changes. The selection is not owned,
// and its rows are not read here: resetForModel() and relayout() have to follow.
void DiffWindow::setModel(ItemSelection* model) {
    resetHashing();
    model_ = model;
    editedSidesValid_ = false;
}

// Describes the view to the row cache in a RowFillOptions, with callbacks for the column widths,
// and lets it read the table. While a comparison runs the items belong to the worker, so nothing
// is touched and the result is false.
bool DiffWindow::refreshRows() {
    if (model_ == nullptr || model_->comparing())
        return false;
    rowCache_.viewSide = model_->viewSide();
    Item& left = model_->item(0);
    Item& right = model_->item(1);
    RowFillOptions fill;
    fill.topRow = model_->topRow();
    fill.rowCount = std::max(rowCount_, 0);
    fill.showMatching = (options_.compare.flags & compare_flags::ShowMatching) != 0;
    fill.folderView = left.isFolderLike() || right.isFolderLike();
    fill.imageView = left.imageData() != nullptr || right.imageData() != nullptr;
    fill.hashable = SelectionPassRows(*model_).eligible();
    // Columns are fitted to the rows shown only in a folder view with the option set; this also
    // decides whether they may shrink.
    fill.autoAdjust = fill.folderView && (options_.compare.dirFlags & dir_flags::AutoColumns) != 0;
    if (fill.folderView) {
        ColumnSet* leftColumns = left.baseItem() != nullptr ? left.baseItem()->columns() : nullptr;
        ColumnSet* rightColumns = right.baseItem() != nullptr ? right.baseItem()->columns() : nullptr;
        if (fill.autoAdjust) {
            fill.resetFittedWidths = [leftColumns, rightColumns] {
                for (ColumnSet* columns : {leftColumns, rightColumns})
                    if (columns != nullptr)
                        column_merge::lower_fitted_widths(*columns);
            };
        }
        // Works in three steps: when shrinking, both sides first share their fitted widths, then
        // each side fits its own columns, then the widths are merged. Sharing and merging need the
        // columns of both sides.
        fill.fitColumns = [&left, &right, leftColumns, rightColumns, shrink = fill.autoAdjust] {
            const bool paired = leftColumns != nullptr && rightColumns != nullptr;
            if (shrink && paired)
                column_merge::share_fitted_widths(*leftColumns, *rightColumns);
            // Both results are taken before they are combined; calling the functions inside the ||
            // would skip the right side whenever the left one changed.
            const bool a = left.fitColumnWidths(shrink);
            const bool b = right.fitColumnWidths(shrink);
            const bool merged = paired && column_merge::merge_widths(*leftColumns, *rightColumns);
            return a || b || merged;
        };
        fill.widenColumns = [&left, &right](int32_t side, int32_t line) {
            if (BaseItem* base = (side == 0 ? left : right).baseItem())
                base->updateColumnWidths(line);
        };
    }
    std::vector<int32_t> queued;
    const bool changed = rowCache_.fill(*model_, model_->table(), fill, &queued);
    if (!queued.empty()) {
        // The topmost visible row is hashed first.
        BgdQueue::Lock held = queue_->lock();
        // Each promoted row goes ahead of the ones before it, so the walk runs backwards: rows 10,
        // 11 and 12 are promoted as 12, 11, 10 and row 10 ends up in front. One lock covers the
        // whole loop.
        for (auto it = queued.rbegin(); it != queued.rend(); ++it)
            queue_->promote(held, model_->table().rowKey(*it));
    }
    return changed;
}

// The rows are refreshed before the header and column bar are drawn, because the refresh can
// change column widths. Images come before the rows, and the text font is selected just for the
// rows.
void DiffWindow::paint(DeviceContext& target) {
    PaintContext context(target, metrics_, model_, rowCache_, headerFont_, firstColumn_, options_.compare, colors(),
                         queue_.get(), &hashProgress_, search_, ticks_);
    context.lineNumberFont = lineNumberFont_;
    // Nothing of the items is read while a worker loads them.
    const bool comparing = context.comparing;
    // Finding the edited sides walks the table, so it waits until no comparison is running.
    if (!comparing && model_ != nullptr)
        context.editedSides = editedSides();
    paint_status_bar(context, statusSegments_);
    refreshRows();
    paint_header(context);
    paint_column_bar(context);
    // Nothing to list: the text area is filled with the background colour, unless the window is
    // too low to have one.
    if (comparing || rowCount_ <= 0 || model_ == nullptr) {
        if (metrics_.textBottom > metrics_.textTop)
            target.fillRect(RECT{0, metrics_.textTop, metrics_.clientWidth, metrics_.textBottom},
                            colors().normal.background);
        return;
    }
    paintImages(context);
    SelectedObject font(target.hdc(), textFont_ ? textFont_->get() : nullptr);
    paint_rows(context, visibleRows_);
}

// Called from paint() once a model is known to exist. View side 0 shows both panes, 1 the left
// item alone and 2 the right one alone; a single side gets the full width.
void DiffWindow::paintImages(PaintContext& context) {
    ImageData* left = model_->item(0).imageData();
    ImageData* right = model_->item(1).imageData();
    context.leftImage = left != nullptr;
    context.rightImage = right != nullptr;
    const int32_t viewSide = model_->viewSide();
    const bool split = viewSide == 0;
    const RECT& paint = context.target.paintRect();
    const ViewMetrics& m = metrics_;
    // In the split view a pane outside the paint rectangle is skipped, which saves drawing a
    // picture that would not be seen.
    if (left != nullptr && (viewSide == 1 || (split && paint.left < left_pane_right(m))))
        paint_image(context, *left, RECT{1, m.textTop, split ? left_pane_right(m) : m.clientWidth, m.textBottom});
    if (right != nullptr && (viewSide == 2 || (split && paint.right >= right_pane_left(m))))
        paint_image(context, *right, RECT{split ? right_pane_left(m) : 1, m.textTop, m.clientWidth, m.textBottom});
}

void DiffWindow::updateRowCount() {
    // Comes before refreshStatus(), which would otherwise build the file summary from the old
    // difference blocks.
    tableChanged();
    if (model_ == nullptr)
        return;
    refreshStatus();
    const int32_t rows = model_->table().rowCount();
    if (rows != rowCount_) {
        // An empty table is stored as 0 here rather than -1; paint() treats both as no rows.
        rowCount_ = rows;
        longestLine_ = model_->table().width;
        recountDigits();
    }
    // The rows shown change with their count and without it (matching areas
    // hidden, a row made equal): laid out again either way.
    relayout();
}

// Scans the rows once and keeps the answer until tableChanged() or setModel() drops it, so that
// repeated painting does not walk the whole table.
int32_t DiffWindow::editedSides() {
    if (editedSidesValid_ || model_ == nullptr)
        return editedSides_;
    int32_t sides = 0;
    for (const DiffRow& row : model_->table().rows) {
        const uint32_t flags = row.loadFlags();
        if ((flags & RowFlags::LeftEdited) != 0)
            sides |= marked_side::Left;
        if ((flags & RowFlags::RightEdited) != 0)
            sides |= marked_side::Right;
        // Both sides are found; further rows cannot add anything.
        if (sides == (marked_side::Left | marked_side::Right))
            break;
    }
    editedSides_ = sides;
    editedSidesValid_ = true;
    return sides;
}

// Turns a client x into a character column of one side and walks the shown columns up to it. With
// a gutter of 40 and characters 8 wide, x = 100 is character (100 - 40) / 8 = 7, plus the first
// column scrolled to. The height of the point is not tested; that is up to the caller.
std::optional<ColumnHit> DiffWindow::hitTest(int32_t x) {
    if (model_ == nullptr)
        return std::nullopt;
    const int32_t viewSide = model_->viewSide();
    bool right = viewSide == 2;
    if (viewSide == 0 && x >= right_pane_left(metrics_)) {
        right = true;
        // From here on x counts from the left edge of the right pane. A right side shown alone
        // starts at 0 and needs no shift.
        x -= right_pane_left(metrics_);
    }
    const int32_t g = gutter_width(metrics_);
    // Zero until a font has been measured; the division below must not run then.
    if (metrics_.charWidth <= 0)
        return std::nullopt;
    int32_t column = x < g ? -1 : (x - g) / metrics_.charWidth;
    if (column < 0)
        return std::nullopt;
    column += firstColumn_;
    const bool sortsRight = (options_.compare.dirFlags & dir_flags::SortByRight) != 0;
    // Just the side that carries the sort order gets the sort mode; the other one gets -1.
    const int32_t sortKey = right == sortsRight ? options_.compare.sortMode : -1;
    ColumnSet* columns = model_->item(right ? 1 : 0).headerColumns(sortKey);
    if (columns == nullptr)
        return std::nullopt;
    ColumnHit hit;
    hit.right = right;
    int32_t first = 0;
    const ColumnDef* previous = nullptr;
    int32_t previousIndex = -1;
    int32_t previousFirst = 0;
    const std::vector<ColumnDef>& list = columns->columns();
    for (size_t i = 0; i < list.size(); ++i) {
        const ColumnDef& def = list[i];
        // A column without content width is not shown and takes up no characters.
        if (def.maxContentWidth < 1)
            continue;
        // column is what remains after the columns passed. With widths 10 and 6, character 12
        // leaves 2 in the second column, whose first character is 10.
        if (column < def.width) {
            // Points into the side's own column list, so the hit must be used before that list
            // changes.
            hit.column = &def;
            hit.index = static_cast<int32_t>(i);
            hit.firstCharacter = first;
            hit.offset = column;
            // The boundary between two columns belongs to the left one.
            if (column == 0 && def.width != 1 && previous != nullptr) {
                // With widths 10 and 6, character 10 is reported as offset 9 of the first column.
                // A column one character wide is exempt, since its single character would
                // otherwise never hit it.
                hit.column = previous;
                hit.index = previousIndex;
                hit.firstCharacter = previousFirst;
                hit.offset = previous->width - 1;
            }
            return hit;
        }
        // This width is not subtracted: a point that gets this far hits no column.
        if (def.width == filling_column_width)
            return std::nullopt;
        column -= def.width;
        previous = &def;
        previousIndex = static_cast<int32_t>(i);
        previousFirst = first;
        first += def.width;
    }
    return std::nullopt;
}

// Stops the tasks first and then clears the counts and bands, so the next pair starts from zero.
void DiffWindow::resetHashing() {
    queue_->cancelAll(BgdQueue::StopAction::Abandon);
    queue_->resetCounters();
    hashProgress_.clear();
}

int32_t DiffWindow::caretViewRow() const {
    if (model_ == nullptr)
        return -1;
    const int32_t caret = model_->caretRow();
    if (caret < 0)
        return -1;
    // The caret is a table row while the result is a position in the window, so the cached rows
    // are searched. The row after the last full one counts too, as far as the cache holds it.
    for (int32_t i = 0; i <= visibleRows_ && i < static_cast<int32_t>(rowCache_.entries.size()); ++i) {
        if (rowCache_.tableRow(i) == caret)
            return i;
    }
    return -1;
}

// Moves caret and mark to the nearest usable row at or above the position and repaints from the
// old mark to the new one. A negative position finds no row and sets both to -1.
void DiffWindow::selectViewRow(int32_t viewRow, std::optional<int32_t> sides) {
    if (model_ == nullptr)
        return;
    const int32_t current = model_->markedSides();
    // Explicit sides win, then those already marked. With neither, a folder view marks both sides
    // and a file view the left one.
    int32_t chosen = sides.value_or(current);
    if (!sides && chosen == 0 && viewRow >= 0)
        chosen = folderView() ? (marked_side::Left | marked_side::Right) : marked_side::Left;
    viewRow = std::min(viewRow, visibleRows_);
    const int32_t caretPos = caretViewRow();
    int32_t target = -1;
    if (!rowCache_.entries.empty() && viewRow >= 0) {
        // Positions without a table row are passed over upwards. With 20 visible rows a position
        // of 25 starts the search at 19.
        for (int32_t v = std::min(viewRow, visibleRows_ - 1); v >= 0; --v) {
            if (rowCache_.tableRow(v) >= 0) {
                target = v;
                break;
            }
        }
    }
    if (target == caretPos && chosen == current)
        return;
    auto viewPos = [this](int32_t row) {
        if (row < 0)
            return -1;
        for (int32_t i = 0; i <= visibleRows_ && i < static_cast<int32_t>(rowCache_.entries.size()); ++i) {
            if (rowCache_.tableRow(i) == row)
                return i;
        }
        return -1;
    };
    // The old mark has to be located before setMark() replaces it, or its highlight would stay on
    // the screen.
    const int32_t startPos = viewPos(model_->markStart());
    const int32_t endPos = viewPos(model_->markEnd());
    const int32_t row = target >= 0 ? rowCache_.tableRow(target) : -1;
    model_->setMark(row, row, chosen);
    model_->setCaretRow(row);
    const int32_t t = (target >= 0 && target < startPos) ? target : std::max(startPos, 0);
    // An old mark at 5 and a target of 8 give rows 5 to 8; with rowsTop 40 and a pitch of 17 that
    // is y 125 up to 193. An old mark out of view gives -1 for both ends, and all full rows are
    // repainted.
    const int32_t b = endPos < 0 ? visibleRows_ - 1 : (target >= 0 && target > endPos ? target : endPos);
    const RECT rows{0, metrics_.rowsTop + t * metrics_.rowPitch, metrics_.clientWidth,
                    metrics_.rowsTop + (b + 1) * metrics_.rowPitch};
    invalidate(&rows);
    refreshStatus();
}

void DiffWindow::setSearchHighlight(std::string_view text, bool matchCase, bool wholeWord) {
    SearchHighlight wanted{std::string(text), matchCase, wholeWord};
    if (wanted == search_)
        return;
    search_ = std::move(wanted);
    invalidateTextArea();
}

void DiffWindow::setStatusText(std::string_view text) {
    StatusSegments segments;
    if (!text.empty())
        segments.push_back(StatusSegment{std::string(text)});
    setStatusSegments(std::move(segments));
}

void DiffWindow::setStatusSegments(StatusSegments segments) {
    std::string joined = joinSegmentTexts(segments);
    // Equal text ends the call here, so segments that differ in anything else are not taken over.
    if (joined == statusText_)
        return;
    statusText_ = std::move(joined);
    statusSegments_ = std::move(segments);
    // Without a bar height there is no bar to repaint yet; the text is kept for the next paint.
    if (metrics_.barHeight > 0) {
        const RECT bar{0, metrics_.statusTop, metrics_.clientWidth, metrics_.clientHeight};
        invalidate(&bar);
    }
}

void DiffWindow::invalidate(const RECT* rect) {
    if (owner_ != nullptr)
        InvalidateRect(owner_, rect, FALSE);
}

void DiffWindow::invalidateTextArea() {
    const RECT text{0, metrics_.textTop, metrics_.clientWidth, metrics_.textBottom};
    invalidate(&text);
}

void DiffWindow::refreshStatus() {
    // The summaries read the items, which a worker is loading during a comparison; the last status
    // stays until it is done.
    if (model_ != nullptr && model_->comparing())
        return;
    setStatusSegments(buildStatus());
}

// Running hashing comes first, then the folder summary, then the file summary. Without a model and
// with an idle queue the status is empty.
StatusSegments DiffWindow::buildStatus() {
    if (queue_->busy()) {
        HashingProgress progress;
        {
            // Counters and percentage are read under one lock so that they belong to the same
            // moment. The block ends the lock before the cache and the caret row are looked at.
            BgdQueue::Lock held = queue_->lock();
            const BgdQueue::Counters counters = queue_->counters(held);
            progress.pairsDone = static_cast<int64_t>(counters.rowsFinished);
            progress.pairsTotal = static_cast<int64_t>(counters.rowsQueued);
            progress.percent = queue_->progressPercent(held);
        }
        const CacheTally tally = hashStatistics();
        progress.cacheHits = tally.hits;
        progress.cacheLookups = tally.lookups;
        progress.contentKind = rowContentKind();
        return hashingProgressSegments(progress);
    }
    if (model_ == nullptr)
        return {};
    if (folderView()) {
        const EntryCounts& counts = model_->summaryCounts();
        FolderSummary summary;
        summary.valid = true;
        summary.identical = counts.identical;
        summary.different = counts.different;
        summary.leftOnly = counts.onlyLeft;
        summary.rightOnly = counts.onlyRight;
        summary.unverified = counts.pending;
        summary.notEntered = counts.notEntered;
        for (const std::wstring& folder : counts.notEnteredFolders)
            summary.notEnteredFolders.push_back(str::to_utf8(folder));
        summary.namedAtLevelLimit = counts.namedAtLevelLimit;
        summary.namedLinksNotFollowed = counts.namedLinksNotFollowed;
        summary.namedMembersBelowLeftOut = counts.namedMembersBelowLeftOut;
        const CacheTally tally = hashStatistics();
        summary.cacheHits = tally.hits;
        summary.cacheLookups = tally.lookups;
        summary.contentKind = rowContentKind();
        return folderSummarySegments(summary);
    }
    return fileSummarySegments(fileStatusInfo());
}

FileSummary DiffWindow::fileStatusInfo() {
    FileSummary summary;
    if (model_ == nullptr || model_->table().rowCount() == 0)
        return summary;
    // Computed on first use after a table change; moving the caret reuses the blocks and looks up
    // just its own block number.
    if (!blocks_)
        blocks_ = differenceBlocks(model_->table().rows);
    summary.valid = true;
    summary.changed = blocks_->changed;
    summary.added = blocks_->inserted;
    summary.removed = blocks_->deleted;
    summary.blockCount = static_cast<int32_t>(blocks_->blocks.size());
    const int32_t caret = model_->caretRow();
    const DiffRow* row = model_->row(caret);
    if (row == nullptr)
        return summary;
    summary.currentBlock = differenceBlockNumber(*blocks_, model_->table().rows, caret);
    summary.hasCaret = true;
    // Rows count from 0 and the display from 1, so 0 becomes 1. A side without a line in this row
    // stays at -1.
    summary.leftLine = row->left >= 0 ? row->left + 1 : -1;
    summary.rightLine = row->right >= 0 ? row->right + 1 : -1;
    summary.leftLineCount = side_line_count(model_->item(0), model_->item(1));
    summary.rightLineCount = side_line_count(model_->item(1), model_->item(0));
    return summary;
}

int32_t DiffWindow::rowContentKind() const {
    if (!folderView())
        return 0;
    const DiffRow* row = model_->row(model_->caretRow());
    if (row == nullptr)
        return 0;
    const BaseItem* left = model_->item(0).baseItem();
    const BaseItem* right = model_->item(1).baseItem();
    if (left == nullptr || right == nullptr)
        return 0;
    // A row present on one side alone has no entry on the other, which the null test below
    // catches.
    const FFPtr leftEntry = left->entryAt(row->left);
    const FFPtr rightEntry = right->entryAt(row->right);
    if (!leftEntry || !rightEntry || leftEntry->isFolder() || rightEntry->isFolder())
        return 0;
    // The order of the tests is the precedence: an opened pair counts as compared by bytes even
    // when hashes exist, and a pending row is reported as pending before its hashes are looked at.
    const uint32_t flags = row->loadFlags();
    if (flags & RowFlags::PairOpened)
        return content_kind::Byte;
    if (flags & RowFlags::ContentPending)
        return content_kind::QuickPending;
    if (leftEntry->contentHash.load().valid && rightEntry->contentHash.load().valid)
        return content_kind::Hash;
    return content_kind::Quick;
}

// The new pass is handed to the queue while cachePass_ still owns the old one. A null cache gives
// a null pass, which detaches the queue.
void DiffWindow::attachHashCache(HashCache* cache, uint64_t evictionCap) {
    std::unique_ptr<HashCachePass> pass = cache != nullptr ? std::make_unique<HashCachePass>(*cache) : nullptr;
    queue_->attachHashCache(pass.get(), evictionCap);
    // The queue lets go of the old pass before it is deleted.
    cachePass_ = std::move(pass);
    hashCache_ = cache;
}

void DiffWindow::resetHashBaseline() {
    const BgdPassCache* cache = queue_->hashCache();
    if (cache == nullptr)
        return;
    baselineHits_ = cache->hitCount();
    baselineMisses_ = cache->missCount();
}

// Hits 130 over a baseline of 100 and misses 50 over 40 make 30 and 10. With 5 hits in 20 lookups
// carried by the model, the result is 35 hits in 60 lookups.
CacheTally DiffWindow::hashStatistics() const {
    const BgdPassCache* cache = queue_->hashCache();
    if (cache == nullptr)
        return {};
    const uint64_t hits = counted_since(cache->hitCount(), baselineHits_);
    const uint64_t misses = counted_since(cache->missCount(), baselineMisses_);
    const CacheTally carried = model_ != nullptr ? model_->carriedCacheTally() : CacheTally{};
    return CacheTally{hits + carried.hits, misses + hits + carried.lookups};
}

void DiffWindow::carryHashStatistics() {
    const BgdPassCache* cache = queue_->hashCache();
    if (cache == nullptr)
        return;
    const uint64_t hits = counted_since(cache->hitCount(), baselineHits_);
    const uint64_t misses = counted_since(cache->missCount(), baselineMisses_);
    // Hands over just the counts since the baseline; hashStatistics() would include what the model
    // already carries.
    if (model_ != nullptr)
        model_->carryCacheTally(CacheTally{hits, misses + hits});
    // Starts counting anew even without a model; without it the same hits would be handed over
    // twice.
    resetHashBaseline();
}

// Tries the row's queued tasks first and otherwise builds a single hash task and runs it here, so
// the calling thread waits for the file reads. It works on the selection passed in, using this
// view's queue and cache.
bool DiffWindow::verifyRowNow(ItemSelection& selection, int64_t row) {
    // Checked before the cast below, which would cut a larger number down to some other row.
    if (row < 0 || row > std::numeric_limits<int32_t>::max())
        return false;
    const int32_t index = static_cast<int32_t>(row);
    const DiffRow* shown = selection.row(index);
    if (shown == nullptr)
        return false;
    // Reads the flags again at each call, because hashing changes them; the copy in flags shows
    // the state before.
    const auto decided = [&] { return (selection.row(index)->loadFlags() & RowFlags::ContentPending) == 0; };
    const uint32_t flags = shown->loadFlags();
    if ((flags & RowFlags::ContentPending) == 0 || !SelectionPassRows(selection).eligible())
        return false;
    const RowKey key = selection.table().rowKey(index);
    // A row the queue holds is settled by its own tasks, run here; hashing it
    // beside them would read its files twice.
    if ((flags & RowFlags::HashQueued) != 0 && queue_->settleRowNow(key))
        return decided();

    SelectionTaskFactory factory(selection, ContentHashContext{queue_.get(), hashCache_, nullptr}, {},
                                 never_split_bytes);
    std::optional<RowTasks> made = factory.tasksFor(index, key, true);
    // Without splitting, a hashable pair comes as exactly one task; anything else is left
    // undecided.
    if (!made || made->tasks.size() != 1)
        return false;
    auto* task = dynamic_cast<ContentHashTask*>(made->tasks.front().get());
    if (task == nullptr)
        return false;
    task->hashBoth();
    // No task of this queue holds the row (only this thread queues for it),
    // so a queued mark left on it is stale.
    if ((flags & RowFlags::HashQueued) != 0 && !task->isCancelled())
        key.changeFlags(RowFlags::HashQueued, 0);
    // The flag tells the outcome: when the files could not be read the row is still pending and
    // the result is false.
    return decided();
}
