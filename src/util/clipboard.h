#pragma once
// The system clipboard, open for one operation: from construction to
// destruction. Each step leaves its failure in `error`; none throws.
#include <windows.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "util/win_error.h"

// The longest text the clipboard takes (the conversion to UTF-16 counts in
// int); a longer one is refused whole rather than cut.
constexpr size_t kMaxClipboardTextBytes = 2'147'483'647;

class Clipboard {
public:
    // Another program may hold the clipboard for a moment: one retry after
    // kRetryDelayMs.
    static constexpr DWORD kRetryDelayMs = 30;

    explicit Clipboard(HWND owner);
    ~Clipboard();
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // The text on the clipboard (UTF-8), Unicode text before ANSI text;
    // none when it holds no text or is not open.
    std::optional<std::string> getText();
    // Replaces the clipboard's contents by the text as Unicode text; nothing
    // when not open or no text is given.
    void setText(const std::optional<std::string>& text);
    // Empties the clipboard and promises Unicode text without giving it: the
    // owner window given at construction must hand it over when asked
    // (WM_RENDERFORMAT) through placeUnicodeText.
    void promiseText();

    bool opened = false;
    std::optional<WinError> error;

private:
    // Empties the clipboard to write it; false (and `error`) when it cannot.
    bool emptyForWriting();
};

// The pause before the one retry of OpenClipboard (the delay in ms). Tests
// put a function in place that lets the other holder go at that moment and
// so need no race against the clock; an empty function sleeps again. Returns
// the previous one.
using ClipboardRetryWait = std::function<void(DWORD delayMs)>;
ClipboardRetryWait set_clipboard_retry_wait(ClipboardRetryWait wait);

// Sets the text as the clipboard's Unicode text, on a clipboard that is open
// or that asked this thread's window for it; the failure, if any.
std::optional<WinError> placeUnicodeText(const std::string& text);
