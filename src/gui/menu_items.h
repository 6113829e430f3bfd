#pragma once
// Checking and greying menu items by command id.
#include <windows.h>

namespace win {

inline void check_menu_item(HMENU menu, UINT id, bool checked) {
    if (menu != nullptr)
        CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

inline void enable_menu_item(HMENU menu, UINT id, bool enabled) {
    if (menu != nullptr)
        EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

}  // namespace win
