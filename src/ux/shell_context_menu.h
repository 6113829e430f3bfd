#pragma once
// The Windows shell's own context menu of a file or folder: the path turned
// into shell item identifiers, the menu built, tracked and its choice
// invoked, the owner-drawn menu messages forwarded while it is up, and a
// second request refused while one is up.
#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "modes/context_menu_service.h"
#include "util/com_ref.h"
#include "ux/item_id_list.h"

// The shell's menu object with the newest interface it offers.
struct ShellMenu {
    ComRef<IContextMenu> menu;  // holds the IContextMenu2 or 3 when version is 2 or 3
    int32_t version = 0;
};

// The menu being tracked, which the menu messages go to.
struct MenuSlot {
    ShellMenu* active = nullptr;  // null unless a version 2 or 3 menu is tracked
    bool menuUp = false;
};

namespace menu_ids {
constexpr UINT kFirst = 1;
constexpr UINT kLast = 30000;
}  // namespace menu_ids

// ParseDisplayName of a name relative to the folder. Throws WindowsError
// "ParseDisplayName".
ItemIdList shell_parse_name(IMalloc* allocator, IShellFolder* folder, const std::wstring& name);

// The task allocator. Throws WindowsError "CoGetMalloc".
ComRef<IMalloc> task_allocator();

namespace WinContextMenu {
// Forwards a menu message to the menu; nothing for version 1.
void handleMenuMsg(ShellMenu* active, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace WinContextMenu

class ContextMenu {
public:
    // `x`, `y`: the click in the owner's client coordinates.
    ContextMenu(std::wstring path, HWND owner, int32_t x, int32_t y, ComRef<IShellFolder> desktop, MenuSlot& slot);
    ~ContextMenu();
    ContextMenu(const ContextMenu&) = delete;
    ContextMenu& operator=(const ContextMenu&) = delete;

    // True when a command was chosen; false when a menu is up already.
    bool handle();
    bool showForRoot();
    bool showForItem();
    bool invokeCommand(IShellFolder* folder, const ItemIdList& child);
    static ShellMenu getMenu(IShellFolder* folder, const ItemIdList& child);

private:
    int64_t elapsedMs() const;

    std::wstring path_;
    HWND owner_;
    int32_t x_;
    int32_t y_;
    ComRef<IShellFolder> desktop_;
    MenuSlot& slot_;
    std::chrono::steady_clock::time_point start_{};
};

class ShellContextMenuService final : public IContextMenuService {
public:
    bool show(HWND owner, const std::filesystem::path& path, POINT screen) override;
    bool forwardMenuMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The version of the menu being tracked; 0 when none.
    int32_t activeVersion() const { return slot_.active != nullptr ? slot_.active->version : 0; }
    bool menuUp() const { return slot_.menuUp; }

private:
    MenuSlot slot_;
};
