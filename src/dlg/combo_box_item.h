#pragma once
// Combo boxes backed by a history list: the list's entries fill the drop-down,
// the typed or chosen text becomes the list's current value, and commit puts
// it at the front of the list. The file variant also keeps a picker context
// on the same path and offers the file and folder pickers.
#include <string>
#include <string_view>

#include "dlg/dialog.h"
#include "dlg/pick_dialog_context.h"

class HistoryList;
class IFileSystem;

class ComboBoxItem : public EditText {
public:
    ComboBoxItem(Dialog& dialog, int controlId, HistoryList& list);

    // Takes the text on CBN_SELCHANGE and CBN_KILLFOCUS; the dialog sees
    // every other notification. At CBN_SELCHANGE the edit still holds the
    // old text, so the chosen entry is read from the list and shown at once.
    int onCommand(int notifyCode) override;
    // Shows the text; it becomes the initial, the last seen and the list's
    // current value.
    void setText(std::string_view text) override;
    // Fills the drop-down from the list, newest first, and shows the initial text.
    virtual void init();
    // True when the control's text changed since it was last seen.
    virtual bool takeText();
    void commit();

    HistoryList& list() const noexcept { return *list_; }
    const std::string& initialText() const noexcept { return initialText_; }

protected:
    void showChosenEntry();

    HistoryList* list_;
    std::string initialText_;
    std::string lastText_;
};

class FileComboBoxItem : public ComboBoxItem {
public:
    FileComboBoxItem(Dialog& dialog, int controlId, HistoryList& list, EditText& statusItem);
    // Folder questions go to `files`.
    FileComboBoxItem(Dialog& dialog, int controlId, HistoryList& list, EditText& statusItem, IFileSystem& files);

    void setText(std::string_view text) override;
    bool takeText() override;
    // True when the context's folder exists; otherwise (its status
    // unreadable too) beeps and says so in the status item.
    bool checkFolder();
    // Failures are shown in a box captioned with the title; a cancelled
    // picker changes nothing.
    void browseFile(std::string_view title);
    void browseFolder(std::string_view title);

    PickDialogContext& context() noexcept { return context_; }

private:
    EditText* status_;
    PickDialogContext context_;
};
