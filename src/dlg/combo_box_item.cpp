/*
 * Keeps the text of a combo box, the current value of its history list and the last text seen in
 * step. setText pushes a value to all of them, while takeText reads the control and does the same
 * if the text changed. The file variant adds the picker context's path to that set. A dialog calls
 * init to fill the drop-down and commit to store the value in the history.
 */
#include "dlg/combo_box_item.h"

#include <exception>
#include <filesystem>
#include <string>

#include "dlg/shell_file_dialog.h"
#include "file/real_file_system.h"
#include "gui/message_box.h"
#include "settings/history_list.h"
#include "util/str.h"

ComboBoxItem::ComboBoxItem(Dialog& dialog, int controlId, HistoryList& list)
    : EditText(dialog, controlId), list_(&list), initialText_(list.current) {}

int ComboBoxItem::onCommand(int notifyCode) {
    if (notifyCode == CBN_SELCHANGE)
        showChosenEntry();
    // takeText is virtual, so the file variant moves its picker path here as well. The
    // notification counts as handled even if the text has not changed.
    if (notifyCode == CBN_SELCHANGE || notifyCode == CBN_KILLFOCUS) {
        takeText();
        return 1;
    }
    return 0;
}

void ComboBoxItem::setText(std::string_view text) {
    EditText::setText(text);
    initialText_ = text;
    lastText_ = text;
    list_->current = text;
}

void ComboBoxItem::showChosenEntry() {
    const LRESULT chosen = SendMessageW(control(), CB_GETCURSEL, 0, 0);
    if (chosen == CB_ERR)
        return;
    const LRESULT length = SendMessageW(control(), CB_GETLBTEXTLEN, chosen, 0);
    if (length == CB_ERR)
        return;
    // CB_GETLBTEXT also writes a terminating null, hence the extra character; the resize to the
    // copied length drops it again.
    std::wstring entry(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(control(), CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(entry.data()));
    if (copied == CB_ERR)
        return;
    entry.resize(static_cast<size_t>(copied));
    SetWindowTextW(control(), entry.c_str());
}

void ComboBoxItem::init() {
    SendMessageW(control(), CB_RESETCONTENT, 0, 0);
    for (const std::string& entry : list_->entries) {
        // The first empty entry ends the filling, so entries behind it are not shown.
        if (entry.empty())
            break;
        sendText(CB_ADDSTRING, entry);
    }
    // A limit of 0 means the largest length the control allows.
    SendMessageW(control(), CB_LIMITTEXT, 0, 0);
    // Passes a copy, because setText assigns to initialText_ while its argument is still being
    // read.
    setText(std::string(initialText_));
    SendMessageW(control(), CB_SETEXTENDEDUI, TRUE, 0);
}

bool ComboBoxItem::takeText() {
    const std::string now = text();
    if (now == lastText_)
        return false;
    ComboBoxItem::setText(now);
    return true;
}

// Takes the text first, so that something typed without a focus change since is stored too.
void ComboBoxItem::commit() {
    takeText();
    initialText_ = list_->current;
    list_->add(list_->current);
}

FileComboBoxItem::FileComboBoxItem(Dialog& dialog, int controlId, HistoryList& list, EditText& statusItem)
    : FileComboBoxItem(dialog, controlId, list, statusItem, RealFileSystem::shared()) {}

FileComboBoxItem::FileComboBoxItem(Dialog& dialog, int controlId, HistoryList& list, EditText& statusItem,
                                   IFileSystem& files)
    : ComboBoxItem(dialog, controlId, list), status_(&statusItem), context_(files) {
    // The base constructor has already set initialText_ from the list, so the path is known before
    // the control is filled.
    context_.setPath(initialText_);
}

void FileComboBoxItem::setText(std::string_view text) {
    ComboBoxItem::setText(text);
    context_.setPath(std::string(text));
}

bool FileComboBoxItem::takeText() {
    const std::string now = text();
    if (now == lastText_)
        return false;
    // The qualified call updates control and list without going through the override, and the path
    // is then set once below.
    ComboBoxItem::setText(now);
    context_.setPath(now);
    return true;
}

bool FileComboBoxItem::checkFolder() {
    if (context_.folderExists()) {
        // Replaces an earlier error message with a blank.
        status_->setText(" ");
        return true;
    }
    MessageBeep(MB_OK);
    status_->setText("invalid path: " + str::path_to_utf8(context_.folder()));
    return false;
}

void FileComboBoxItem::browseFile(std::string_view title) {
    try {
        context_.setTitle(std::string(title));
        ShellFileDialog picker(context_);
        if (picker.pickFile(control()))
            setText(str::path_to_utf8(context_.folder() / str::to_utf16(context_.fileName())));
    } catch (const std::exception& e) {
        win::message_box(control(), e.what(), title, MB_OK);
    }
}

void FileComboBoxItem::browseFolder(std::string_view title) {
    try {
        context_.setTitle(std::string(title));
        ShellFileDialog picker(context_);
        picker.setPickFolders(true);
        picker.startInContextFolder();
        if (picker.show(control()))
            setText(str::path_to_utf8(context_.folder() / str::to_utf16(context_.fileName())));
    } catch (const std::exception& e) {
        win::message_box(control(), e.what(), title, MB_OK);
    }
}
