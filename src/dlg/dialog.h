#pragma once
// The base of every dialog: an object bound to one dialog template, whose
// controls are bound to values through DialogItems. Each dialog class has one
// static procedure and one live object (DialogClass below); the procedure
// hands every message to the object's dialogProc.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

class Dialog;
class Window;

// The binding of one control of a dialog.
class DialogItem {
public:
    DialogItem(Dialog& dialog, int controlId);
    virtual ~DialogItem() = default;
    DialogItem(const DialogItem&) = delete;
    DialogItem& operator=(const DialogItem&) = delete;

    // 1 when the notification was handled and the dialog must not see it.
    virtual int onCommand(int notifyCode) { return 0; }
    // UTF-8 text shown through the wide function, so any path survives.
    virtual void setText(std::string_view text);

    // The control's window, looked up once.
    HWND control();
    LRESULT sendText(UINT message, std::string_view text);
    std::string text() const;
    int id() const noexcept { return controlId_; }
    Dialog& dialog() const noexcept { return *dialog_; }

private:
    friend class Dialog;
    HWND control_ = nullptr;
    int controlId_;
    Dialog* dialog_;
    DialogItem* next_ = nullptr;
};

// Edit fields, static texts and list boxes that the dialog reads and writes itself.
class EditText : public DialogItem {
public:
    using DialogItem::DialogItem;
};

// The bar of the progress dialog.
class ProgressItem : public DialogItem {
public:
    using DialogItem::DialogItem;
};

class Dialog {
public:
    // The Help button every template that has one gives this id.
    static constexpr int kHelpButtonId = 9;

    Dialog(uint16_t templateId, Window* owner, DLGPROC classProcedure);
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // The one procedure body of every dialog: help first, then the first item
    // bound to the control, then onCommand. An escaping exception counts as
    // not handled, and the dialog stays open.
    virtual INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int onCommand(int id, int notifyCode) { return 0; }
    // 1 lets the dialog manager set the focus.
    virtual int onInitDialog() { return 1; }
    // A negative topic means none.
    virtual int helpTopic() { return -1; }
    virtual int controlHelpTopic(int controlId) { return helpTopic(); }

    // Opens the dialog modally over `parent` (the owner's window when null);
    // the value the dialog passed to EndDialog, or -1 when it could not open.
    INT_PTR openModal(HWND parent = nullptr);
    // Creates the dialog without a modal loop; created() tells whether it exists.
    HWND createModeless(HWND parent = nullptr);

    // The control's text as UTF-8, however long.
    std::string getItemText(int controlId) const;
    // 1 when a help topic was opened.
    int showHelp();

    HWND hwnd() const noexcept { return window_; }
    bool created() const noexcept { return created_; }
    Window* owner() const noexcept { return owner_; }
    uint16_t templateId() const noexcept { return templateId_; }

    // Set by the class procedure on every message.
    void bindWindow(HWND window) noexcept { window_ = window; }

protected:
    friend class DialogItem;
    void bind(DialogItem& item);
    HINSTANCE moduleInstance() const;
    HWND parentWindow(HWND parent) const;
    DLGPROC procedureToUse();

    uint16_t templateId_;
    HWND window_ = nullptr;
    bool created_ = false;
    Window* owner_;
    DLGPROC procedureInUse_ = nullptr;
    DLGPROC classProcedure_;
    DialogItem* firstItem_ = nullptr;
};

// Registers the common-control classes that templates name (the progress
// bar among them); done once, before the first dialog.
void ensure_dialog_control_classes();

// The static side of one dialog class: its live object and its procedure.
template <class T>
struct DialogClass {
    static T*& live() {
        static T* object = nullptr;
        return object;
    }
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        T* object = live();
        if (object == nullptr)
            return FALSE;
        object->bindWindow(window);
        return object->dialogProc(message, wParam, lParam);
    }
};
