/*
 * Puts text on the clipboard in two stages: the UTF-16 copy is made in global memory first, and
 * only then is the clipboard opened, emptied and given the memory. A failure in the first stage
 * thus leaves the clipboard untouched. Two scope guards free the memory and close the clipboard
 * when a step throws.
 */
#include "gui/clipboard_text.h"

#include <cstring>
#include <string>
#include <utility>

#include "util/str.h"
#include "util/windows_exception.h"

namespace {

// Global memory until the clipboard takes it.
class GlobalMemory {
public:
    // SetClipboardData requires memory allocated as moveable, hence the GlobalLock before writing
    // to it.
    explicit GlobalMemory(size_t bytes) : handle_(GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (handle_ == nullptr)
            throw WindowsException(WinError::fromLastError(), "GlobalAlloc failed");
    }
    ~GlobalMemory() {
        if (handle_ != nullptr)
            GlobalFree(handle_);
    }
    // Leaves the source null, so that only one of the two objects frees the block.
    GlobalMemory(GlobalMemory&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    GlobalMemory& operator=(GlobalMemory&&) = delete;
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;

    HGLOBAL get() const noexcept { return handle_; }
    // The clipboard owns it now.
    void release() noexcept { handle_ = nullptr; }

private:
    HGLOBAL handle_;
};

// The clipboard open for the owner until the scope ends.
class OpenClipboardScope {
public:
    explicit OpenClipboardScope(HWND owner) {
        if (!OpenClipboard(owner))
            throw WindowsException(WinError::fromLastError(), "OpenClipboard failed");
    }
    ~OpenClipboardScope() { CloseClipboard(); }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
};

}  // namespace

void put_text_on_clipboard(HWND owner, std::string_view utf8) {
    const std::wstring text = str::to_utf16(utf8);
    // One more unit for the NUL that ends CF_UNICODETEXT: "abc" takes 8 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    GlobalMemory memory(bytes);
    void* target = GlobalLock(memory.get());
    if (target == nullptr)
        throw WindowsException(WinError::fromLastError(), "GlobalLock failed");
    std::memcpy(target, text.c_str(), bytes);
    GlobalUnlock(memory.get());

    OpenClipboardScope open(owner);
    if (!EmptyClipboard())
        throw WindowsException(WinError::fromLastError(), "EmptyClipboard failed");
    // On failure the block is still ours, and GlobalMemory frees it; after success the system owns
    // it, and freeing it here would pull it from under the clipboard.
    if (SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr)
        throw WindowsException(WinError::fromLastError(), "SetClipboardData failed");
    memory.release();
}
