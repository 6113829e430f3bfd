#include "dlg/find_dialog.h"

#include <algorithm>

#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "settings/history_list.h"
#include "util/str.h"
#include "util/win_error.h"

namespace ids = find_dialog_ids;

UINT_PTR CALLBACK find_hook_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && wParam == static_cast<WPARAM>(ids::kFindPrevious)) {
        // The system's dialog reports a find-next with the direction of the
        // hidden radio buttons: up for this once, then down again.
        CheckRadioButton(dialog, ids::kUp, ids::kDown, ids::kUp);
        SendMessageW(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        CheckRadioButton(dialog, ids::kUp, ids::kDown, ids::kDown);
        return TRUE;
    }
    return FALSE;
}

UINT FindDialog::findMessage() {
    static const UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
    return message;
}

FindDialog::FindDialog(HWND owner, HINSTANCE instance, DispWindow* view, HistoryList* history)
    : owner_(owner), view_(view), history_(history) {
    record_.lStructSize = sizeof(record_);
    record_.hwndOwner = owner;
    record_.hInstance = instance;
    record_.Flags = FR_DOWN | FR_ENABLEHOOK | FR_ENABLETEMPLATE;
    record_.lpstrFindWhat = buffer_.data();
    record_.wFindWhatLen = static_cast<WORD>(buffer_.size());
    record_.lpfnHook = &find_hook_proc;
    record_.lpTemplateName = L"FINDDLG";
}

void FindDialog::show() {
    if (dialog_ != nullptr) {
        SetFocus(dialog_);
        return;
    }
    record_.Flags &= ~static_cast<DWORD>(FR_DIALOGTERM | FR_FINDNEXT);
    record_.Flags |= FR_DOWN;
    down_ = true;
    dialog_ = FindTextW(&record_);
    if (dialog_ == nullptr) {
        win::message_box(owner_, WinError::fromLastError().text, "Error", MB_ICONERROR);
        return;
    }
    refreshHistory();
    EnableWindow(GetDlgItem(dialog_, IDOK), TRUE);
    EnableWindow(GetDlgItem(dialog_, ids::kFindPrevious), TRUE);
    CheckDlgButton(dialog_, ids::kWrapAround, wrapAround_ ? BST_CHECKED : BST_UNCHECKED);
}

void FindDialog::onFindMessage(FINDREPLACEW* record) {
    if (record == nullptr)
        return;
    if ((record->Flags & FR_DIALOGTERM) != 0 && (record->Flags & FR_FINDNEXT) == 0) {
        dialog_ = nullptr;
        if (view_ != nullptr)
            view_->setSearchHighlight("", false, false);
        return;
    }
    record->Flags &= ~static_cast<DWORD>(FR_DIALOGTERM);
    down_ = (record->Flags & FR_DOWN) != 0;
    matchCase_ = (record->Flags & FR_MATCHCASE) != 0;
    wholeWord_ = (record->Flags & FR_WHOLEWORD) != 0;
    if (dialog_ != nullptr)
        wrapAround_ = IsDlgButtonChecked(dialog_, ids::kWrapAround) == BST_CHECKED;
    // The record's text went through the ANSI code page; the box holds the
    // text as typed.
    std::array<wchar_t, kTextChars> typed{};
    if (dialog_ != nullptr && GetDlgItemTextW(dialog_, ids::kSearchText, typed.data(), kTextChars) > 0)
        searchText_ = str::to_utf8(typed.data());
    else
        searchText_ = record->lpstrFindWhat != nullptr ? str::to_utf8(record->lpstrFindWhat) : std::string();
    if (searchText_.empty())
        return;
    if (history_ != nullptr) {
        history_->add(searchText_);
        refreshHistory();
    }
    findNext();
}

void FindDialog::refreshHistory() {
    if (dialog_ == nullptr || history_ == nullptr)
        return;
    std::array<wchar_t, kTextChars> saved{};
    GetDlgItemTextW(dialog_, ids::kSearchText, saved.data(), kTextChars);
    SendDlgItemMessageW(dialog_, ids::kSearchText, CB_RESETCONTENT, 0, 0);
    for (const std::string& entry : history_->entries) {
        if (entry.empty())
            break;
        const std::wstring wide = str::to_utf16(entry);
        SendDlgItemMessageW(dialog_, ids::kSearchText, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    SetDlgItemTextW(dialog_, ids::kSearchText, saved.data());
}

void FindDialog::findNext() {
    if (view_ == nullptr)
        return;
    const FindResult result = view_->find(searchText_, down_, matchCase_, wholeWord_, wrapAround_);
    if (dialog_ != nullptr) {
        std::array<wchar_t, kResultChars> line{};
        if (result.found)
            swprintf(line.data(), line.size(), L"%d / %d", result.position, result.count);
        else
            wcscpy(line.data(), L"No matches");
        SetDlgItemTextW(dialog_, ids::kResult, line.data());
    }
    showResultInStatus(result);
    if (result.found)
        moveAwayFromMatch();
}

void FindDialog::showResultInStatus(const FindResult& result) {
    if (view_ == nullptr || searchText_.empty())
        return;
    std::string text = "Find \"" + searchText_;
    if (result.found)
        text += "\": " + std::to_string(result.position) + " / " + std::to_string(result.count);
    else
        text += "\": no matches";
    view_->setStatusText(text);
}

void FindDialog::moveAwayFromMatch() {
    if (dialog_ == nullptr || view_ == nullptr || view_->model() == nullptr)
        return;
    const int32_t row = view_->model()->caretRow();
    if (row < 0)
        return;
    const RowCache& cache = view_->rowCache();
    int32_t index = -1;
    for (int32_t i = 0; i < cache.entryCount(); ++i) {
        if (cache.tableRow(i) == row) {
            index = i;
            break;
        }
    }
    if (index < 0 || index > view_->visibleRows())
        return;
    const ViewMetrics& m = view_->metrics();
    RECT client{};
    GetClientRect(owner_, &client);
    POINT topLeft{client.left, m.rowsTop + index * m.rowPitch};
    POINT bottomRight{client.right, m.rowsTop + (index + 1) * m.rowPitch};
    ClientToScreen(owner_, &topLeft);
    ClientToScreen(owner_, &bottomRight);
    const RECT rowRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    RECT dialogRect{};
    GetWindowRect(dialog_, &dialogRect);
    RECT overlap{};
    if (!IntersectRect(&overlap, &dialogRect, &rowRect))
        return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromRect(&rowRect, MONITOR_DEFAULTTONEAREST), &monitor);
    const int height = dialogRect.bottom - dialogRect.top;
    int y = rowRect.bottom + kMatchGap;
    if (y + height > monitor.rcWork.bottom)
        y = rowRect.top - height - kMatchGap;
    y = std::max(y, static_cast<int>(monitor.rcWork.top));
    SetWindowPos(dialog_, nullptr, dialogRect.left, y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
}
