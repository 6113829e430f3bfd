#include "util/clipboard.h"

#include <cstring>

#include "util/clipboard_block_text.h"
#include "util/global_memory.h"
#include "util/logging.h"
#include "util/str.h"

Clipboard::Clipboard(HWND owner) {
    opened = OpenClipboard(owner) != FALSE;
    if (!opened) {
        Sleep(kRetryDelayMs);
        opened = OpenClipboard(owner) != FALSE;
    }
    if (!opened) {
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
    for (const Source source : {Source{CF_UNICODETEXT, ClipboardTextFormat::Unicode},
                                Source{CF_TEXT, ClipboardTextFormat::Ansi}}) {
        // The block belongs to the clipboard: locked for the read, never freed.
        HANDLE block = GetClipboardData(source.format);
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
    if (!EmptyClipboard()) {
        error = WinError::fromLastError();
        logging::warn("EmptyClipboard failed: {}", error->text);
        return;
    }
    const std::wstring wide = str::to_utf16(*text);
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    try {
        GlobalMemory memory(bytes);
        std::memcpy(memory.lock(), wide.c_str(), bytes);
        GlobalUnlock(memory.handle);
        memory.locked = nullptr;
        if (SetClipboardData(CF_UNICODETEXT, memory.handle) != nullptr) {
            memory.handedOver = true;
        } else {
            error = WinError::fromLastError();
            logging::warn("SetClipboardData failed: {}", error->text);
        }
    } catch (const std::exception&) {
        error = WinError::fromLastError();
        if (error->code == 0)
            error = WinError::fromCode(ERROR_NOT_ENOUGH_MEMORY);
        logging::warn("Clipboard buffer allocation failed: {}", error->text);
    }
}
