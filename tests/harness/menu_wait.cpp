// Waits until the thread of a shown top-level window is tracking a menu with
// a popup open, so that a script driving the program with real keys types a
// menu item's letter only once the menu can take it: typed earlier on a busy
// machine, the letter reaches the window itself.
//
//   menu_wait <window title> <seconds>   exit 0 once a menu is open, 1 if
//                                        none opened in time, 2 on bad use
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr DWORD kPollMs = 50;
constexpr DWORD kMaxSeconds = 600;
// Longer titles are not the program's.
constexpr int kTitleChars = 512;

struct Search {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK match_title(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    wchar_t title[kTitleChars] = {};
    GetWindowTextW(window, title, kTitleChars);
    if (IsWindowVisible(window) && std::wcscmp(title, search->title) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

bool popup_menu_open(HWND window) {
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(thread, &info))
        return false;
    if ((info.flags & GUI_INMENUMODE) == 0 && info.hwndMenuOwner == nullptr)
        return false;
    // Menu mode begins before the popup shows: the popup is the menu class's
    // window of that thread, shown.
    for (HWND popup = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); popup != nullptr;
         popup = FindWindowExW(nullptr, popup, L"#32768", nullptr)) {
        if (IsWindowVisible(popup) && GetWindowThreadProcessId(popup, nullptr) == thread)
            return true;
    }
    return (info.flags & GUI_POPUPMENUMODE) != 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: menu_wait <window title> <seconds>\n", stderr);
        return 2;
    }
    const unsigned long seconds = std::wcstoul(argv[2], nullptr, 10);
    if (seconds == 0 || seconds > kMaxSeconds) {
        std::fputs("menu_wait: seconds must be 1 to 600\n", stderr);
        return 2;
    }
    const ULONGLONG deadline = GetTickCount64() + seconds * 1000ULL;
    do {
        Search search{argv[1], nullptr};
        EnumWindows(match_title, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr && popup_menu_open(search.found))
            return 0;
        Sleep(kPollMs);
    } while (GetTickCount64() < deadline);
    std::fputs("menu_wait: no menu opened\n", stderr);
    return 1;
}
