#pragma once
// How a dialog opens a help topic. The help window is not part of the program
// yet; until it is, the launcher only logs the request. Tests put their own
// launcher in place to see which topic a dialog asked for.
#include <windows.h>

#include <functional>

using HelpLauncher = std::function<void(HWND dialog, int topic)>;

// Returns the previous launcher; an empty one restores the program's own.
HelpLauncher set_help_launcher(HelpLauncher launcher);
void launch_help(HWND dialog, int topic);
