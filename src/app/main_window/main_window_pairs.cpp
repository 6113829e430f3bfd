// The stack of compared pairs: opening a row, going back, stepping to the
// next file pair, new root pairs, and comparing a pair under the progress
// dialog and showing it.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

#include "app/command_ids.h"
#include "app/main_window/main_window.h"
#include "bgd/bgd_queue.h"
#include "bgd/hash_cache.h"
#include "bgd/hash_cache_file.h"
#include "bgd/selection_content_pass.h"
#include "compare/item_compare.h"
#include "compare/item_selection.h"
#include "dlg/status_dialog.h"
#include "gui/disp_window.h"
#include "settings/norvo_options.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

constexpr int16_t kCompareSteps = 3;
constexpr int16_t kBinarySteps = 1;
// Binary Comparison waits for the queue's workers at most this long between
// two passes over the window's messages and the bar: Cancel is seen, and the
// window repainted, this often.
constexpr std::chrono::milliseconds kBinaryWaitStep{20};

// Sort modes of the folder view's header buttons, by column.
int32_t sort_mode_of_column(int32_t column) {
    switch (column) {
    case 0: return sort_mode::Name;
    case 1: return sort_mode::Extension;
    case 2: return sort_mode::Folder;
    case 3: return sort_mode::Size;
    default: return sort_mode::Date;
    }
}

bool folder_comparison(ItemSelection& selection) {
    return selection.item(0).isFolderLike() || selection.item(1).isFolderLike();
}

bool has_both_lines(const DiffRow& row) {
    return row.left != -1 && row.right != -1;
}

// Rows whose contents are still to be compared and that a task of the queue holds.
int32_t rows_being_hashed(const ItemSelection& selection) {
    constexpr uint32_t kBeingHashed = RowFlags::ContentPending | RowFlags::HashQueued;
    int32_t count = 0;
    for (const DiffRow& row : selection.table().rows)
        if ((row.loadFlags() & kBeingHashed) == kBeingHashed)
            ++count;
    return count;
}

// The entry of a folder pair's caret row, by its paths on both sides, with
// the marked sides.
struct EntryAtCaret {
    std::optional<std::filesystem::path> left;
    std::optional<std::filesystem::path> right;
    int32_t row = -1;
    int32_t sides = 0;
};

EntryAtCaret entry_at_caret(ItemSelection& selection) {
    EntryAtCaret caret;
    caret.row = selection.caretRow();
    if (caret.row < 0 || !selection.bothSidesLoaded() || !folder_comparison(selection))
        return caret;
    caret.left = selection.rowPath(1, caret.row);
    caret.right = selection.rowPath(2, caret.row);
    caret.sides = selection.markedSides();
    return caret;
}

// After the pair was compared again: the caret and a one-row mark on the row
// of the same entry, looked for where it was first. False when it is gone.
bool put_caret_on(ItemSelection& selection, const EntryAtCaret& caret) {
    if (!caret.left && !caret.right)
        return false;
    const auto count = static_cast<int32_t>(selection.table().rows.size());
    const auto holds = [&](int32_t row) {
        return (!caret.left || selection.rowPath(1, row) == caret.left) &&
               (!caret.right || selection.rowPath(2, row) == caret.right);
    };
    int32_t found = caret.row < count && holds(caret.row) ? caret.row : -1;
    for (int32_t row = 0; found < 0 && row < count; ++row) {
        if (holds(row))
            found = row;
    }
    if (found < 0)
        return false;
    selection.setMark(found, found, caret.sides);
    selection.setCaretRow(found);
    return true;
}

// A flag set for a scope, given back its former value at the end.
class FlagHeld {
public:
    explicit FlagHeld(bool& flag) : flag_(flag), before_(std::exchange(flag, true)) {}
    ~FlagHeld() { flag_ = before_; }
    FlagHeld(const FlagHeld&) = delete;
    FlagHeld& operator=(const FlagHeld&) = delete;

private:
    bool& flag_;
    bool before_;
};

}  // namespace

std::unique_ptr<ItemSelection> MainWindow::newSelection() {
    SelectionServices services;
    services.makeStatus = [this](int16_t steps) -> std::unique_ptr<StatusIO> {
        return std::make_unique<StatusDialog>(statusOwner(), steps);
    };
    NorvoOptions* options = &options_;
    services.readOnlySides = [options] {
        return (options->readOnlyLeft ? marked_side::Left : 0) | (options->readOnlyRight ? marked_side::Right : 0);
    };
    return std::make_unique<ItemSelection>(options_.compare, std::move(services));
}

void MainWindow::setHashCache(HashCache* cache) {
    hashCache_ = cache;
    if (view_)
        view_->attachHashCache(cache, hash_cache_cap(options_.hashCacheMax));
}

MainWindow::RowOpening MainWindow::openRow(int32_t viewRow) {
    if (viewRow < 0 || viewRow > view_->visibleRows() || viewRow >= view_->rowCache().entryCount())
        return RowOpening::NoRow;
    const int32_t tableRow = view_->rowCache().tableRow(viewRow);
    if (tableRow < 0 || tableRow >= view_->rowCount())
        return RowOpening::NoRow;
    ItemSelection& parent = currentSelection();
    std::unique_ptr<ItemSelection> child = parent.openRow(progress_, tableRow);
    if (!child) {
        progress_.reset();
        host_->messageBox(parent.errorText(), "Error", MB_ICONWARNING);
        return RowOpening::NotOpened;
    }
    lastChangeWarned_ = nullptr;
    view_->resetHashing();
    view_->carryHashStatistics();
    ItemSelection* opened = child.get();
    selections_.push_front(std::move(child));
    view_->setModel(opened);
    // A failed comparison has gone back to the parent already.
    if (compareCurrent() != 0)
        return RowOpening::CompareFailed;
    // The comparison's boxes let messages through: both pairs are fetched again.
    if (selections_.size() < 2 || selections_.front().get() != opened)
        return RowOpening::Opened;
    ItemSelection& opener = *selections_[1];
    const bool parentIsFolders = folder_comparison(opener);
    if (parentIsFolders && !folder_comparison(*opened) && tableRow < opener.table().rowCount()) {
        DiffRow& row = opener.table().rows[static_cast<size_t>(tableRow)];
        if (has_both_lines(row))
            row.setFlags(RowFlags::PairOpened);
    }
    if (folder_comparison(*opened))
        view_->selectViewRow(0, marked_side::Left | marked_side::Right);
    return RowOpening::Opened;
}

void MainWindow::goBack() {
    if (selections_.size() < 2)
        return;
    lastChangeWarned_ = nullptr;
    view_->resetHashing();
    view_->carryHashStatistics();
    std::unique_ptr<ItemSelection> dropped = std::move(selections_.front());
    selections_.pop_front();
    if (written_ == dropped.get())
        written_ = nullptr;
    view_->setModel(&currentSelection());
    dropped.reset();
    showFront();
}

void MainWindow::showFront() {
    ItemSelection& front = currentSelection();
    view_->setModel(&front);
    if (written_ == &front || front.outdated() || !front.bothSidesLoaded()) {
        const EntryAtCaret caret = entry_at_caret(front);
        if (compareCurrent() == 0 && put_caret_on(front, caret)) {
            view_->refreshStatus();
            repaint();
        }
        return;
    }
    showResult();
}

int32_t MainWindow::findSiblingRow(bool forward) {
    if (selections_.size() < 2)
        return -1;
    ItemSelection& parent = *selections_[1];
    if (!parent.bothSidesLoaded() || !folder_comparison(parent))
        return -1;
    const std::vector<DiffRow>& rows = parent.table().rows;
    const auto count = static_cast<int32_t>(rows.size());
    const int32_t caret = parent.caretRow();
    const int32_t step = forward ? 1 : -1;
    for (int32_t t = (caret < 0 ? (forward ? 0 : count) - (forward ? 0 : 1) : caret + step); t >= 0 && t < count;
         t += step) {
        const uint32_t flags = rows[static_cast<size_t>(t)].loadFlags();
        if (has_both_lines(rows[static_cast<size_t>(t)]) &&
            (flags & (RowFlags::Different | RowFlags::NearDifference)) != 0)
            return t;
    }
    return -1;
}

bool MainWindow::nextFiles() {
    const int32_t row = findSiblingRow(true);
    return row >= 0 && openSiblingRow(row);
}

bool MainWindow::previousFiles() {
    const int32_t row = findSiblingRow(false);
    return row >= 0 && openSiblingRow(row);
}

bool MainWindow::openSiblingRow(int32_t tableRow) {
    if (selections_.size() < 2)
        return false;
    ItemSelection& parent = *selections_[1];
    std::unique_ptr<ItemSelection> child = parent.openRow(progress_, tableRow);
    if (!child) {
        progress_.reset();
        host_->messageBox(parent.errorText(), "Error", MB_ICONWARNING);
        return false;
    }
    lastChangeWarned_ = nullptr;
    view_->resetHashing();
    view_->carryHashStatistics();
    std::unique_ptr<ItemSelection> replaced = std::exchange(selections_.front(), std::move(child));
    if (written_ == replaced.get())
        written_ = nullptr;
    view_->setModel(&currentSelection());
    replaced.reset();
    // A failed comparison has gone back to the parent already.
    return compareCurrent() == 0;
}

int MainWindow::setRootSelection(std::unique_ptr<ItemSelection> selection) {
    std::deque<std::unique_ptr<ItemSelection>> saved = std::move(selections_);
    selections_.clear();
    lastChangeWarned_ = nullptr;
    view_->resetHashing();
    view_->carryHashStatistics();
    ItemSelection* root = selection.get();
    selections_.push_front(std::move(selection));
    view_->setModel(root);
    int result = -1;
    try {
        result = compareCurrent();
    } catch (...) {
        restoreSelections(std::move(saved));
        throw;
    }
    // A failed comparison went "back" from the only pair: the whole old stack
    // returns (the new pair is dropped with `saved` gone out of scope below).
    if (result != 0)
        restoreSelections(std::move(saved));
    // Nothing may point at the selections that go with `saved`.
    const auto onStack = [this](const ItemSelection* selection) {
        return std::any_of(selections_.begin(), selections_.end(),
                           [selection](const std::unique_ptr<ItemSelection>& s) { return s.get() == selection; });
    };
    if (!onStack(written_))
        written_ = nullptr;
    if (!onStack(lastChangeWarned_))
        lastChangeWarned_ = nullptr;
    return result;
}

void MainWindow::restoreSelections(std::deque<std::unique_ptr<ItemSelection>> saved) {
    view_->resetHashing();
    std::swap(selections_, saved);
    lastChangeWarned_ = nullptr;
    if (!selections_.empty() && currentSelection().bothSidesLoaded()) {
        showFront();
        return;
    }
    if (selections_.empty())
        selections_.push_front(newSelection());
    view_->setModel(&currentSelection());
    installModeFor(currentSelection());
    PostMessageA(hwnd_, WM_COMMAND, IDM_SELECT_FILES, 0);
}

int MainWindow::reloadPair(bool swap) {
    ItemSelection& current = currentSelection();
    if (selections_.size() > 1 || !current.bothSidesLoaded()) {
        if (swap)
            current.swapSides();
        return compareCurrent();
    }
    // The root pair: a new selection, so that the old one stays when the new
    // comparison fails.
    std::unique_ptr<ItemSelection> fresh = newSelection();
    // The sides as the user gave them: a compared folder's item path has become
    // its "*.*" pattern, which would then show as the side's title.
    const std::string left = str::to_utf8(current.leftPath().path().wstring());
    const std::string right = str::to_utf8(current.rightPath().path().wstring());
    fresh->setPaths(left, right, left, right);
    fresh->item(0).setExcludePatterns(current.item(0).excludePatterns());
    fresh->item(1).setExcludePatterns(current.item(1).excludePatterns());
    fresh->setViewSide(current.viewSide());
    fresh->setTopRow(current.topRow());
    if (swap)
        fresh->swapSides();
    return setRootSelection(std::move(fresh));
}

int MainWindow::openPair(std::string_view left, std::string_view right) {
    if (!mayLeavePair())
        return IDCANCEL;
    std::unique_ptr<ItemSelection> pair = newSelection();
    if (!selections_.empty()) {
        pair->item(0).setExcludePatterns(currentSelection().item(0).excludePatterns());
        pair->item(1).setExcludePatterns(currentSelection().item(1).excludePatterns());
    }
    pair->setPaths(left, right, left, right);
    return setRootSelection(std::move(pair));
}

int MainWindow::compareCurrent() {
    ItemSelection& selection = currentSelection();
    // Opening a row may have made the dialog: the comparison goes on in it.
    if (!progress_)
        progress_ = std::make_unique<StatusDialog>(statusOwner(), kCompareSteps);
    view_->setRowCount(0);
    view_->setFirstColumn(0);
    view_->resetHashing();
    selection.setMark(-1, -1, 0);
    if (written_ == &selection)
        written_ = nullptr;
    const bool ok = selection.analyze(*progress_);
    if (!ok) {
        const bool aborted = progress_->aborted();
        const bool root = selections_.size() == 1;
        // The progress dialog goes first, so that it does not stand behind the warning.
        progress_.reset();
        if (!aborted) {
            const std::string reason = selection.errorText().empty() ? std::string("aborted!") : selection.errorText();
            // A pair that failed is no pair to check for changes while its warning closes.
            const FlagHeld noFocusCheck(focusCheckBusy_);
            host_->messageBox("The comparison could not be completed.\n\n" + reason, title, MB_ICONWARNING);
        }
        // The only pair has nothing to go back to: the window is left
        // without one rather than with a comparison that never happened.
        if (root) {
            if (lastChangeWarned_ == &selection)
                lastChangeWarned_ = nullptr;
            showNoPair();
        } else
            SendMessageA(hwnd_, WM_COMMAND, IDM_BACK_TO_OVERVIEW, 0);
        showResult();
        return -1;
    }
    progress_.reset();
    showResult();
    std::string notes;
    for (int32_t side : {0, 1}) {
        const std::string& note = currentSelection().item(side).converterNote();
        if (note.empty())
            continue;
        if (!notes.empty())
            notes += "\n\n";
        notes += note;
    }
    if (!notes.empty())
        host_->messageBox(notes + "\n\nThe files are compared unconverted instead.", title, MB_ICONWARNING);
    return 0;
}

bool MainWindow::compareAgain() {
    view_->setRowCount(0);
    view_->setFirstColumn(0);
    view_->resetHashing();
    // The same listing is compared again: its hashes, and the counts of the
    // pass that found them, stay with it.
    view_->carryHashStatistics();
    ItemSelection& selection = currentSelection();
    bool ok = false;
    if (selection.bothSidesLoaded()) {
        StatusDialog status(statusOwner(), kBinarySteps);
        selection.setComparing(true);
        selection.clearHistory();
        selection.invalidateCaches();
        try {
            ok = compareItems(selection.item(0), selection.item(1), selection.table(), options_.compare, status);
        } catch (...) {
            selection.setComparing(false);
            throw;
        }
        selection.setComparing(false);
    } else {
        ok = selection.analyze(NullStatusIO::instance());
    }
    showResult();
    return ok;
}

int MainWindow::binaryComparison() {
    ItemSelection& selection = currentSelection();
    if (progress_)
        progress_->planSteps(2);
    else
        progress_ = std::make_unique<StatusDialog>(statusOwner(), kBinarySteps);
    progress_->setStep("binary file content comparison");
    const bool folders = selection.item(0).isFolderLike() && selection.item(1).isFolderLike();
    int result = 0;
    if (folders) {
        // Each pending row decided again from its entries first: a pair that
        // no longer agrees in size or date needs no reading.
        const auto count = static_cast<int32_t>(selection.table().rows.size());
        for (int32_t i = 0; i < count; ++i)
            if ((selection.table().rows[static_cast<size_t>(i)].loadFlags() & RowFlags::ContentPending) != 0)
                selection.refreshRowStatus(i);
        // The rest are hashed by the queue's workers, as the background pass
        // hashes them, several pairs at once (a pair hashed here meanwhile
        // would have to wait for the files of the one before it): every
        // pending row gets its task now, and the window waits until they
        // have all run, showing their results as the pass does.
        enqueueContentPass();
        BgdQueue& queue = view_->queue();
        const int32_t total = rows_being_hashed(selection);
        while (!queue.waitIdleFor(kBinaryWaitStep)) {
            if (progress_->progress(total, total - rows_being_hashed(selection)) || progress_->poll()) {
                result = -1;
                break;
            }
        }
        view_->onHashTimer(true);
    }
    progress_.reset();
    return result;
}

void MainWindow::enqueueContentPass() {
    ItemSelection& selection = currentSelection();
    if (!selection.bothSidesLoaded() || !folder_comparison(selection))
        return;
    enqueueSelectionContentPass(view_->queue(), selection, ContentHashContext{&view_->queue(), hashCache_, nullptr},
                                options_.bgdThreads);
}

void MainWindow::showResult() {
    view_->setModel(&currentSelection());
    view_->resetForModel();
    installModeFor(currentSelection());
    view_->relayout();
    view_->resetHashBaseline();
    enqueueContentPass();
    if (!currentSelection().comparing())
        view_->refreshStatus();
    repaint();
}

void MainWindow::sortByHeader(bool right, int32_t column) {
    CompareSettings& settings = options_.compare;
    const int32_t mode = sort_mode_of_column(column);
    const bool sortsRight = (settings.dirFlags & dir_flags::SortByRight) != 0;
    if (mode != settings.sortMode || sortsRight != right) {
        // A new column, or the same column on the other side: its default direction.
        settings.sortMode = 0;
        settings.changeSortMode(mode);
    } else {
        settings.dirFlags ^= dir_flags::Descending;
    }
    if (right)
        settings.dirFlags |= dir_flags::SortByRight;
    else
        settings.dirFlags &= ~dir_flags::SortByRight;
    compareAgain();
}
