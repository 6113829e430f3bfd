#include "dlg/combo_box_item.h"

#include <exception>
#include <filesystem>
#include <string>

#include "dlg/shell_file_dialog.h"
#include "gui/message_box.h"
#include "settings/history_list.h"
#include "util/str.h"

ComboBoxItem::ComboBoxItem(Dialog& dialog, int controlId, HistoryList& list)
    : EditText(dialog, controlId), list_(&list), initialText_(list.current) {}

int ComboBoxItem::onCommand(int notifyCode) {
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

void ComboBoxItem::init() {
    SendMessageW(control(), CB_RESETCONTENT, 0, 0);
    for (const std::string& entry : list_->entries) {
        if (entry.empty())
            break;
        sendText(CB_ADDSTRING, entry);
    }
    SendMessageW(control(), CB_LIMITTEXT, 0, 0);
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

void ComboBoxItem::commit() {
    takeText();
    initialText_ = list_->current;
    list_->add(list_->current);
}

FileComboBoxItem::FileComboBoxItem(Dialog& dialog, int controlId, HistoryList& list, EditText& statusItem)
    : ComboBoxItem(dialog, controlId, list), status_(&statusItem) {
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
    ComboBoxItem::setText(now);
    context_.setPath(now);
    return true;
}

bool FileComboBoxItem::checkFolder() {
    std::error_code error;
    const std::filesystem::path folder = context_.folder();
    if (std::filesystem::is_directory(folder, error)) {
        status_->setText(" ");
        return true;
    }
    MessageBeep(MB_OK);
    status_->setText("invalid path: " + str::path_to_utf8(folder));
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
