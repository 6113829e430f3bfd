/*
 * Runs a dialog from template to result: the open functions hand the class procedure to Windows,
 * and dialogProc sorts the incoming messages into help, bound items and the virtual handlers.
 * Bound items form a linked list that the dialog walks for each command it routes. Window access
 * goes through window_, which the class procedure sets before it passes a message on, so text and
 * controls can be reached from WM_INITDIALOG onwards.
 */
#include "dlg/dialog.h"

#include <commctrl.h>

#include <exception>
#include <vector>

#include "dlg/help_launcher.h"
#include "gui/window.h"
#include "util/logging.h"
#include "util/str.h"

namespace {

// getItemText reads in steps of this many wide characters.
constexpr int kTextChunk = 80;

}  // namespace

void ensure_dialog_control_classes() {
    static bool registered = false;
    // Only a successful registration is remembered, so a failed one is tried again when the next
    // dialog opens.
    if (registered)
        return;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    registered = InitCommonControlsEx(&controls) != FALSE;
}

DialogItem::DialogItem(Dialog& dialog, int controlId) : controlId_(controlId), dialog_(&dialog) {
    // The dialog keeps a plain pointer to this item, so the item must stay at its address as long
    // as the dialog handles commands.
    dialog.bind(*this);
}

HWND DialogItem::control() {
    // A failed lookup leaves null in place, so a call made before the window exists does not spoil
    // later ones.
    if (control_ == nullptr)
        control_ = GetDlgItem(dialog_->hwnd(), controlId_);
    return control_;
}

void DialogItem::setText(std::string_view text) {
    SetDlgItemTextW(dialog_->hwnd(), controlId_, str::to_utf16(text).c_str());
}

LRESULT DialogItem::sendText(UINT message, std::string_view text) {
    const std::wstring wide = str::to_utf16(text);
    // The converted text lives only until this call returns, so the message must be one whose
    // receiver copies the string at once.
    return SendDlgItemMessageW(dialog_->hwnd(), controlId_, message, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

std::string DialogItem::text() const {
    return dialog_->getItemText(controlId_);
}

Dialog::Dialog(uint16_t templateId, Window* owner, DLGPROC classProcedure)
    : templateId_(templateId), owner_(owner), classProcedure_(classProcedure) {}

void Dialog::bind(DialogItem& item) {
    // Walking the links themselves lets an empty list and a longer one be extended the same way.
    // Items keep their binding order.
    DialogItem** link = &firstItem_;
    while (*link != nullptr)
        link = &(*link)->next_;
    *link = &item;
}

HINSTANCE Dialog::moduleInstance() const {
    if (owner_ != nullptr && owner_->instance() != nullptr)
        return owner_->instance();
    return GetModuleHandleW(nullptr);
}

HWND Dialog::parentWindow(HWND parent) const {
    if (parent != nullptr)
        return parent;
    return owner_ != nullptr ? owner_->hwnd() : nullptr;
}

DLGPROC Dialog::procedureToUse() {
    if (procedureInUse_ == nullptr)
        procedureInUse_ = classProcedure_;
    return procedureInUse_;
}

INT_PTR Dialog::openModal(HWND parent) {
    ensure_dialog_control_classes();
    const DLGPROC procedure = procedureToUse();
    return DialogBoxParamA(moduleInstance(), MAKEINTRESOURCEA(templateId_), parentWindow(parent), procedure, 0);
}

HWND Dialog::createModeless(HWND parent) {
    ensure_dialog_control_classes();
    const DLGPROC procedure = procedureToUse();
    HWND window =
        CreateDialogParamA(moduleInstance(), MAKEINTRESOURCEA(templateId_), parentWindow(parent), procedure, 0);
    // On failure window_ is left alone; created_ is what tells the caller.
    created_ = window != nullptr;
    if (created_)
        window_ = window;
    return window;
}

INT_PTR Dialog::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        switch (message) {
        case WM_HELP: return showHelp();
        case WM_INITDIALOG: return onInitDialog();
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (id == kHelpButtonId && code == 0)
                return showHelp();
            for (DialogItem* item = firstItem_; item != nullptr; item = item->next_) {
                if (item->id() != id)
                    continue;
                if (item->onCommand(code) == 1)
                    return 1;
                // Later items with the same id are not asked, but the dialog's own handler still
                // is.
                break;
            }
            return onCommand(id, code);
        }
        default: return 0;
        }
    } catch (const std::exception& e) {
        logging::error("dialog {} message {:#x} failed: {}", templateId_, message, e.what());
        return 0;
    }
}

std::string Dialog::getItemText(int controlId) const {
    std::vector<wchar_t> buffer(kTextChunk + 1);
    while (true) {
        const UINT copied = GetDlgItemTextW(window_, controlId, buffer.data(), static_cast<int>(buffer.size()));
        // A full buffer may mean cut text. With 81 places, 80 copied characters force another read
        // with 161, while 79 are known to be complete.
        if (copied < buffer.size() - 1)
            return str::to_utf8(std::wstring_view(buffer.data(), copied));
        buffer.resize(buffer.size() + kTextChunk);
    }
}

int Dialog::showHelp() {
    int candidate = -1;
    HWND focus = GetFocus();
    // Focus outside this dialog leaves -1, which the lookup receives as the control id.
    if (focus != nullptr && IsChild(window_, focus))
        candidate = GetDlgCtrlID(focus);
    int topic = controlHelpTopic(candidate);
    if (topic < 0)
        topic = helpTopic();
    if (topic < 0)
        return 0;
    launch_help(window_, topic);
    return 1;
}
