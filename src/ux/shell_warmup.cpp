#include "ux/shell_warmup.h"

#include <windows.h>
#include <shlobj.h>

#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "util/com_ref.h"
#include "ux/shell_context_menu.h"

namespace {

constexpr DWORD kPathChars = MAX_PATH;
// How often a waiting stop handles what was sent to its thread.
constexpr std::chrono::milliseconds kPumpStep{10};

void build_menu_once(IShellFolder* desktop, const std::filesystem::path& path) {
    if (!path.has_parent_path() || !path.has_filename())
        return;
    ComRef<IMalloc> allocator = task_allocator();
    ItemIdList parent = shell_parse_name(allocator.get(), desktop, path.parent_path().wstring());
    ComRef<IShellFolder> folder;
    if (FAILED(desktop->BindToObject(parent.get(), nullptr, IID_IShellFolder, folder.putVoid())))
        return;
    ComRef<IMalloc> second = task_allocator();
    ItemIdList child = shell_parse_name(second.get(), folder.get(), path.filename().wstring());
    ShellMenu menu = ContextMenu::getMenu(folder.get(), child);
    HMENU popup = CreatePopupMenu();
    if (popup == nullptr)
        return;
    menu.menu->QueryContextMenu(popup, 0, menu_ids::kFirst, menu_ids::kLast, CMF_EXPLORE);
    DestroyMenu(popup);
}

}  // namespace

void warm_up_shell(const std::atomic<bool>& stop) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::vector<std::filesystem::path> paths;
    wchar_t buffer[kPathChars] = {};
    if (GetWindowsDirectoryW(buffer, kPathChars) > 0)
        paths.emplace_back(buffer);
    if (GetModuleFileNameW(nullptr, buffer, kPathChars) > 0)
        paths.emplace_back(buffer);
    {
        ComRef<IShellFolder> desktop;
        if (SUCCEEDED(SHGetDesktopFolder(desktop.put()))) {
            for (const std::filesystem::path& path : paths) {
                if (stop)
                    break;
                try {
                    build_menu_once(desktop.get(), path);
                } catch (const std::exception&) {
                    // A shell that cannot give the menu now will be asked again on a right click.
                }
            }
        }
    }
    if (SUCCEEDED(com))
        CoUninitialize();
}

ShellWarmup::ShellWarmup(Body body) : body_(std::move(body)) {}

ShellWarmup::~ShellWarmup() {
    stop();
}

void ShellWarmup::start() {
    if (thread_.joinable())
        return;
    try {
        thread_ = std::thread([state = state_, body = body_] {
            body(state->stop);
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
            state->ended.notify_all();
        });
    } catch (const std::system_error&) {
        // No warm-up: the first menu loads the extensions itself.
    }
}

bool ShellWarmup::stop(std::chrono::milliseconds wait) {
    if (!thread_.joinable())
        return true;
    state_->stop = true;
    // The shell on that thread may send to this one's windows or apartment:
    // what arrives meanwhile is handled, or the two would wait for each other.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool ended = false;
    while (true) {
        {
            std::unique_lock<std::mutex> lock(state_->mutex);
            ended = state_->ended.wait_for(lock, kPumpStep, [this] { return state_->done; });
        }
        if (ended || std::chrono::steady_clock::now() >= deadline)
            break;
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (ended) {
        thread_.join();
        return true;
    }
    // Its state lives on with it.
    thread_.detach();
    return false;
}
