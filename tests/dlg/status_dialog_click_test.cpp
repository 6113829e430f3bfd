// The progress dialog over a real main window through a real operation: the
// bar and the step text between calls, Cancel clicked with the real mouse,
// the main window disabled meanwhile and active again afterwards. The click
// goes through the shared display, so this program runs alone.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "dlg/status_dialog_fixture.h"
#include "util/str.h"

namespace {

using status_dialog_testing::StatusDialogTest;
using status_dialog_testing::bar_position;
using status_dialog_testing::hash_blocks;
using status_dialog_testing::step_text;

constexpr DWORD kClickWaitMs = 10000;
constexpr DWORD kClickPollMs = 50;

// Clicks at a screen point through the display itself, as a person would,
// and waits until the press and the release are in this thread's queue
// (nothing is taken out of it).
bool click_with_real_mouse(int x, int y) {
    const wchar_t program[] = L"Z:\\usr\\bin\\xdotool";
    std::wstring line = L"xdotool mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y) + L" click 1";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Wine runs a host program without giving a handle to wait on.
    if (process.hProcess != nullptr) {
        WaitForSingleObject(process.hProcess, kClickWaitMs);
        CloseHandle(process.hProcess);
    }
    if (process.hThread != nullptr)
        CloseHandle(process.hThread);
    for (DWORD waited = 0; waited < kClickWaitMs; waited += kClickPollMs) {
        if (HIWORD(GetQueueStatus(QS_MOUSEBUTTON)) & QS_MOUSEBUTTON)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kClickPollMs, QS_MOUSEBUTTON);
    }
    // The release follows the press at once; let it arrive too.
    Sleep(kClickPollMs);
    GetQueueStatus(QS_MOUSEBUTTON);
    return true;
}

TEST_F(StatusDialogTest, BarFollowsTheStepsAndARealClickOnCancelStopsTheOperation) {
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    HWND dialogWindow = nullptr;
    {
        StatusDialog status(window, 3);
        ASSERT_TRUE(status.created());
        dialogWindow = status.hwnd();
        EXPECT_TRUE(IsWindowVisible(dialogWindow));
        EXPECT_FALSE(IsWindowEnabled(window.hwnd()));

        // Before the first step a position is below the bar's start.
        EXPECT_FALSE(status.progress(10, 10));
        EXPECT_EQ(bar_position(status), 0);

        const struct {
            const char* text;
            int atStart;
        } steps[] = {{"reading", 0}, {"hashing", 333}, {"comparing", 666}};
        for (const auto& step : steps) {
            status.setStep(step.text);
            EXPECT_EQ(step_text(status), str::to_utf16(step.text));
            EXPECT_EQ(bar_position(status), step.atStart) << step.text;
            hash_blocks(status, 2000);
            EXPECT_EQ(bar_position(status), step.atStart + 333) << step.text;
        }
        // There is no fourth step: only the text changes.
        status.setStep("one more");
        EXPECT_EQ(step_text(status), L"one more");
        EXPECT_EQ(bar_position(status), 999);
        EXPECT_EQ(status.stepIndex, 2);
        EXPECT_FALSE(status.aborted());

        RECT button{};
        ASSERT_TRUE(GetWindowRect(GetDlgItem(dialogWindow, IDCANCEL), &button));
        ASSERT_TRUE(click_with_real_mouse((button.left + button.right) / 2, (button.top + button.bottom) / 2))
            << "xdotool did not start (scripts/install-host-packages.sh installs it)";
        // A step back moves no bar, but it does pump: the click is taken now.
        EXPECT_TRUE(status.progress(1000, 1));
        EXPECT_TRUE(status.aborted());
        EXPECT_TRUE(status.poll());
        // The dialog stays until the operation ends.
        EXPECT_TRUE(IsWindow(dialogWindow));
        EXPECT_FALSE(IsWindowEnabled(window.hwnd()));
    }
    EXPECT_FALSE(IsWindow(dialogWindow));
    EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
    EXPECT_EQ(GetActiveWindow(), window.hwnd());
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

}  // namespace
