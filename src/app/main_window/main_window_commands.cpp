// The main window's commands: the menu, the accelerators and what the
// dialogs and input modes send. Every command that leaves or reads the
// current pair again asks about unsaved edits first.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/command_ids.h"
#include "app/main_window/main_window.h"
#include "bgd/bgd_queue.h"
#include "bgd/hash_cache.h"
#include "compare/item_selection.h"
#include "conv/converter_engine.h"
#include "dlg/find_dialog.h"
#include "dlg/pair_choice.h"
#include "file/long_path.h"
#include "gui/common_choosers.h"
#include "gui/disp_window.h"
#include "gui/menu_items.h"
#include "gui/vertical_scroll.h"
#include "settings/history_list.h"
#include "settings/norvo_options.h"
#include "util/str.h"
#include "view/horizontal_scroll.h"

namespace {

// Both items hold real folders, not archives.
bool real_folders(ItemSelection& selection) {
    // A folder item can be an archive too, so both questions are asked of each side.
    return selection.item(0).isFolder() && selection.item(1).isFolder() && !selection.item(0).isArchive() &&
           !selection.item(1).isArchive();
}

}  // namespace

int64_t MainWindow::onCommand(const WinMsgContext& context) {
    // The dispatcher calls this after the message's own hold has ended.
    const FocusCheckGate::Hold command(focusGate_);
    // Only the low word holds the command id. The high word tells a menu item (0) from an
    // accelerator (1) and is dropped, so both run the same command.
    return runCommand(LOWORD(context.wParam));
}

// Returns 0 for an id that belongs to this window, even when its condition fails and nothing
// happens, and 1 for an id it does not know.
int64_t MainWindow::runCommand(UINT id) {
    // This reference points into the selection stack. A command that replaces or pops the front
    // pair leaves it dangling, so the cases below read it only before such a call.
    ItemSelection& current = currentSelection();
    switch (id) {
    case IDM_EXIT:
        // Posted rather than sent, so WM_CLOSE is handled from the message loop once this command
        // and its hold on the focus gate have ended.
        if (hwnd_ != nullptr)
            PostMessageA(hwnd_, WM_CLOSE, 0, 0);
        return 0;
    case IDM_SELECT_FILES: selectFiles(); return 0;
    case IDM_SAVE_MODIFICATIONS:
        // Only a completed save reads the pair again, because the table then describes the old
        // file. After a cancelled or declined prompt, or without edits, the view stays as it is.
        if (saveModifications(SaveIntent::Store) == SaveOutcome::Saved)
            reloadPair(false);
        return 0;
    case IDM_SWAP_SIDES:
        // The row count is tested first, so an empty view never brings up the save prompt.
        if (view_->rowCount() > 0 && mayLeavePair())
            swapSides();
        return 0;
    case IDM_BACK_TO_OVERVIEW:
        // Only where there is somewhere to go: the prompt would write for nothing.
        if (selections_.size() > 1 && mayLeavePair())
            goBack();
        return 0;
    case IDM_CLOSE:
        if (mayLeavePair())
            closeComparison();
        repaint();
        return 0;
    case IDM_REFRESH:
        if (current.bothSidesLoaded() && mayLeavePair())
            reloadPair(false);
        return 0;
    case IDM_NEXT_FILES:
    case IDM_PREVIOUS_FILES:
        // A negative row means there is no neighbouring file pair. It is looked up before the
        // prompt, so nobody is asked to save for a move that cannot happen.
        if (findSiblingRow(id == IDM_NEXT_FILES) >= 0 && mayLeavePair())
            id == IDM_NEXT_FILES ? nextFiles() : previousFiles();
        return 0;
    case IDM_CLEAR:
        if (current.clearMarked()) {
            view_->tableChanged();
            view_->updateRowCount();
        }
        repaint();
        return 0;
    case IDM_UNDO:
    case IDM_REDO: undoOrRedo(id == IDM_REDO); return 0;
    case IDM_COPY: view_->copyMarked(); return 0;
    case IDM_PASTE: view_->pasteToMarked(); return 0;
    case IDM_FIND: find_->show(); return 0;
    case IDM_FIND_NEXT:
    case IDM_FIND_PREVIOUS:
        // Without a text yet, the dialog asks for one.
        find_->setDown(id == IDM_FIND_NEXT);
        if (find_->searchText().empty())
            find_->show();
        else
            find_->findNext();
        return 0;
    case IDM_COMPARE_AGAIN:
        // The loaded sides would drop the edits silently: ask, then read the
        // files again when something was written.
        switch (saveModifications(SaveIntent::Leave)) {
        case SaveOutcome::Cancelled: return 0;
        case SaveOutcome::Saved: reloadPair(false); return 0;
        // Nothing was written in these two cases, so the loaded sides are compared again without
        // reading the files.
        case SaveOutcome::NothingEdited:
        case SaveOutcome::Declined: compareAgain(); return 0;
        }
        return 0;
    case IDM_FONTS: chooseFont(); return 0;
    case IDM_BINARY_COMPARISON:
        // The result is not looked at: a cancelled run ends in the same repaint.
        binaryComparison();
        repaint();
        return 0;
    case IDM_SPLIT_LEFT:
    case IDM_SPLIT_RIGHT:
    case IDM_SPLIT_SCREEN: {
        // View sides are not item indexes: 1 is the left side, 2 the right and 0 the split screen,
        // whereas item(0) is the left side and item(1) the right.
        const int32_t side = id == IDM_SPLIT_LEFT ? 1 : id == IDM_SPLIT_RIGHT ? 2 : 0;
        if (current.viewSide() != side) {
            current.setViewSide(side);
            repaint();
        }
        return 0;
    }
    case IDM_CENTER_SEPARATOR: centreSeparator(); return 0;
    case IDM_HIDE_MATCHING: hideMatchingAreas(); return 0;
    // The scroll commands are sent to the window itself, so menu, keyboard and scroll bar share
    // one handler, and the scroll is done before the command returns.
    case IDM_TOP: SendMessageA(hwnd_, WM_VSCROLL, SB_TOP, 0); return 0;
    case IDM_BOTTOM: SendMessageA(hwnd_, WM_VSCROLL, SB_BOTTOM, 0); return 0;
    case IDM_ADJUST_COLUMNS:
        for (int32_t side : {0, 1}) {
            // A side without a base item has no columns to fit and is skipped.
            if (BaseItem* base = current.item(side).baseItem()) {
                base->resetColumnWidths();
                base->fitColumnWidths(true);
            }
        }
        view_->rowCache().clearAll();
        repaint();
        return 0;
    case IDM_AUTO_ADJUST_COLUMNS:
        // The flag is flipped first and the check mark is then read back from it, so menu and
        // setting cannot disagree. The other option toggles below keep the same order.
        options_.compare.dirFlags ^= dir_flags::AutoColumns;
        win::check_menu_item(GetMenu(hwnd_), IDM_AUTO_ADJUST_COLUMNS,
                             (options_.compare.dirFlags & dir_flags::AutoColumns) != 0);
        view_->rowCache().clearAll();
        repaint();
        return 0;
    case IDM_NEXT_DIFFERENCE: SendMessageA(hwnd_, WM_VSCROLL, scroll_next_difference, 0); return 0;
    case IDM_PREVIOUS_DIFFERENCE: SendMessageA(hwnd_, WM_VSCROLL, scroll_previous_difference, 0); return 0;
    case IDM_SCROLL_LEFT: SendMessageA(hwnd_, WM_HSCROLL, HorizontalScroll::ScrollLeft, 0); return 0;
    case IDM_SCROLL_RIGHT: SendMessageA(hwnd_, WM_HSCROLL, HorizontalScroll::ScrollRight, 0); return 0;
    case IDM_LINE_START: SendMessageA(hwnd_, WM_HSCROLL, HorizontalScroll::LineStart, 0); return 0;
    case IDM_LINE_END: SendMessageA(hwnd_, WM_HSCROLL, HorizontalScroll::LineEnd, 0); return 0;
    case IDM_LINE_NUMBERS:
        options_.compare.flags ^= compare_flags::LineNumbers;
        // Runs after the flip and before the repaint, so that the drawing finds the digit count
        // that belongs to the new setting.
        view_->updateLineNumberDigits();
        win::check_menu_item(GetMenu(hwnd_), IDM_LINE_NUMBERS,
                             (options_.compare.flags & compare_flags::LineNumbers) != 0);
        repaint();
        return 0;
    case IDM_INLINE_DIFFERENCES:
        options_.compare.flags ^= compare_flags::InlineDifferences;
        win::check_menu_item(GetMenu(hwnd_), IDM_INLINE_DIFFERENCES,
                             (options_.compare.flags & compare_flags::InlineDifferences) != 0);
        repaint();
        return 0;
    case IDM_REVERIFY: reverifyContents(); return 0;
    case IDM_CLEAR_HASH_CACHE:
        clearHashCache();
        repaint();
        return 0;
    case IDM_UNCONVERTED_VIEW: toggleUnconvertedView(); return 0;
    case IDM_EXPORT_REPORT: exportReport(); return 0;
    case IDM_SYNCHRONIZE: showSynchronize(); return 0;
    case IDM_PRINT: print(); return 0;
    case IDM_DIRECTORY_OPTIONS: showDirectoryOptions(); return 0;
    case IDM_FILE_OPTIONS: showFileOptions(); return 0;
    case IDM_GOTO_LINE: showGotoLine(); return 0;
    case IDM_COLORS: showColors(); return 0;
    case IDM_CONVERTERS: showConverters(); return 0;
    case IDM_ABOUT: showAbout(); return 0;
    case IDM_HELP_DESCRIPTION:
    case IDM_HELP_INDEX:
    case IDM_HELP_SEARCH: showHelp(id); return 0;
    case IDM_CHECK_UPDATES: checkForUpdates(); return 0;
    case IDM_AUTO_UPDATE_CHECK: toggleAutomaticUpdateCheck(); return 0;
    // Any other command is not this window's: the default handling.
    default: return 1;
    }
}

void MainWindow::closeComparison() {
    // Both pointers are unowned and may name a selection that showNoPair destroys. Left in place,
    // they could later match a new selection created at the same address.
    written_ = nullptr;
    lastChangeWarned_ = nullptr;
    showNoPair();
}

void MainWindow::showNoPair() {
    // Hashing is reset while the old selections still exist, before the stack is emptied.
    view_->resetHashing();
    selections_.clear();
    // The stack must never stay empty, since currentSelection() takes its front unchecked. An
    // empty selection therefore goes in at once, before the view and the modes ask for it.
    selections_.push_front(newSelection());
    // The selection the view had as its model is gone by now, so the new one is set before any
    // other call makes the view work with its model.
    view_->setModel(&currentSelection());
    installModeFor(currentSelection());
    // Nothing of the pair shown before stays: its rows, a folder pair's
    // column bar and its status line.
    view_->resetForModel();
    view_->relayout();
    view_->setStatusText({});
}

namespace {

// A side's path as the dialog starts with it: the shown pair's, else the
// history's current text with "." and ".." resolved.
std::string start_path(const std::filesystem::path& shown, const HistoryList& history) {
    std::string path = str::to_utf8(shown.wstring());
    // An empty path and "./" both count as no path shown, and the history's text is used instead.
    // With "C:\a\..\b" there, the dialog starts with "C:\b".
    if (!path.empty() && path != "./")
        return path;
    if (history.current.empty())
        return {};
    return str::path_to_utf8(lexicallyNormalPath(std::filesystem::path(str::to_utf16(history.current))));
}

}  // namespace

void MainWindow::selectFiles() {
    // The lists are made with the settings and live as long as they do.
    HistoryList left = *options_.leftHistory;
    // The dialog gets copies with its starting paths put in, so leaving it by Cancel changes
    // nothing in the settings.
    HistoryList right = *options_.rightHistory;
    ItemSelection& current = currentSelection();
    left.current = start_path(current.leftPath().path(), *options_.leftHistory);
    right.current = start_path(current.rightPath().path(), *options_.rightHistory);
    PairChoice choice =
        choose_pair(this, left, right, *options_.leftXHistory, *options_.rightXHistory, *options_.presetHistory);
    // The new pair leaves the shown one: its edits are asked about first,
    // and Cancel there drops the choice as the dialog's Cancel would.
    if (!choice.accepted || !mayLeavePair())
        return;
    std::unique_ptr<ItemSelection> pair = newSelection();
    // The choice is read here, before its histories are moved into the settings below and their
    // contents are no longer dependable.
    pair->setPaths(choice.left.current, choice.right.current, choice.left.current, choice.right.current);
    pair->item(0).setExcludePatterns(choice.leftExclude.current);
    pair->item(1).setExcludePatterns(choice.rightExclude.current);
    *options_.leftHistory = std::move(choice.left);
    *options_.rightHistory = std::move(choice.right);
    *options_.leftXHistory = std::move(choice.leftExclude);
    *options_.rightXHistory = std::move(choice.rightExclude);
    // Saved before the comparison, so the chosen paths stay in the histories even when the pair
    // cannot be compared.
    options_.writeProfileInfo();
    setRootSelection(std::move(pair));
    repaint();
}

void MainWindow::swapSides() {
    // Histories, exclude histories and read-only switches belong to a file rather than to a screen
    // side, so they move along with it. Running this twice restores the first state, which is what
    // the failure path relies on.
    const auto exchange = [this] {
        std::swap(options_.leftHistory, options_.rightHistory);
        std::swap(options_.leftXHistory, options_.rightXHistory);
        std::swap(options_.readOnlyLeft, options_.readOnlyRight);
        updateTitle();
    };
    exchange();
    // Any result but 0 means the sides were not exchanged, so the settings go back too. A
    // read-only left side, for example, turns into a read-only right side and then into the left
    // one again.
    if (reloadPair(true) != 0)
        exchange();
}

void MainWindow::undoOrRedo(bool redo) {
    ItemSelection& current = currentSelection();
    // False means there was no step to take; the view's row data is then left alone and only the
    // repaint follows.
    if (redo ? current.redo() : current.undo()) {
        view_->tableChanged();
        view_->updateRowCount();
    }
    repaint();
}

void MainWindow::chooseFont() {
    // The dialog writes into this copy, so the font in use stays untouched unless the choice is
    // confirmed.
    LOGFONTA font = options_.font;
    CHOOSEFONTA request{};
    request.lStructSize = sizeof(request);
    request.hwndOwner = hwnd_;
    request.lpLogFont = &font;
    // CF_INITTOLOGFONTSTRUCT makes the dialog start on the current font, and CF_FIXEDPITCHONLY
    // offers only fonts whose characters are equally wide.
    request.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FIXEDPITCHONLY;
    request.nFontType = SCREEN_FONTTYPE;
    if (win::choose_font(request) != 1)
        return;
    options_.font = font;
    view_->applyTextFont();
    repaint();
}

void MainWindow::hideMatchingAreas() {
    options_.compare.flags ^= compare_flags::ShowMatching;
    // The flag says that matching areas are shown while the menu item says that they are hidden,
    // so the check mark is the inverse of the flag.
    const bool hidden = (options_.compare.flags & compare_flags::ShowMatching) == 0;
    win::check_menu_item(GetMenu(hwnd_), IDM_HIDE_MATCHING, hidden);
    ItemSelection& current = currentSelection();
    int32_t top = current.topRow();
    // With no difference left from the top row on, hiding would leave nothing to show there, so
    // the view moves back to the one before. With differences at rows 10 and 40 and the top at 60,
    // the top becomes 40.
    if (hidden && current.nextDifference(top, 0, true) == -1)
        top = current.previousDifference(top, 0, true);
    // Without any difference both searches give -1, which is raised to row 0.
    current.setTopRow(std::max(top, 0));
    view_->updateRowCount();
    repaint();
}

void MainWindow::reverifyContents() {
    ItemSelection& current = currentSelection();
    if (!current.bothSidesLoaded() || !mayLeavePair())
        return;
    // The pair is fetched again because the save prompt has run in between. For files, archives or
    // a window without a cache, the command is a plain reload.
    const bool reverify = hashCache_ != nullptr && real_folders(currentSelection());
    if (reverify)
        hashCache_->setReverify(true);
    // Reverifying is switched on before the reload so that its comparison finds it set. Only a
    // failed reload takes it back here; after a success it stays on.
    if (reloadPair(false) != 0 && reverify)
        hashCache_->setReverify(false);
}

void MainWindow::clearHashCache() {
    if (hashCache_ == nullptr) {
        view_->setStatusText("Hash cache is disabled");
        return;
    }
    hashCache_->clearAll();
    view_->setStatusText("Hash cache cleared");
}

void MainWindow::toggleUnconvertedView() {
    // The switch changes what the pair shows: the pair is read again, so the
    // edits are asked about first; Cancel leaves the switch as it was.
    ItemSelection& current = currentSelection();
    // With no pair loaded there is nothing to ask about or read, and only the switch and its check
    // mark change.
    const bool reload = current.bothSidesLoaded();
    if (reload && !mayLeavePair())
        return;
    converters::setUnconvertedView(!converters::unconvertedView());
    win::check_menu_item(GetMenu(hwnd_), IDM_UNCONVERTED_VIEW, converters::unconvertedView());
    if (reload) {
        // Runs after the switch is flipped, so the files are read under the new setting. A failure
        // does not flip it back.
        compareCurrent();
        repaint();
    }
}
