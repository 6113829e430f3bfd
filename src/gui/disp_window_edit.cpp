// The view's clipboard commands and its search.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "compare/item_selection.h"
#include "compare/row_search.h"
#include "gui/disp_window.h"
#include "gui/disp_window_host.h"
#include "util/clipboard.h"
#include "util/str.h"
#include "view/side_by_side_text.h"

namespace {

// In UTF-16 units with the terminating null, so a title is cut after 255 units.
constexpr int kTitleChars = 256;

// The caption of the view's boxes: the main window's title.
std::string window_title(HWND window) {
    // Zeroed, so a title that cannot be read gives an empty caption.
    wchar_t text[kTitleChars] = {};
    GetWindowTextW(window, text, kTitleChars);
    return str::to_utf8(text);
}

// "1 line", "2 lines".
std::string counted(int32_t count, std::string_view noun) {
    return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

}  // namespace

void DispWindow::copyMarked() {
    if (model_ == nullptr)
        return;
    if (model_->firstMarkedRow() < 0 || model_->markedSides() == 0) {
        setStatusText("Nothing marked");
        return;
    }
    SideBySideText builder(*model_, metrics_.lineNumberDigits, 0, false, options_.compare);
    std::string text = builder.render();
    if (text.empty()) {
        setStatusText("Nothing to copy");
        return;
    }
    // The text is moved into the owner and must not be used afterwards. On an error, the opened
    // flag tells a clipboard that could not be opened from one that opened but did not take the
    // text.
    const ClipboardTextOwner::Outcome put = clipboardText_.put(host_.hwnd(), std::move(text));
    if (!put.error)
        setStatusText("Marked area copied to clipboard");
    else if (put.opened)
        setStatusText("Copy to clipboard failed");
    else
        setStatusText("Copy failed - clipboard in use by another application");
}

// The checks run before the clipboard is touched, so a refused paste leaves the table as it was. A
// missing model or a pair with no editable side ends silently; the other refusals show a box.
void DispWindow::pasteToMarked() {
    if (model_ == nullptr)
        return;
    const int32_t editable = model_->editableSides();
    if (editable == 0)
        return;
    const int32_t first = model_->firstMarkedRow();
    const int32_t sides = model_->markedSides();
    const std::string caption = window_title(host_.hwnd());
    if (first < 0 || sides == 0) {
        host_.messageBox("Nothing marked", caption, MB_SYSTEMMODAL | MB_ICONEXCLAMATION);
        return;
    }
    // The sides are bits of a mask. Past this check just one is set, which is why testing for
    // Right alone later decides between the two sides.
    if (sides == (marked_side::Left | marked_side::Right)) {
        host_.messageBox("Only one side can be marked for paste!", caption, MB_SYSTEMMODAL | MB_ICONEXCLAMATION);
        return;
    }
    if ((sides & editable) == 0) {
        host_.messageBox("This side is read-only.", caption, MB_SYSTEMMODAL | MB_ICONINFORMATION);
        return;
    }
    // The mark may have been drawn upwards, so its end can lie above its start. With a start of 7,
    // an end of 4 and a first row of 4, last is 7 and count is 4.
    const int32_t last = std::max(model_->markStart(), model_->markEnd());
    const int32_t count = last - first + 1;
    // The lines of hidden rows would be replaced unseen.
    if (!scrollOptions_.showsMatchingAreas()) {
        for (int32_t row = first; row <= last; ++row) {
            const DiffRow* entry = model_->row(row);
            // Rows near a difference stay on screen when matching areas are hidden, so only rows
            // with neither flag stop the paste.
            if (entry != nullptr && (entry->loadFlags() & (RowFlags::Different | RowFlags::NearDifference)) == 0) {
                host_.messageBox(
                    "The marked rows include hidden matching lines. Show matching areas (F7) to paste over them.",
                    caption, MB_ICONINFORMATION);
                return;
            }
        }
    }
    std::optional<std::string> text;
    bool opened = false;
    {
        // The clipboard object lives only for this block; the text and the opened flag are all
        // that the steps after it need.
        Clipboard clipboard(host_.hwnd());
        opened = clipboard.opened;
        text = clipboard.getText();
    }
    // An empty text would empty every marked row of its line.
    const bool hasText = text && !text->empty();
    const int32_t lines = hasText ? pasted_line_count(*text) : 0;
    const bool right = sides == marked_side::Right;
    // replaceLines() is not called without text. When it returns false, the last status message
    // below is the one shown.
    const bool pasted = hasText && model_->replaceLines(right, first, count, *text);
    if (pasted)
        tableChanged();
    updateRowCount();
    invalidate(nullptr);
    // Paints at once, so the rows are up to date before the status text changes.
    UpdateWindow(host_.hwnd());
    if (pasted)
        setStatusText(fmt::format("Pasted {} over {} of the {} side", counted(lines, "line"),
                                  counted(count, "marked row"), right ? "right" : "left"));
    else if (!opened)
        setStatusText("Nothing pasted - clipboard in use by another application");
    else if (!hasText)
        setStatusText("Nothing pasted - the clipboard holds no text");
    else
        setStatusText("Nothing pasted - the marked rows cannot be replaced");
}

FindResult DispWindow::find(std::string_view text, bool down, bool matchCase, bool wholeWord, bool wrapAround) {
    if (model_ == nullptr)
        return {};
    // The rows drawn whole: a page counts whole text lines of the text
    // area, which can leave out the last row drawn.
    const int32_t shownRows = visibleRows();
    const int32_t caretView = caretViewRow();
    int32_t row = -1;
    // The search starts at the caret if it is in view, otherwise at the top row on screen, so it
    // continues from what the user is looking at. With no cached rows it starts from -1.
    if (caretView >= 0 && caretView < shownRows)
        row = model_->caretRow();
    else if (!rowCache_.entries.empty())
        row = rowCache_.tableRow(0);
    // Set before the search, so the new highlight stays even when nothing is found.
    setSearchHighlight(text, matchCase, wholeWord);
    // An empty text would match every row.
    const int32_t sides = text.empty() ? 0
                                       : RowSearch(model_->navigator())
                                             .findNext(row, text, down, matchCase, wholeWord, wrapAround,
                                                       model_->viewSide(), model_->item(0), model_->item(1));
    if (sides == 0) {
        if (!text.empty())
            host_.messageBox("Cannot find \"" + std::string(text) + "\"", "Find", MB_ICONINFORMATION);
        else
            beep();
        return {};
    }
    int32_t shownAt = -1;
    // Only rows drawn whole count as shown: a match in a last row that is cut off scrolls the view
    // instead of just taking the caret.
    for (int32_t i = 0; i < shownRows && i < static_cast<int32_t>(rowCache_.entries.size()); ++i) {
        if (rowCache_.tableRow(i) == row) {
            shownAt = i;
            break;
        }
    }
    if (shownAt >= 0) {
        selectViewRow(shownAt, sides);
    } else {
        scrollVertical(model_->table().shownDistance(model_->topRow(), row, !scrollOptions_.showsMatchingAreas()),
                       false);
        selectViewRow(0, sides);
    }
    const MatchPosition place = model_->findMatches(row, text, matchCase, wholeWord);
    return FindResult{true, place.position, place.count};
}
