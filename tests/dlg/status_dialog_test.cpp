// The progress dialog over a real main window: what the window holds back
// while the dialog pumps its messages, a quit during an operation, a dialog
// that could not be created, the main window's enabled state given back as
// found, and the keys that cancel.
#include "dlg/status_dialog.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <gtest/gtest.h>
#include <xxhash.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window/main_window.h"
#include "settings/norvo_options.h"
#include "support/temp_folder.h"
#include "dlg/status_dialog_fixture.h"
#include "util/str.h"

namespace {

using status_dialog_testing::StatusDialogTest;

constexpr UINT kUpdateResult = WM_APP + 2;
constexpr WPARAM kProbeCommand = 7777;
// Notes every message of the kinds a progress dialog holds back, and lets it pass.
class HeldKindRecorder : public WinMode {
public:
    int64_t handleMessage(UINT message, const WinMsgContext& context) override {
        if (MessageHold::startsCommandOrEnds(message))
            seen.emplace_back(message, static_cast<WPARAM>(context.wParam));
        return 0;
    }
    std::vector<std::pair<UINT, WPARAM>> seen;
};

// A main window whose module holds no dialog template, so no dialog can be created over it.
class TemplatelessMainWindow : public MainWindow {
public:
    using MainWindow::MainWindow;
    void useModule(HINSTANCE module) { instance_ = module; }
};

TEST_F(StatusDialogTest, CommandsAndClosingWaitUntilTheLastDialogIsGoneThenRunOnceInOrder) {
    options_->compare.tabSize = 5;
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    auto recorder = std::make_shared<HeldKindRecorder>();
    window.pushMode(recorder);
    const UINT findRequest = RegisterWindowMessageW(FINDMSGSTRINGW);
    const std::vector<std::pair<UINT, WPARAM>> posted = {
        {WM_COMMAND, kProbeCommand}, {kUpdateResult, 1}, {WM_DROPFILES, 0}, {findRequest, 0}, {WM_CLOSE, 0}};
    {
        StatusDialog outer(window.statusOwner(), 1);
        outer.setStep("outer");
        {
            StatusDialog inner(window.statusOwner(), 1);
            inner.setStep("inner");
            for (const auto& [message, wParam] : posted)
                ASSERT_TRUE(PostMessageA(window.hwnd(), message, wParam, 0));
            // What the operation itself sends is not held.
            SendMessageA(window.hwnd(), WM_COMMAND, kProbeCommand + 1, 0);
            for (int i = 0; i < 400; ++i) {
                inner.progress(400, i + 1);
                if (i % 40 == 0)
                    Sleep(12);
            }
            EXPECT_EQ(window.messageHold().heldCount(), posted.size());
        }
        // One dialog is still there: nothing runs yet.
        for (int i = 0; i < 100; ++i)
            outer.progress(100, i + 1);
        EXPECT_TRUE(IsWindow(window.hwnd()));
        ASSERT_EQ(recorder->seen.size(), 1u);
        EXPECT_EQ(recorder->seen[0], std::make_pair(UINT{WM_COMMAND}, kProbeCommand + 1));
        EXPECT_EQ(iniValue("Tabsize"), "");
    }
    EXPECT_EQ(pump_until_quit(), 0u);
    EXPECT_FALSE(IsWindow(window.hwnd()));
    std::vector<std::pair<UINT, WPARAM>> expected = {{WM_COMMAND, kProbeCommand + 1}};
    expected.insert(expected.end(), posted.begin(), posted.end());
    EXPECT_EQ(recorder->seen, expected);
    EXPECT_EQ(iniValue("Tabsize"), "5");
}

// A dialog opened while the main window is already disabled (under a modal
// dialog, or under another progress dialog) leaves it disabled when it goes.
TEST_F(StatusDialogTest, ClosingGivesTheMainWindowBackTheEnabledStateItFound) {
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    for (const bool enabledBefore : {true, false}) {
        SCOPED_TRACE(enabledBefore ? "enabled" : "disabled");
        EnableWindow(window.hwnd(), enabledBefore ? TRUE : FALSE);
        {
            StatusDialog outer(window.statusOwner(), 1);
            {
                StatusDialog inner(window.statusOwner(), 1);
                EXPECT_FALSE(IsWindowEnabled(window.hwnd()));
            }
            EXPECT_FALSE(IsWindowEnabled(window.hwnd())) << "the outer dialog still runs";
        }
        EXPECT_EQ(IsWindowEnabled(window.hwnd()) != FALSE, enabledBefore);
    }
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

// Escape is the Cancel button's key, as in any dialog, and so is Enter on
// the button: the operation stops at its next call; other keys do nothing.
TEST_F(StatusDialogTest, EscapeAndEnterOnCancelStopTheOperationAsCancelDoes) {
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    const struct {
        WPARAM key;
        bool aborts;
    } cases[] = {{'A', false}, {VK_ESCAPE, true}, {VK_RETURN, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        StatusDialog status(window.statusOwner(), 1);
        ASSERT_TRUE(status.created());
        status.setStep("working");
        // The keys reach the dialog's own thread; the operation's next pass
        // over its queue has them handled before it answers.
        HWND cancel = GetDlgItem(status.hwnd(), IDCANCEL);
        PostMessageW(cancel, WM_KEYDOWN, c.key, 1);
        PostMessageW(cancel, WM_KEYUP, c.key, 0xC0000001);
        EXPECT_EQ(status.poll(), c.aborts);
        EXPECT_EQ(status.aborted(), c.aborts);
        EXPECT_TRUE(IsWindow(status.hwnd())) << "the dialog stays until the operation ends";
    }
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

TEST_F(StatusDialogTest, QuitDuringAnOperationAbortsItAndStillEndsTheMessageLoop) {
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    {
        StatusDialog status(window.statusOwner(), 2);
        status.setStep("working");
        EXPECT_FALSE(status.progress(10, 1));
        PostQuitMessage(7);
        // The operation goes on calling until it is told to stop. On a loaded
        // machine Wine can leave a quit out of one pass over the queue (the
        // pass sees it at once when a peek for it alone comes first), so the
        // stop may come one pass later, as the operation's next step would.
        bool stopped = false;
        for (int done = 2; done <= 10 && !stopped; ++done) {
            Sleep(static_cast<DWORD>(StatusDialog::kPumpIntervalMs) * 5);
            stopped = status.progress(10, done);
        }
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(status.aborted());
        EXPECT_TRUE(IsWindow(window.hwnd()));
    }
    EXPECT_EQ(pump_until_quit(), 7u);
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

TEST_F(StatusDialogTest, WithoutItsWindowItStillCountsAndAnswersAndEnablesTheMainWindowAfterwards) {
    TemplatelessMainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    window.useModule(GetModuleHandleW(L"ntdll.dll"));
    {
        StatusDialog status(window.statusOwner(), 4);
        EXPECT_FALSE(status.created());
        EXPECT_FALSE(IsWindowEnabled(window.hwnd()));
        status.setStep("first");
        status.setStep("second");
        EXPECT_EQ(status.stepIndex, 1);
        EXPECT_FALSE(status.progress(10, 5));
        EXPECT_EQ(status.barPosition, 250 + 125);
        EXPECT_FALSE(status.poll());
        EXPECT_FALSE(status.aborted());
        status.setMessage("nowhere to show this");
    }
    EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

}  // namespace
