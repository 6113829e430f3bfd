/*
 * Reads, replaces or promises the clipboard's text while a Clipboard object holds it open. The
 * constructor tries to open it, waiting once through a replaceable pause, and the other methods do
 * nothing unless that succeeded. Writing empties the clipboard first and then hands over a global
 * memory block, while a promise leaves the block for later. Failures are logged and kept in the
 * object or returned, except that a read finding no text format is only kept.
 */
#include "util/clipboard.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "util/clipboard_block_text.h"
#include "util/global_memory.h"
#include "util/logging.h"

namespace {

std::mutex retryWaitMutex;
ClipboardRetryWait retryWait;

void wait_before_retry() {
    // The function is copied under the lock and called outside it, so a long wait blocks no other
    // thread and the function may itself call set_clipboard_retry_wait.
    ClipboardRetryWait wait;
    {
        std::lock_guard lock(retryWaitMutex);
        wait = retryWait;
    }
    if (wait)
        wait(Clipboard::kRetryDelayMs);
    else
        Sleep(Clipboard::kRetryDelayMs);
}

}  // namespace

ClipboardRetryWait set_clipboard_retry_wait(ClipboardRetryWait wait) {
    std::lock_guard lock(retryWaitMutex);
    return std::exchange(retryWait, std::move(wait));
}

Clipboard::Clipboard(HWND owner) {
    opened = OpenClipboard(owner) != FALSE;
    if (!opened) {
        wait_before_retry();
        opened = OpenClipboard(owner) != FALSE;
    }
    if (!opened) {
        // Read before logging, which could change the thread's last error; it describes the second
        // attempt.
        error = WinError::fromLastError();
        logging::warn("OpenClipboard failed: {}", error->text);
    }
}

Clipboard::~Clipboard() {
    if (opened)
        CloseClipboard();
}

std::optional<std::string> Clipboard::getText() {
    if (!opened)
        return std::nullopt;
    struct Source {
        UINT format;
        ClipboardTextFormat kind;
    };
    for (const Source source :
         {Source{CF_UNICODETEXT, ClipboardTextFormat::Unicode}, Source{CF_TEXT, ClipboardTextFormat::Ansi}}) {
        // The block belongs to the clipboard: locked for the read, never freed.
        HANDLE block = GetClipboardData(source.format);
        // A missing format moves on to the next one, whereas a block that cannot be locked ends
        // the read with an error.
        if (block == nullptr)
            continue;
        const void* data = GlobalLock(block);
        if (data == nullptr) {
            error = WinError::fromLastError();
            logging::warn("GlobalLock on clipboard data failed: {}", error->text);
            return std::nullopt;
        }
        std::string text = clipboard_block_text(data, GlobalSize(block), source.kind);
        GlobalUnlock(block);
        return text;
    }
    error = WinError::fromLastError();
    return std::nullopt;
}

void Clipboard::setText(const std::optional<std::string>& text) {
    if (!opened || !text)
        return;
    // Refused before the clipboard is emptied.
    if (text->size() > kMaxClipboardTextBytes) {
        error = WinError::fromCode(ERROR_NOT_ENOUGH_MEMORY);
        logging::warn("Clipboard text too long: {} bytes", text->size());
        return;
    }
    if (!emptyForWriting())
        return;
    error = placeUnicodeText(*text);
}

bool Clipboard::emptyForWriting() {
    if (EmptyClipboard())
        return true;
    error = WinError::fromLastError();
    logging::warn("EmptyClipboard failed: {}", error->text);
    return false;
}

void Clipboard::promiseText() {
    // Emptying also makes the window that opened the clipboard its owner, and the system sends the
    // later request for the text to that owner.
    if (!opened || !emptyForWriting())
        return;
    // No block: the owner renders the text when a program asks for it. The
    // call answers no handle either way, so only the error code tells.
    SetLastError(ERROR_SUCCESS);
    SetClipboardData(CF_UNICODETEXT, nullptr);
    if (GetLastError() != ERROR_SUCCESS) {
        error = WinError::fromLastError();
        logging::warn("SetClipboardData (promised text) failed: {}", error->text);
    }
}

// Neither opens nor empties the clipboard, so it serves both setText and an owner answering
// WM_RENDERFORMAT, where the clipboard must not be opened again.
std::optional<WinError> placeUnicodeText(const std::string& text) {
    if (text.size() > kMaxClipboardTextBytes)
        return WinError::fromCode(ERROR_NOT_ENOUGH_MEMORY);
    // The UTF-16 text is written straight into the block the clipboard takes:
    // no copy of a large text is made on the way.
    const int inLength = static_cast<int>(text.size());
    // MultiByteToWideChar treats a zero input length as an error, so empty text skips it and
    // yields a block holding just the terminator.
    const int units = inLength == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, text.data(), inLength, nullptr, 0);
    // One unit is added for the terminator: "é" is 2 bytes of UTF-8 but 1 unit, so the block takes
    // (1 + 1) * 2 = 4 bytes.
    const size_t bytes = (static_cast<size_t>(std::max(units, 0)) + 1) * sizeof(wchar_t);
    try {
        GlobalMemory memory(bytes);
        auto* wide = static_cast<wchar_t*>(memory.lock());
        if (units > 0)
            MultiByteToWideChar(CP_UTF8, 0, text.data(), inLength, wide, units);
        wide[std::max(units, 0)] = L'\0';
        // The block must be unlocked before the clipboard takes it; clearing the pointer keeps the
        // owner's record in step.
        GlobalUnlock(memory.handle);
        memory.locked = nullptr;
        if (SetClipboardData(CF_UNICODETEXT, memory.handle) == nullptr) {
            const WinError error = WinError::fromLastError();
            logging::warn("SetClipboardData failed: {}", error.text);
            return error;
        }
        // After success the system owns the block and this code must not free it. On the failure
        // path above, the flag stays unset because ownership has not passed.
        memory.handedOver = true;
        return std::nullopt;
    } catch (const std::exception&) {
        WinError error = WinError::fromLastError();
        // An exception need not leave a system error code, so zero is replaced to keep the
        // returned error from reading as success.
        if (error.code == 0)
            error = WinError::fromCode(ERROR_NOT_ENOUGH_MEMORY);
        logging::warn("Clipboard buffer allocation failed: {}", error.text);
        return error;
    }
}
