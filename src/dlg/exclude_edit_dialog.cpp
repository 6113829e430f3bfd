/*
 * Edits a pattern list in a resizable window and hands it back joined with semicolons. When the
 * dialog opens, the distances of its controls from the client edges are measured once, and each
 * later WM_SIZE places the controls from those distances. Both ways of closing store the window
 * size, which the next instance applies after measuring.
 */
#include "dlg/exclude_edit_dialog.h"

#include <utility>

#include "util/pattern_list.h"
#include "util/str.h"

namespace {

using ExcludeEditDialogClass = DialogClass<ExcludeEditDialog>;

// The window size the dialog last closed with; zero until it first closes.
SIZE remembered_size{0, 0};

// Edges may be in screen or client coordinates; only their difference matters.
int width_of(const RECT& rect) {
    return rect.right - rect.left;
}

int height_of(const RECT& rect) {
    return rect.bottom - rect.top;
}

}  // namespace

ExcludeEditDialog::ExcludeEditDialog(Window* owner, std::string title, std::string text)
    : Dialog(kTemplateId, owner, &ExcludeEditDialogClass::procedure), title_(std::move(title)), text_(std::move(text)) {
    previousLive_ = std::exchange(ExcludeEditDialogClass::live(), this);
}

ExcludeEditDialog::~ExcludeEditDialog() {
    // Hands the message slot back only while this dialog still holds it.
    if (ExcludeEditDialogClass::live() == this)
        ExcludeEditDialogClass::live() = previousLive_;
}

INT_PTR ExcludeEditDialog::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        // Sizing messages can arrive before WM_INITDIALOG, when nothing has been measured and the
        // margins are still zero.
        if (layoutKnown_)
            layOut();
        return TRUE;
    case WM_GETMINMAXINFO:
        if (layoutKnown_ && lParam != 0)
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {layout_.minimumWindow.cx,
                                                                     layout_.minimumWindow.cy};
        return TRUE;
    default: return Dialog::dialogProc(message, wParam, lParam);
    }
}

int ExcludeEditDialog::onInitDialog() {
    SetWindowTextW(hwnd(), str::to_utf16(title_).c_str());
    SetDlgItemTextW(hwnd(), kPatternsId, str::to_utf16(splitPatternList(text_, "\r\n")).c_str());
    // Measuring must come before the remembered size is applied. Otherwise the enlarged window
    // would become the minimum, and the resize would find no layout to work from.
    measureLayout();
    if (remembered_size.cx > 0 && remembered_size.cy > 0)
        SetWindowPos(hwnd(), nullptr, 0, 0, remembered_size.cx, remembered_size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

int ExcludeEditDialog::onCommand(int id, int notifyCode) {
    switch (id) {
    case IDOK:
        // Only OK replaces text_; after Cancel it still holds the list passed in.
        text_ = splitPatternList(getItemText(kPatternsId), ";");
        rememberSize();
        EndDialog(hwnd(), IDOK);
        return 1;
    case IDCANCEL:
        rememberSize();
        EndDialog(hwnd(), 0);
        return 1;
    default: return 0;
    }
}

RECT ExcludeEditDialog::childRect(int controlId) const {
    RECT rect{};
    GetWindowRect(GetDlgItem(hwnd(), controlId), &rect);
    // Converts from screen to client coordinates, treating the rectangle as its two corner points.
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Keeps distances from the right and bottom edges. In a client area 400 wide, an edit box ending
// at 390 has margin 10 and an OK button starting at 300 has distance 100; at width 500 they move
// to 490 and 400.
void ExcludeEditDialog::measureLayout() {
    RECT client{};
    GetClientRect(hwnd(), &client);
    layout_.edit = childRect(kPatternsId);
    layout_.editRightMargin = client.right - layout_.edit.right;
    layout_.editBottomMargin = client.bottom - layout_.edit.bottom;
    layout_.ok = childRect(IDOK);
    layout_.cancel = childRect(IDCANCEL);
    layout_.okFromRight = client.right - layout_.ok.left;
    layout_.okFromBottom = client.bottom - layout_.ok.top;
    RECT window{};
    GetWindowRect(hwnd(), &window);
    // The minimum is taken from the whole window, frame included, because ptMinTrackSize is
    // measured that way.
    layout_.minimumWindow = {width_of(window), height_of(window)};
    layoutKnown_ = true;
}

void ExcludeEditDialog::layOut() {
    RECT client{};
    GetClientRect(hwnd(), &client);
    const RECT& edit = layout_.edit;
    MoveWindow(GetDlgItem(hwnd(), kPatternsId), edit.left, edit.top, client.right - layout_.editRightMargin - edit.left,
               client.bottom - layout_.editBottomMargin - edit.top, TRUE);
    const int okLeft = client.right - layout_.okFromRight;
    const int top = client.bottom - layout_.okFromBottom;
    MoveWindow(GetDlgItem(hwnd(), IDOK), okLeft, top, width_of(layout_.ok), height_of(layout_.ok), TRUE);
    // Cancel keeps its original offset from OK and shares its top edge.
    const int cancelLeft = okLeft + (layout_.cancel.left - layout_.ok.left);
    MoveWindow(GetDlgItem(hwnd(), IDCANCEL), cancelLeft, top, width_of(layout_.cancel), height_of(layout_.cancel),
               TRUE);
}

void ExcludeEditDialog::rememberSize() {
    // If the size cannot be read, the one remembered before stays.
    RECT window{};
    if (GetWindowRect(hwnd(), &window))
        remembered_size = {width_of(window), height_of(window)};
}
