// The main window's dialog commands: the comparison options, go to line,
// colours, converters, the about box and help.
#include <windows.h>

#include "app/command_ids.h"
#include "app/main_window/main_window.h"
#include "compare/item_selection.h"
#include "dlg/about_box_dialog.h"
#include "dlg/colors_dialog.h"
#include "dlg/converters_dialog.h"
#include "dlg/directory_dialog.h"
#include "dlg/goto_line_dialog.h"
#include "dlg/options_dialog.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "settings/norvo_options.h"

// Runs each settings dialog modally on the stack and acts on its result only after openModal
// returns. A new comparison is requested by sending the window IDM_REFRESH or IDM_COMPARE_AGAIN
// through SendMessageA, so that command has run before the method ends. The dialogs share
// options_, which the file, colour and converter commands write back only after acceptance. Help
// goes through help_ instead, whose error text is read after the topic or search call.
void MainWindow::showDirectoryOptions() {
    DirectoryDialog dialog(this, options_.compare);
    if (dialog.openModal() <= 0)
        return;
    // Refresh takes precedence: when the dialog sets both flags, only IDM_REFRESH is sent.
    if (dialog.refreshNeeded)
        SendMessageA(hwnd_, WM_COMMAND, IDM_REFRESH, 0);
    else if (dialog.compareAgainNeeded)
        SendMessageA(hwnd_, WM_COMMAND, IDM_COMPARE_AGAIN, 0);
}

void MainWindow::showFileOptions() {
    // The dialog works on these locals, so cancelling it leaves options_ as it was, and an
    // accepted set is stored whole before the refresh is sent.
    int32_t flags = options_.compare.flags;
    int16_t tabSize = options_.compare.tabSize;
    int32_t marginLines = options_.compare.marginLines;
    bool backup = options_.backupInEffect();
    OptionsDialog dialog(this, flags, tabSize, marginLines, backup);
    if (dialog.openModal() <= 0)
        return;
    options_.compare.flags = flags;
    options_.compare.tabSize = tabSize;
    options_.compare.marginLines = marginLines;
    options_.backup = backup;
    options_.backupOverrideSet = false;
    SendMessageA(hwnd_, WM_COMMAND, IDM_REFRESH, 0);
}

void MainWindow::showGotoLine() {
    if (view_->rowCount() <= 0)
        return;
    GotoLineDialog dialog(this);
    if (dialog.openModal() != IDOK || dialog.line < 1)
        return;
    view_->gotoLine(dialog.line);
    UpdateWindow(hwnd_);
}

void MainWindow::showAbout() {
    AboutBoxDialog dialog(this);
    dialog.openModal();
}

void MainWindow::showColors() {
    ColorsDialog dialog(this, options_.palette, options_.font);
    if (dialog.openModal() != IDOK)
        return;
    options_.palette.assign(dialog.scheme());
    repaint();
}

void MainWindow::showConverters() {
    ConvertersDialog dialog(this, options_.converterRules);
    if (dialog.openModal() <= 0)
        return;
    // The same vector the converter engine was published with.
    options_.converterRules = dialog.takeRules();
    options_.writeProfileInfo();
    // Without a loaded pair the new rules are only stored and written to the profile, as there is
    // nothing to refresh.
    if (currentSelection().bothSidesLoaded())
        SendMessageA(hwnd_, WM_COMMAND, IDM_REFRESH, 0);
}

void MainWindow::showHelp(UINT command) {
    switch (command) {
    case IDM_HELP_DESCRIPTION: help_->showTopic(HelpWindow::kDescriptionTopic); break;
    case IDM_HELP_INDEX: help_->showTopic(HelpWindow::kStartTopic); break;
    default: help_->showSearch(); break;
    }
    if (!help_->errorText().empty())
        win::message_box(hwnd_, help_->errorText(), "Help Error", MB_ICONERROR);
}
