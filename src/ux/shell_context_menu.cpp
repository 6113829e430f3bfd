/*
 * Shows the shell's context menu for a path and runs the command picked from it.
 * ShellContextMenuService::show creates a ContextMenu, whose handle() resolves the path to a
 * parent folder and a child identifier, and invokeCommand then builds, tracks and invokes the
 * menu. While TrackPopupMenu runs its modal loop, the owner's window procedure can pass menu
 * messages to forwardMenuMessage, which finds the live menu through the shared MenuSlot. Failed
 * shell calls on the way to the menu, and a failed command, are thrown as WindowsError, so cleanup
 * rests on destructors.
 */
#include "ux/shell_context_menu.h"

#include <shlwapi.h>

#include <utility>

#include "util/logging.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

// Threads are not counted here; the log lines keep their shape.
constexpr int kThreadFigure = 0;

// Clears the flag however the request ends.
class MenuUpScope {
public:
    explicit MenuUpScope(MenuSlot& slot) : slot_(slot) { slot_.menuUp = true; }
    ~MenuUpScope() { slot_.menuUp = false; }
    MenuUpScope(const MenuUpScope&) = delete;
    MenuUpScope& operator=(const MenuUpScope&) = delete;

private:
    MenuSlot& slot_;
};

// The popup menu, destroyed however the request ends; the slot's active
// menu goes with it.
class TrackedMenu {
public:
    TrackedMenu(MenuSlot& slot) : slot_(slot), menu_(CreatePopupMenu()) {
        // Throwing from the constructor means the destructor does not run, so DestroyMenu is not
        // called on a null handle.
        if (menu_ == nullptr)
            throw WindowsError::fromLastError();
    }
    // The slot points at a local of invokeCommand, so it is cleared here before that object goes,
    // also when an exception unwinds.
    ~TrackedMenu() {
        slot_.active = nullptr;
        DestroyMenu(menu_);
    }
    TrackedMenu(const TrackedMenu&) = delete;
    TrackedMenu& operator=(const TrackedMenu&) = delete;
    HMENU get() const { return menu_; }

private:
    MenuSlot& slot_;
    HMENU menu_;
};

// The list must be relative to the desktop folder, the root of the shell's namespace.
ComRef<IShellFolder> bind_folder(IShellFolder* desktop, const ItemIdList& list) {
    ComRef<IShellFolder> folder;
    const HRESULT hr = desktop->BindToObject(list.get(), nullptr, IID_IShellFolder, folder.putVoid());
    if (FAILED(hr))
        throw WindowsError::fromHresult(hr, "BindToObject");
    return folder;
}

}  // namespace

ComRef<IMalloc> task_allocator() {
    ComRef<IMalloc> allocator;
    const HRESULT hr = CoGetMalloc(1, allocator.put());
    if (FAILED(hr))
        throw WindowsError::fromHresult(hr, "CoGetMalloc");
    return allocator;
}

ItemIdList shell_parse_name(IMalloc* allocator, IShellFolder* folder, const std::wstring& name) {
    ItemIdList list(allocator);
    // ParseDisplayName takes a non-const string, so it gets a copy of the name.
    std::wstring writable = name;
    const HRESULT hr = folder->ParseDisplayName(nullptr, nullptr, writable.data(), nullptr, list.put(), nullptr);
    if (FAILED(hr))
        throw WindowsError::fromHresult(hr, "ParseDisplayName");
    return list;
}

void WinContextMenu::handleMenuMsg(ShellMenu* active, UINT message, WPARAM wParam, LPARAM lParam) {
    if (active == nullptr || !active->menu) {
        logging::warn("handleMenuMsg: no active context menu");
        return;
    }
    // The casts below rely on getMenu having set the version together with the pointer it stored;
    // changing one without the other would call through the wrong interface.
    if (active->version == 3) {
        LRESULT result = 0;
        auto* menu3 = static_cast<IContextMenu3*>(active->menu.get());
        const HRESULT hr = menu3->HandleMenuMsg2(message, wParam, lParam, &result);
        if (FAILED(hr))
            logging::warn("HandleMenuMsg2 failed: hr={:#x}", static_cast<uint32_t>(hr));
    } else if (active->version == 2) {
        static_cast<IContextMenu2*>(active->menu.get())->HandleMenuMsg(message, wParam, lParam);
    }
}

ContextMenu::ContextMenu(std::wstring path, HWND owner, int32_t x, int32_t y, ComRef<IShellFolder> desktop,
                         MenuSlot& slot)
    : path_(std::move(path)), owner_(owner), x_(x), y_(y), desktop_(std::move(desktop)), slot_(slot) {}

ContextMenu::~ContextMenu() {
    slot_.active = nullptr;
}

// Counts from start_, which invokeCommand sets first. The clock is steady, so a change of the
// system time does not distort the figures.
int64_t ContextMenu::elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

bool ContextMenu::handle() {
    if (slot_.menuUp) {
        logging::info("[CTXMENU] ignoring right-click for '{}': a menu is already up", str::to_utf8(path_));
        return false;
    }
    // Raised only after the check above; otherwise a refused request would lower the flag of the
    // menu already up when it ended.
    MenuUpScope up(slot_);
    return PathIsRootW(path_.c_str()) ? showForRoot() : showForItem();
}

// A drive root such as "C:\" has no parent directory to bind to, so it is looked up as a child of
// the Computer folder.
bool ContextMenu::showForRoot() {
    ComRef<IMalloc> allocator = task_allocator();
    PIDLIST_ABSOLUTE computer = nullptr;
    const HRESULT hr = SHGetKnownFolderIDList(FOLDERID_ComputerFolder, 0, nullptr, &computer);
    if (FAILED(hr))
        throw WindowsError::fromHresult(hr, "SHGetKnownFolderIDList");
    // SHGetKnownFolderIDList hands over a list from the task allocator, which the caller must
    // free; the holder takes that on.
    ItemIdList computerList(allocator.get());
    *computerList.put() = computer;
    ComRef<IShellFolder> folder = bind_folder(desktop_.get(), computerList);
    ItemIdList child = shell_parse_name(allocator.get(), folder.get(), path_);
    return invokeCommand(folder.get(), child);
}

// For "C:\Docs\a.txt" the desktop parses "C:\Docs", and the folder bound from it parses "a.txt",
// giving the single-level child that GetUIObjectOf expects.
bool ContextMenu::showForItem() {
    const std::filesystem::path path(path_);
    ComRef<IMalloc> allocator = task_allocator();
    ItemIdList parent = shell_parse_name(allocator.get(), desktop_.get(), path.parent_path().wstring());
    ComRef<IShellFolder> folder = bind_folder(desktop_.get(), parent);
    ComRef<IMalloc> second = task_allocator();
    ItemIdList child = shell_parse_name(second.get(), folder.get(), path.filename().wstring());
    return invokeCommand(folder.get(), child);
}

ShellMenu ContextMenu::getMenu(IShellFolder* folder, const ItemIdList& child) {
    ShellMenu result;
    PCUITEMID_CHILD items[] = {reinterpret_cast<PCUITEMID_CHILD>(child.get())};
    const HRESULT hr = folder->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr, result.menu.putVoid());
    if (FAILED(hr) || !result.menu)
        throw WindowsError::fromHresult(hr, "GetUIObjectOf, QueryInterface");
    ComRef<IContextMenu> newer;
    // The newest interface is tried first. IContextMenu3 derives from IContextMenu2 and that from
    // IContextMenu, so either pointer can be kept in the same field and cast back by version.
    if (SUCCEEDED(result.menu->QueryInterface(IID_IContextMenu3, newer.putVoid()))) {
        result.menu = std::move(newer);
        result.version = 3;
    } else if (SUCCEEDED(result.menu->QueryInterface(IID_IContextMenu2, newer.putVoid()))) {
        result.menu = std::move(newer);
        result.version = 2;
    } else {
        result.version = 1;
    }
    return result;
}

bool ContextMenu::invokeCommand(IShellFolder* folder, const ItemIdList& child) {
    start_ = std::chrono::steady_clock::now();
    const std::string shown = str::to_utf8(path_);
    logging::info("[CTXMENU] open '{}': begin, {} threads", shown, kThreadFigure);
    // Declared before the popup, so it is destroyed after it: the popup's destructor clears the
    // slot while this object still exists.
    ShellMenu menu = getMenu(folder, child);
    TrackedMenu popup(slot_);
    // A success code carries a number derived from the command identifiers used, so it need not be
    // S_OK and only FAILED is tested.
    const HRESULT queried = menu.menu->QueryContextMenu(popup.get(), 0, menu_ids::kFirst, menu_ids::kLast, CMF_EXPLORE);
    if (FAILED(queried))
        throw WindowsError::fromHresult(queried);
    logging::info("[CTXMENU] queryContextMenu done after {} ms, cmType={}, threads {} -> {} ({:+})", elapsedMs(),
                  menu.version, kThreadFigure, kThreadFigure, kThreadFigure);
    // Must be set before tracking starts, as the menu messages arrive inside TrackPopupMenu. A
    // version 1 menu has no message method, so the slot stays null and forwardMenuMessage returns
    // false.
    slot_.active = menu.version >= 2 ? &menu : nullptr;
    POINT at{x_, y_};
    ClientToScreen(owner_, &at);
    logging::info("[CTXMENU] trackPopupMenu: entering modal loop at {} ms, {} threads", elapsedMs(), kThreadFigure);
    // With TPM_RETURNCMD the result is the chosen identifier, or 0 when nothing was chosen; this
    // is why kFirst is 1 and not 0.
    const UINT command = static_cast<UINT>(TrackPopupMenu(popup.get(), TPM_RETURNCMD, at.x, at.y, 0, owner_, nullptr));
    logging::info("[CTXMENU] trackPopupMenu returned cmd={} after {} ms, threads {} -> {} ({:+})", command, elapsedMs(),
                  kThreadFigure, kThreadFigure, kThreadFigure);
    if (command >= menu_ids::kFirst && command <= menu_ids::kLast) {
        CMINVOKECOMMANDINFO invoke{};
        invoke.cbSize = sizeof(invoke);
        invoke.hwnd = owner_;
        // The shell expects the offset from the first identifier, not the identifier itself:
        // command 5 becomes verb 4. The largest offset, 29999, fits the 16 bits that
        // MAKEINTRESOURCEA keeps.
        invoke.lpVerb = MAKEINTRESOURCEA(command - menu_ids::kFirst);
        invoke.nShow = SW_SHOWNORMAL;
        const HRESULT hr = menu.menu->InvokeCommand(&invoke);
        if (FAILED(hr))
            throw WindowsError::fromHresult(hr);
    }
    logging::info("[CTXMENU] done: {} ms total, threads {} -> {} ({:+} for this menu)", elapsedMs(), kThreadFigure,
                  kThreadFigure, kThreadFigure);
    return command != 0;
}

bool ShellContextMenuService::show(HWND owner, const std::filesystem::path& path, POINT screen) {
    // ContextMenu takes client coordinates, and invokeCommand turns them back for TrackPopupMenu.
    // With the client area's origin at (100, 50), screen point (500, 300) is stored as (400, 250).
    ScreenToClient(owner, &screen);
    ComRef<IShellFolder> desktop;
    const HRESULT hr = SHGetDesktopFolder(desktop.put());
    if (FAILED(hr))
        throw WindowsError::fromHresult(hr, "SHGetDesktopFolder");
    ContextMenu request(path.wstring(), owner, screen.x, screen.y, std::move(desktop), slot_);
    const bool chosen = request.handle();
    slot_.active = nullptr;
    return chosen;
}

bool ShellContextMenuService::forwardMenuMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // False tells the caller that no shell menu took the message, so it can handle the message
    // itself.
    if (slot_.active == nullptr)
        return false;
    WinContextMenu::handleMenuMsg(slot_.active, message, wParam, lParam);
    return true;
}
