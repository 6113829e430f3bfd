#pragma once
// The shell's context menu of a file or folder, as the view's input mode
// opens it. Tests give a fake.
#include <windows.h>

#include <filesystem>

class IContextMenuService {
public:
    virtual ~IContextMenuService() = default;
    // Shows the menu of `path` at the screen point; true when the user ran
    // one of its commands. Throws when the shell cannot give a menu.
    virtual bool show(HWND owner, const std::filesystem::path& path, POINT screen) = 0;
    // While a menu is up, its owner-drawn and popup messages go to it: true
    // when it took the message.
    virtual bool forwardMenuMessage(UINT message, WPARAM wParam, LPARAM lParam) { return false; }
};
