#pragma once
// Opens a page of the product's web site in the browser. Pages come from the
// update feed or a command line, so each must pass the product host check
// before the shell sees it; a refusal or a failed start is never silent.
#include <windows.h>

#include <string>
#include <string_view>

namespace update_ui {

// Opens the page (UTF-8) with the shell's "open" verb through
// win::shell_launch. A page off the product host is not opened: a warning is
// logged. A failed start is logged and shown in a box (owner may be null)
// that gives the address. True when the shell took the page.
bool open_product_page(HWND owner, const std::string& url, std::string_view caption);

}  // namespace update_ui
