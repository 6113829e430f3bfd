/*
 * Puts text on the clipboard either at once or as a promise kept in promised_ and redeemed through
 * a hidden window. put chooses the way; for a promise, windowProc later receives the clipboard's
 * messages and calls render, renders before leaving, or drops the text. The window belongs to the
 * thread that first needed it, so that thread must dispatch messages and also destroy this object.
 */
#include "gui/clipboard_text_owner.h"

#include <utility>

#include "util/clipboard.h"
#include "util/logging.h"

namespace {

constexpr wchar_t kWindowClass[] = L"CorvantaClipboardText";

bool registerWindowClass(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    // The class outlives a single owner, so a later one finds it registered already; that counts
    // as success.
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

ClipboardTextOwner::ClipboardTextOwner(size_t promiseFromBytes) : promiseFromBytes_(promiseFromBytes) {}

ClipboardTextOwner::~ClipboardTextOwner() {
    if (window_ == nullptr)
        return;
    // Must come while the window still exists and owns the clipboard. Clearing the user data
    // afterwards keeps messages sent by DestroyWindow from reaching this object.
    renderBeforeLeaving();
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

bool ClipboardTextOwner::ensureWindow() {
    if (window_ != nullptr)
        return true;
    if (!registerWindowClass(&ClipboardTextOwner::windowProc))
        return false;
    window_ =
        CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr)
        return false;
    // Set only after creation, so messages during CreateWindowExW find no owner and take the
    // default path. The window keeps this address, which is why the object must stay where it is.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

ClipboardTextOwner::Outcome ClipboardTextOwner::put(HWND requester, std::string text) {
    Outcome outcome;
    // A text the clipboard cannot take is refused at once by the plain path,
    // never promised and then missing.
    if (text.size() < promiseFromBytes_ || text.size() > kMaxClipboardTextBytes || !ensureWindow()) {
        Clipboard clipboard(requester);
        clipboard.setText(text);
        outcome.opened = clipboard.opened;
        outcome.error = clipboard.error;
        return outcome;
    }
    Clipboard clipboard(window_);
    outcome.opened = clipboard.opened;
    if (!clipboard.opened) {
        outcome.error = clipboard.error;
        return outcome;
    }
    // Emptying tells the previous owner (maybe this window) to let its text go
    // first.
    clipboard.promiseText();
    outcome.error = clipboard.error;
    // Stored only after the promise is made: the WM_DESTROYCLIPBOARD for an older promise of this
    // window resets promised_ and would have wiped the new text.
    if (!outcome.error)
        promised_ = std::move(text);
    return outcome;
}

void ClipboardTextOwner::render() {
    if (!promised_)
        return;
    // Does not open the clipboard: during WM_RENDERFORMAT the asking program has it open, and
    // renderBeforeLeaving opens it beforehand. After a failure the text is kept, so a later
    // request can try again.
    if (const std::optional<WinError> error = placeUnicodeText(*promised_)) {
        logging::warn("Promised clipboard text not given: {}", error->text);
        return;
    }
    // The clipboard holds its own copy now.
    promised_.reset();
}

void ClipboardTextOwner::renderBeforeLeaving() {
    if (!promised_)
        return;
    // Another program may have taken the clipboard meanwhile; then the text
    // is no longer wanted.
    Clipboard clipboard(window_);
    // Ownership is checked with the clipboard open, when no other program can take it between
    // check and render.
    if (clipboard.opened && GetClipboardOwner() == window_)
        render();
    // Dropped even if rendering failed, as no further request is expected.
    promised_.reset();
}

LRESULT CALLBACK ClipboardTextOwner::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* owner = reinterpret_cast<ClipboardTextOwner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner != nullptr) {
        switch (message) {
        case WM_RENDERFORMAT:
            // Only Unicode text is ever promised, so a request for another format is answered with
            // nothing.
            if (wParam == CF_UNICODETEXT)
                owner->render();
            return 0;
        case WM_RENDERALLFORMATS: owner->renderBeforeLeaving(); return 0;
        case WM_DESTROYCLIPBOARD: owner->promised_.reset(); return 0;
        default: break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
