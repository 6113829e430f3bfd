/*
 * Turns mouse, keyboard and menu messages over a shown comparison into changes of the model's
 * mark, caret or sides, scrolls of the view, or commands sent to the main window. A left press is
 * tested against the separator first, then the column bar, then the rows, and whatever must follow
 * the mouse is pushed as a mode of its own in front of this one. Keys try marking and caret moves
 * before the key table. Opening a row or reloading the pair may replace the modes, so such a call
 * comes last and no member is touched after it.
 */
#include "modes/disp_mode.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

#include "app/command_ids.h"
#include "bgd/bgd_queue.h"
#include "compare/item_selection.h"
#include "file/file_system.h"
#include "file/long_path.h"
#include "gui/bgd_progress_message.h"
#include "gui/disp_window.h"
#include "gui/disp_window_host.h"
#include "gui/menu_items.h"
#include "gui/vertical_scroll.h"
#include "item/column_set.h"
#include "modes/column_button_modes.h"
#include "modes/context_menu_service.h"
#include "modes/disp_mode_host.h"
#include "modes/move_modes.h"
#include "settings/norvo_options.h"
#include "util/clipboard.h"
#include "util/logging.h"
#include "util/str.h"

namespace {

struct KeyRow {
    WPARAM key;
    UINT message;
    WPARAM wParam;
    // False means Ctrl is ignored, not that it must be up, so the Ctrl rows stand before the plain
    // ones for the same key: were they swapped, Ctrl+Page Down would page instead of sending
    // IDM_NEXT_FILES.
    bool ctrlRequired;
};

// The first row whose key matches (and whose Ctrl, where required, is down)
// sends its message to the main window.
constexpr std::array<KeyRow, 12> kKeyTable{{
    {VK_PRIOR, WM_COMMAND, IDM_PREVIOUS_FILES, true},
    {VK_NEXT, WM_COMMAND, IDM_NEXT_FILES, true},
    {VK_PRIOR, WM_VSCROLL, SB_PAGEUP, false},
    {VK_NEXT, WM_VSCROLL, SB_PAGEDOWN, false},
    {VK_UP, WM_VSCROLL, SB_LINEUP, false},
    {VK_DOWN, WM_VSCROLL, SB_LINEDOWN, false},
    {VK_ADD, WM_VSCROLL, scroll_next_difference, false},
    {VK_SUBTRACT, WM_VSCROLL, scroll_previous_difference, false},
    {VK_TAB, WM_VSCROLL, scroll_next_difference, false},
    {VK_BACK, WM_VSCROLL, scroll_previous_difference, false},
    {VK_LEFT, WM_COMMAND, IDM_SCROLL_LEFT, false},
    {VK_RIGHT, WM_COMMAND, IDM_SCROLL_RIGHT, false},
}};

// The short menu of view commands; `separated` entries get a separator before them.
struct MenuEntry {
    UINT command;
    bool separated;
};
constexpr std::array<MenuEntry, 8> kCommandMenu{{
    {IDM_REFRESH, false},
    {IDM_REVERIFY, false},
    {IDM_SWAP_SIDES, false},
    {IDM_HIDE_MATCHING, false},
    {IDM_BACK_TO_OVERVIEW, true},
    {IDM_NEXT_FILES, false},
    {IDM_PREVIOUS_FILES, false},
    {IDM_DIRECTORY_OPTIONS, true},
}};

constexpr int kMenuTextChars = 160;
constexpr UINT kCopyStatusLineId = 1;

// TPM_RETURNCMD makes TrackPopupMenu return the chosen id instead of sending WM_COMMAND. A
// cancelled menu returns 0, which is why the entry's id must not be 0.
bool choose_copy_status_line(HWND owner, POINT screen) {
    HMENU popup = CreatePopupMenu();
    if (popup == nullptr)
        return false;
    AppendMenuW(popup, MF_STRING, kCopyStatusLineId, L"Copy status line");
    const int chosen = TrackPopupMenu(popup, TPM_RETURNCMD, screen.x, screen.y, 0, owner, nullptr);
    DestroyMenu(popup);
    return chosen == static_cast<int>(kCopyStatusLineId);
}
constexpr int32_t kBothSides = marked_side::Left | marked_side::Right;

// Home and End matter only with Shift, where they start marking; without it neither moveCaret nor
// the key table takes them.
bool isMarkingKey(WPARAM key) {
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: return true;
    default: return false;
    }
}

// A hit on no side counts as left, so callers get exactly one side bit.
int32_t sideBit(int32_t hitSide) {
    return hitSide == ViewHit::sideRight ? marked_side::Right : marked_side::Left;
}

}  // namespace

DispMode::DispMode(IDispModeHost& host, DispWindow& view, ItemSelection* model, IContextMenuService& contextMenu,
                   IFileSystem& fileSystem, MarkingModeFactory marking)
    : host_(host),
      view_(view),
      model_(model),
      contextMenu_(contextMenu),
      fileSystem_(fileSystem),
      marking_(std::move(marking)),
      statusLineMenu_(&choose_copy_status_line) {}

bool DispMode::folderView() const {
    return model_ != nullptr && (model_->item(0).isFolderLike() || model_->item(1).isFolderLike());
}

bool DispMode::sideFolderLike(int32_t side) const {
    return model_ != nullptr && side != ViewHit::sideNone &&
           model_->item(side == ViewHit::sideRight ? 1 : 0).isFolderLike();
}

void DispMode::repaint() {
    InvalidateRect(host_.hwnd(), nullptr, FALSE);
    host_.updateWindow();
}

// A null mode is accepted, so a factory's empty answer can be passed straight in; the input counts
// as handled either way.
int64_t DispMode::pushMode(std::shared_ptr<WinMode> mode) {
    if (!mode)
        return 1;
    host_.pushMode(std::move(mode));
    return 1;
}

int64_t DispMode::handleMessage(UINT message, const WinMsgContext& context) {
    switch (message) {
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: return 1;
    // The shell's menu draws its own items while it is up.
    case WM_INITMENUPOPUP:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        return contextMenu_.forwardMenuMessage(message, static_cast<WPARAM>(context.wParam),
                                               static_cast<LPARAM>(context.lParam))
                   ? 1
                   : 0;
    default: return routeInput(message, context);
    }
}

// Hint and cursor are built anew on each move, so neither outlives the place it belongs to. The
// separator wins over a column end beside it, as it does for a press.
int64_t DispMode::onMouseMove(const WinMsgContext& context) {
    std::string hint;
    CursorKind cursor = CursorKind::Arrow;
    if (context.hit.nearSeparator) {
        hint = "click to move separator";
        cursor = CursorKind::SizeWestEast;
    } else if (context.hit.zone == ViewHit::zoneColumnBar) {
        if (const std::optional<ColumnHit> column = view_.hitTest(context.hit.x); column && column->column) {
            // The closing character is the grip: in a column 12 wide that is offset 11. The press
            // and double-click handlers use the same test, so the hint matches what they do.
            if (column->offset + 1 == column->column->width) {
                hint = "click to resize column";
                cursor = CursorKind::SizeWestEast;
            } else {
                hint = "press button to sort";
            }
        }
    }
    hint_ = std::move(hint);
    host_.setCursorKind(cursor);
    return 1;
}

int64_t DispMode::onLButtonDown(const WinMsgContext& context) {
    if (context.hit.nearSeparator)
        return pushMode(std::make_shared<MoveSepLine>(host_, view_, model_));
    if (context.hit.zone == ViewHit::zoneColumnBar) {
        const std::optional<ColumnHit> column = view_.hitTest(context.hit.x);
        if (!column || column->column == nullptr)
            return 1;
        if (column->offset + 1 == column->column->width)
            return pushMode(std::make_shared<ButtonSizeMode>(host_, view_, model_, *column, context.hit.x));
        if ((column->column->flags & column_button::Mask) != 0) {
            pushMode(std::make_shared<ButtonPressMode>(host_, view_, model_, *column));
            const ViewMetrics& m = view_.metrics();
            const RECT headers{0, 0, m.clientWidth, m.rowsTop};
            host_.viewHost().invalidate(&headers);
            host_.updateWindow();
        }
        return 1;
    }
    if (context.hit.row < 0 || model_ == nullptr)
        return 1;
    const int32_t clicked = sideBit(context.hit.side);
    const int32_t other = clicked ^ kBothSides;
    // The mark may run upwards, so its ends are sorted: a mark from 9 to 5 holds row 7. An unset
    // mark of -1 fails the `low >= 0` test.
    const int32_t low = std::min(model_->markStart(), model_->markEnd());
    const int32_t high = std::max(model_->markStart(), model_->markEnd());
    const bool insideMark = low >= 0 && context.hit.row >= low && context.hit.row <= high;
    // A drag starts only inside the mark, on a marked side, and with the other side editable;
    // otherwise, or when no drag mode is made, the press sets a new mark.
    if ((model_->editableSides() & other) != 0 && insideMark && (model_->markedSides() & clicked) != 0) {
        // Without a mode to end it, a capture would outlive the press: the
        // click then only moves the caret.
        if (std::shared_ptr<WinMode> drag =
                marking_ ? marking_({MarkingRequest::Kind::Drag, clicked, -1, 0}) : nullptr) {
            if (model_->markedSides() & other) {
                model_->setMark(model_->markStart(), model_->markEnd(), clicked);
                repaint();
            }
            host_.captureMouse();
            return pushMode(std::move(drag));
        }
    }
    int32_t sides = clicked;
    const bool bothFolders = model_->item(0).isFolder() && model_->item(1).isFolder();
    // Between two folders a plain click marks the row on both sides; Shift keeps it to the clicked
    // side.
    if (bothFolders && (context.wParam & MK_SHIFT) == 0)
        sides = kBothSides;
    model_->setMark(context.hit.row, context.hit.row, sides);
    model_->setCaretRow(context.hit.row);
    std::shared_ptr<WinMode> mark = marking_ ? marking_({MarkingRequest::Kind::MouseMark, sides, -1, 0}) : nullptr;
    if (mark) {
        host_.setCursorKind(CursorKind::TextBeam);
        host_.captureMouse();
    }
    repaint();
    view_.refreshStatus();
    return pushMode(std::move(mark));
}

int64_t DispMode::onLButtonDblClk(const WinMsgContext& context) {
    if (context.hit.nearSeparator) {
        host_.centreSeparator();
        return 1;
    }
    if (context.hit.zone == ViewHit::zoneColumnBar) {
        const std::optional<ColumnHit> column = view_.hitTest(context.hit.x);
        if (column && column->column && column->offset + 1 == column->column->width) {
            // The hit points into the item's own columns.
            ColumnDef& def = const_cast<ColumnDef&>(*column->column);
            // Undoes what ButtonSizeMode set. The cached rows were read with the old width, so
            // they are dropped before the repaint.
            def.width = 0;
            def.flags &= static_cast<uint16_t>(~column_flags::UserWidth);
            view_.rowCache().clearAll();
            repaint();
        }
        return 1;
    }
    if (folderView()) {
        view_.selectViewRow(context.hit.visibleRow);
        // Opening replaces the modes: nothing of this one is used after it.
        IDispModeHost& host = host_;
        host.openRow(context.hit.visibleRow);
        return 1;
    }
    toggleMatchingAt(context.hit.visibleRow, sideBit(context.hit.side));
    return 1;
}

void DispMode::toggleMatchingAt(int32_t viewRow, int32_t sides) {
    // This test and the row lookup come before the flag is flipped, so a position without a row
    // leaves the options and the menu as they were.
    if (model_ == nullptr || viewRow < 0 || viewRow > view_.visibleRows())
        return;
    const int32_t row = view_.rowCache().tableRow(viewRow);
    if (model_->row(row) == nullptr)
        return;
    int32_t& flags = view_.options().compare.flags;
    flags ^= compare_flags::ShowMatching;
    const bool hidden = (flags & compare_flags::ShowMatching) == 0;
    if (HMENU menu = GetMenu(host_.hwnd()))
        win::check_menu_item(menu, IDM_HIDE_MATCHING, hidden);
    // Asks for the top row that puts the clicked row back at `viewRow` under the new filter; a
    // negative answer becomes row 0.
    model_->setTopRow(std::max(model_->previousDifference(row, viewRow, hidden), 0));
    // The row stays where it was clicked unless the rows below it would then
    // leave the page part empty.
    view_.relayout();
    model_->setMark(-1, -1, 0);
    model_->setMark(row, row, sides);
    model_->setCaretRow(row);
    repaint();
}

int64_t DispMode::onRButtonDown(const WinMsgContext& context) {
    if (context.hit.zone == ViewHit::zoneStatus) {
        offerStatusLineCopy(context);
        return 0;
    }
    if (context.hit.nearSeparator)
        return pushMode(std::make_shared<MoveHorizontal>(host_, view_, model_, context.hit.x));
    if (sideFolderLike(context.hit.side)) {
        // Copied at the press: a row leads to the shell's menu, a spot without one to the command
        // menu. The lambda also holds `this`, so this mode must still exist when the deferred
        // click runs.
        const bool onRow = context.hit.row >= 0;
        return pushMode(std::make_shared<RightClickDeferMode>(host_, view_, model_, context,
                                                              [this, onRow](const WinMsgContext& press) {
                                                                  if (onRow)
                                                                      handleContextMenuRightDown(press);
                                                                  else
                                                                      showCommandMenu(press);
                                                              }));
    }
    return pushMode(std::make_shared<MoveVertical>(host_, view_, model_, context));
}

void DispMode::offerStatusLineCopy(const WinMsgContext& context) {
    // Read before the menu opens: TrackPopupMenu runs its own message loop, and the status text
    // may change while the menu is up.
    const std::string text = view_.statusText();
    if (text.empty())
        return;
    // rowY counts from the top of the rows, so with rowsTop 40 and rowY 300 the client y is 340.
    POINT at{context.hit.x, context.hit.rowsTop + context.hit.rowY};
    ClientToScreen(host_.hwnd(), &at);
    if (!statusLineMenu_ || !statusLineMenu_(host_.hwnd(), at))
        return;
    Clipboard clipboard(host_.hwnd());
    clipboard.setText(text);
    if (clipboard.error)
        host_.viewHost().beep();
}

void DispMode::showCommandMenu(const WinMsgContext& context) {
    // Text, check marks and greying are copied from the main menu below, so its states must be
    // brought up to date first.
    host_.updateMenuStates();
    HMENU main = GetMenu(host_.hwnd());
    if (main == nullptr)
        return;
    HMENU popup = CreatePopupMenu();
    if (popup == nullptr)
        return;
    bool separatorWanted = false;
    int items = 0;
    for (const MenuEntry& entry : kCommandMenu) {
        // The wish for a separator is carried past entries that the main menu lacks. If
        // IDM_BACK_TO_OVERVIEW has no text there, the line goes above IDM_NEXT_FILES. While
        // nothing has been added it is left out, so the menu cannot begin with one.
        separatorWanted = separatorWanted || entry.separated;
        wchar_t text[kMenuTextChars] = {};
        if (GetMenuStringW(main, entry.command, text, kMenuTextChars - 1, MF_BYCOMMAND) <= 0)
            continue;
        if (separatorWanted && items > 0)
            AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
        separatorWanted = false;
        const UINT state = GetMenuState(main, entry.command, MF_BYCOMMAND);
        UINT flags = MF_STRING;
        if (state & MF_CHECKED)
            flags |= MF_CHECKED;
        if (state & (MF_DISABLED | MF_GRAYED))
            flags |= MF_GRAYED;
        AppendMenuW(popup, flags, entry.command, text);
        ++items;
    }
    if (items > 0) {
        POINT at{context.hit.x, context.hit.rowsTop + context.hit.rowY};
        ClientToScreen(host_.hwnd(), &at);
        const int chosen = TrackPopupMenu(popup, TPM_RETURNCMD, at.x, at.y, 0, host_.hwnd(), nullptr);
        DestroyMenu(popup);
        if (chosen != 0)
            host_.sendMessage(WM_COMMAND, static_cast<WPARAM>(chosen), 0);
        return;
    }
    DestroyMenu(popup);
}

// The clicked side may have no entry in this row. The menu is then for the closest existing folder
// of that side, and mark and caret stay as they are.
void DispMode::handleContextMenuRightDown(const WinMsgContext& context) {
    if (model_ == nullptr)
        return;
    const int32_t side = context.hit.side == ViewHit::sideRight ? ViewHit::sideRight : ViewHit::sideLeft;
    std::optional<std::filesystem::path> target = model_->rowPath(side, context.hit.row);
    const bool ownEntry = target.has_value();
    if (!ownEntry) {
        std::filesystem::path folder = model_->sideFolder(side);
        constexpr int kMaxClimb = 64;
        // Climbs from the side's folder to the nearest one that exists: for C:\a\b\c with only
        // C:\a on disk, the third try succeeds. A root is its own parent, which ends the climb.
        for (int level = 0; level < kMaxClimb && !folder.empty(); ++level) {
            if (fileSystem_.exists(folder)) {
                target = folder;
                break;
            }
            if (folder.parent_path() == folder)
                break;
            folder = folder.parent_path();
        }
        if (!target) {
            logging::info("context-menu: no shell target for the clicked side");
            return;
        }
    }
    std::wstring text = lexicallyNormalPath(*target).wstring();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    std::filesystem::path path(text);
    if (!text.empty() && text.back() == L'\\' && path.has_parent_path())
        path = std::filesystem::path(text.substr(0, text.size() - 1));
    const std::string shown = str::path_to_utf8(path);
    if (ownEntry) {
        if (!fileSystem_.exists(path)) {
            logging::info("context-menu: path not found: '{}'", shown);
            host_.viewHost().messageBox("Cannot open context menu - path not found:\n" + shown, host_.title(), MB_OK);
            return;
        }
        model_->setMark(context.hit.row, context.hit.row, sideBit(context.hit.side));
        model_->setCaretRow(context.hit.row);
        repaint();
    }
    POINT screen{context.hit.x, context.hit.rowsTop + context.hit.rowY};
    ClientToScreen(host_.hwnd(), &screen);
    // A failure of the shell's menu is logged and goes no further. The handler uses only locals,
    // since reloadPair, also inside the try, may already have replaced this mode.
    try {
        if (contextMenu_.show(host_.hwnd(), path, screen)) {
            // Reloading replaces the modes: nothing of this one is used after it.
            IDispModeHost& host = host_;
            host.reloadPair();
        }
    } catch (const std::exception& failure) {
        logging::info("context-menu: shell menu failed for '{}': {}", shown, failure.what());
    }
}

int64_t DispMode::onKeyDown(const WinMsgContext& context) {
    const WPARAM key = context.wParam;
    int32_t p = view_.caretViewRow();
    // A mark over several rows shrinks to the caret row before the key acts. Shift and Ctrl arrive
    // as key presses of their own and are exempt, or pressing one would already lose the mark.
    if (model_ != nullptr && key != VK_SHIFT && key != VK_CONTROL && model_->markStart() != model_->markEnd()) {
        view_.selectViewRow(p);
        p = view_.caretViewRow();
    }
    // With Ctrl down, or with no caret in view, the key skips the caret and goes to the table,
    // where Up and Down scroll.
    if (!context.ctrl && p >= 0) {
        if (context.shift && isMarkingKey(key)) {
            if (marking_)
                return pushMode(marking_({MarkingRequest::Kind::KeyboardMark, 0, p, key}));
            return 1;
        }
        if (moveCaret(key, p))
            return 1;
    }
    for (const KeyRow& row : kKeyTable) {
        if (row.key != key || (row.ctrlRequired && !context.ctrl))
            continue;
        host_.sendMessage(row.message, row.wParam, 0);
        return 1;
    }
    return 0;
}

bool DispMode::moveCaret(WPARAM key, int32_t p) {
    const int32_t page = std::max(view_.metrics().rowsPerPage, 1);
    switch (key) {
    case VK_UP:
        if (--p < 0) {
            view_.scrollVertical(-1, false);
            host_.updateWindow();
            p = 0;
        }
        view_.selectViewRow(p);
        return true;
    case VK_DOWN:
        // Position visibleRows() is allowed as a look-ahead, and a negative table row there means
        // there is nothing to move to. With 20 visible rows, p 19 scrolls by one and stays at 19,
        // while p 10 moves to 11.
        if (p + 1 <= view_.visibleRows() && view_.rowCache().tableRow(p + 1) >= 0) {
            if (p + 1 >= view_.visibleRows())
                view_.scrollVertical(1, false);
            else
                ++p;
            view_.selectViewRow(p);
        }
        return true;
    case VK_PRIOR:
        // The first Page Up takes the caret to the top of the page; only a caret already there
        // scrolls.
        if (p <= 0) {
            view_.scrollVertical(-page, false);
            host_.updateWindow();
        }
        view_.selectViewRow(0);
        return true;
    case VK_NEXT:
        view_.selectViewRow(p);
        view_.scrollVertical(page, false);
        host_.updateWindow();
        view_.selectViewRow(p);
        return true;
    // Left and Right are always taken here, so their table rows apply only with Ctrl or without a
    // caret in view.
    case VK_LEFT: sideKey(marked_side::Left); return true;
    case VK_RIGHT: sideKey(marked_side::Right); return true;
    default: return false;
    }
}

// Repeated presses step through the layouts. With both sides shown and the caret on the left,
// Right moves it to the right side, a second Right shows that side alone, and a third brings both
// back. While only the right is shown, Left switches to the left alone.
void DispMode::sideKey(int32_t side) {
    if (model_ == nullptr)
        return;
    if (model_->markedSides() == side) {
        model_->setViewSide(model_->viewSide() == 0 ? side : 0);
    } else if (model_->viewSide() == 0) {
        view_.selectViewRow(view_.caretViewRow(), side);
        return;
    } else {
        model_->setViewSide(side);
    }
    model_->setMark(model_->markStart(), model_->markEnd(), side);
    view_.relayout();
    repaint();
}

int64_t DispMode::onEnter(const WinMsgContext&) {
    if (model_ == nullptr)
        return 1;
    const int32_t p = view_.caretViewRow();
    if (p >= 0 && model_->markedSides() != 0) {
        if (folderView()) {
            IDispModeHost& host = host_;
            host.openRow(p);
        } else {
            toggleMatchingAt(p, model_->markedSides());
        }
        return 1;
    }
    // Without a caret in view or a marked side, Enter only places the caret: at position 0 if
    // there was none, and, when no side is marked, on both sides in a folder view or on side 1
    // otherwise.
    const int32_t sides = model_->markedSides() != 0 ? model_->markedSides() : (folderView() ? kBothSides : 1);
    view_.selectViewRow(std::max(p, 0), sides);
    repaint();
    return 1;
}

// Each press undoes one thing: the search highlight first, then hashing, and only then the view
// itself.
int64_t DispMode::onEscape(const WinMsgContext&) {
    if (!view_.searchHighlight().text.empty()) {
        view_.setSearchHighlight("", false, false);
        return 1;
    }
    if (view_.queue().busy() || !view_.hashProgress().empty()) {
        view_.resetHashing();
        host_.postMessage(WM_APP_BGD_PROGRESS, 0, 0);
        return 1;
    }
    // With more than one selection Esc sends the overview command even if start-up was given a
    // pair. WM_CLOSE is posted, so the window closes after this handler has returned.
    if (host_.startedWithPair() && host_.selectionCount() == 1)
        host_.postMessage(WM_CLOSE, 0, 0);
    else
        host_.sendMessage(WM_COMMAND, IDM_BACK_TO_OVERVIEW, 0);
    return 1;
}
