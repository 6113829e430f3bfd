#pragma once
// Plain text onto the Windows clipboard, as UTF-16 (CF_UNICODETEXT), which
// every program can paste.
#include <windows.h>

#include <string_view>

// Replaces the clipboard's contents with the UTF-8 text, the owner window
// holding the clipboard meanwhile. Throws WindowsException with the failed
// call's code; the clipboard then keeps what it had, or nothing.
void put_text_on_clipboard(HWND owner, std::string_view utf8);
