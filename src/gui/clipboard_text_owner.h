#pragma once
// Puts a view's copied text on the clipboard. A large text is promised rather
// than handed over: the clipboard learns only that Unicode text is there, and
// a hidden window of this thread gives the text when a program asks for it,
// or when the window ends, so that the text outlives the view. Handing over
// a block makes Wine copy all of it through its server at once: seconds for
// a copy of a million rows, waited for at every Copy whether or not the text
// is ever pasted.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

#include "util/win_error.h"

class ClipboardTextOwner {
public:
    // Texts of this many UTF-8 bytes and more are promised; smaller ones are
    // handed over at once, so that pasting them never waits for this thread.
    static constexpr size_t kPromiseFromBytes = size_t{4} << 20;

    explicit ClipboardTextOwner(size_t promiseFromBytes = kPromiseFromBytes);
    // Hands a promised text over, then ends the window.
    ~ClipboardTextOwner();
    ClipboardTextOwner(const ClipboardTextOwner&) = delete;
    ClipboardTextOwner& operator=(const ClipboardTextOwner&) = delete;

    struct Outcome {
        bool opened = false;
        std::optional<WinError> error;
    };
    // Replaces the clipboard's contents by the text. `requester` opens the
    // clipboard for a text handed over at once.
    Outcome put(HWND requester, std::string text);

    // A text is promised and not yet handed over.
    bool holdsPromise() const { return promised_.has_value(); }
    // The hidden window that owns a promised text (none before the first).
    HWND window() const { return window_; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool ensureWindow();
    // WM_RENDERFORMAT: the clipboard asks for the text.
    void render();
    // WM_RENDERALLFORMATS and the end: the text goes on a clipboard we still own.
    void renderBeforeLeaving();

    size_t promiseFromBytes_;
    HWND window_ = nullptr;
    std::optional<std::string> promised_;
};
