#include "dlg/help_launcher.h"

#include <utility>

#include "ux/help_window.h"

namespace {

HelpLauncher& current_launcher() {
    static HelpLauncher launcher;
    return launcher;
}

}  // namespace

HelpLauncher set_help_launcher(HelpLauncher launcher) {
    return std::exchange(current_launcher(), std::move(launcher));
}

void launch_help(HWND dialog, int topic) {
    if (const HelpLauncher& launcher = current_launcher()) {
        launcher(dialog, topic);
        return;
    }
    HelpWindow::openTopic(dialog, topic);
}
