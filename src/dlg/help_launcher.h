#pragma once
// How a dialog opens a help topic: through the help window's pages unless a
// test put its own launcher in place to see which topic a dialog asked for.
#include <windows.h>

#include <functional>

using HelpLauncher = std::function<void(HWND dialog, int topic)>;

// Returns the previous launcher; an empty one restores the program's own.
HelpLauncher set_help_launcher(HelpLauncher launcher);
void launch_help(HWND dialog, int topic);
