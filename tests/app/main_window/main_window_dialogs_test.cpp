// The main window's option commands: what each dialog's answer leaves in the
// settings and which command the window sends itself afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "app/command_ids.h"
#include "dlg/directory_dialog.h"
#include "dlg/goto_line_dialog.h"
#include "dlg/modal_script.h"
#include "dlg/options_dialog.h"
#include "gui/common_choosers.h"
#include "app/main_window/main_window_fixture.h"

namespace {

using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::type_into;

// Points at the running test's commands_ from the end of SetUp to the start of TearDown. It is a
// global because a window procedure gets no test object. While it is null, messages pass through
// unrecorded.
std::vector<UINT>* sent_commands = nullptr;
// The procedure that recording_procedure replaced. It must stay valid as long as the window lives,
// since every message is forwarded to it.
WNDPROC original_procedure = nullptr;

// Sees the commands the window sends itself, then lets the window run them.
LRESULT CALLBACK recording_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recording comes before forwarding, so a command stands ahead of those its handler sends.
    // LOWORD keeps the command id and drops the notification code in the high word.
    if (message == WM_COMMAND && sent_commands != nullptr)
        sent_commands->push_back(LOWORD(wParam));
    // SetWindowLongPtr may return a special handle instead of a real address, so the old procedure
    // has to go through CallWindowProc.
    return CallWindowProcA(original_procedure, window, message, wParam, lParam);
}

class MainWindowDialogsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        // Subclassing waits until the constructor is done, so whatever the window does while it is
        // being created is not recorded.
        original_procedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
            window_->hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&recording_procedure)));
        sent_commands = &commands_;
    }
    void TearDown() override {
        // Recording stops first. The procedure stays installed while the window is destroyed and
        // would otherwise go on adding to commands_.
        sent_commands = nullptr;
        // The choosers set by the font test capture its locals by reference, and those are gone
        // once the test body has returned.
        win::set_font_chooser({});
        DestroyWindow(window_->hwnd());
        pump_until_quit();
        // The object goes last, so that messages sent during destruction or pumped afterwards
        // still find a live MainWindow.
        window_.reset();
    }

    // The commands seen after the first (the one the test sent).
    std::vector<UINT> runCommand(UINT command, std::function<void(HWND)> act, std::function<HWND()> shown) {
        commands_.clear();
        // The script must exist before the command is sent: SendMessage does not return until the
        // modal dialog has closed, so nothing after it could answer the dialog.
        ModalScript script({{std::move(shown), std::move(act)}});
        SendMessageA(window_->hwnd(), WM_COMMAND, command, 0);
        EXPECT_TRUE(script.finished());
        // There is at least one entry, because the sent command itself passes through
        // recording_procedure. For example, {IDM_FILE_OPTIONS, IDM_REFRESH} gives {IDM_REFRESH}.
        return std::vector<UINT>(commands_.begin() + 1, commands_.end());
    }

    std::unique_ptr<MainWindow> window_;
    std::vector<UINT> commands_;
};

TEST_F(MainWindowDialogsTest, FileOptionsStartFromTheOverrideAndClearItOnOk) {
    // The saved value and the override disagree, so the state of the check box tells which of them
    // the dialog started from.
    options_->backup = true;
    options_->backupOverride = false;
    options_->backupOverrideSet = true;
    const auto shown = dialog_testing::shown_dialog<DialogClass<OptionsDialog>>();
    // Starts as the wrong answer, so only a reading taken inside the dialog can turn it false.
    bool backupShown = true;
    // Cancel goes first: it must send nothing and keep the override, which the second run then
    // starts from.
    EXPECT_TRUE(runCommand(IDM_FILE_OPTIONS,
                           [](HWND d) { click(d, IDCANCEL); }, shown)
                    .empty());
    EXPECT_TRUE(options_->backupOverrideSet);
    const std::vector<UINT> after = runCommand(
        IDM_FILE_OPTIONS,
        [&](HWND d) {
            backupShown = IsDlgButtonChecked(d, OptionsDialog::kBackupId) == BST_CHECKED;
            type_into(d, OptionsDialog::kTabSizeId, "7");
            click(d, OptionsDialog::kCaseId);
            click(d, IDOK);
        },
        shown);
    EXPECT_FALSE(backupShown);
    EXPECT_EQ(after, std::vector<UINT>{IDM_REFRESH});
    // The box was never clicked, so OK has stored the override's false over the saved true, and
    // the override flag is no longer needed.
    EXPECT_FALSE(options_->backup);
    EXPECT_FALSE(options_->backupOverrideSet);
    EXPECT_EQ(options_->compare.tabSize, 7);
    EXPECT_NE(options_->compare.flags & 0x8, 0);
}

TEST_F(MainWindowDialogsTest, DirectoryOptionsSendRefreshOrCompareAgainAsReported) {
    const auto shown = dialog_testing::shown_dialog<DialogClass<DirectoryDialog>>();
    struct Case {
        std::function<void(HWND)> change;
        std::vector<UINT> sent;
    };
    // The rows share one window and its options, so accepted changes carry over. In the third row
    // the level is already 5, and only the size box differs.
    const std::vector<Case> cases = {
        {[](HWND) {}, {}},
        {[](HWND d) { type_into(d, DirectoryDialog::kLevelId, "5"); }, {IDM_REFRESH}},
        {[](HWND d) { click(d, DirectoryDialog::kIgnoreSizeId); }, {IDM_COMPARE_AGAIN}},
    };
    for (const Case& c : cases) {
        const std::vector<UINT> sent = runCommand(
            IDM_DIRECTORY_OPTIONS,
            [&](HWND d) {
                c.change(d);
                click(d, IDOK);
            },
            shown);
        EXPECT_EQ(sent, c.sent);
    }
    // The same click that asked for a new comparison above must send nothing when the dialog is
    // cancelled.
    EXPECT_TRUE(runCommand(
                    IDM_DIRECTORY_OPTIONS,
                    [](HWND d) {
                        click(d, DirectoryDialog::kIgnoreSizeId);
                        click(d, IDCANCEL);
                    },
                    shown)
                    .empty());
}

TEST_F(MainWindowDialogsTest, FontsTakeTheChosenFontOnlyWhenChosen) {
    options_->font.lfHeight = -13;
    std::vector<DWORD> flags;
    // This chooser writes -20 and then reports a cancel, so the stored -13 survives only if the
    // window heeds the return value and not the edited font.
    win::set_font_chooser([&](CHOOSEFONTA& request) {
        flags.push_back(request.Flags);
        EXPECT_EQ(request.hwndOwner, window_->hwnd());
        request.lpLogFont->lfHeight = -20;
        return FALSE;
    });
    SendMessageA(window_->hwnd(), WM_COMMAND, IDM_FONTS, 0);
    EXPECT_EQ(options_->font.lfHeight, -13);
    win::set_font_chooser([&](CHOOSEFONTA& request) {
        request.lpLogFont->lfHeight = -20;
        return TRUE;
    });
    SendMessageA(window_->hwnd(), WM_COMMAND, IDM_FONTS, 0);
    EXPECT_EQ(options_->font.lfHeight, -20);
    // The second chooser records no flags, so one entry means the first was asked exactly once.
    // The assertion also guards the index below.
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0], static_cast<DWORD>(CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FIXEDPITCHONLY));
}

TEST_F(MainWindowDialogsTest, GoToLineNeedsRows) {
    // No pair shown: the command opens nothing (a dialog would wait here).
    EXPECT_EQ(SendMessageA(window_->hwnd(), WM_COMMAND, IDM_GOTO_LINE, 0), 0);
    // The return value alone would not reveal a dialog that was opened without waiting.
    EXPECT_EQ(DialogClass<GotoLineDialog>::live(), nullptr);
}

}  // namespace
