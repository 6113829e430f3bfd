// The progress dialog over a real main window through a real operation: the
// bar and the step text between calls, Cancel clicked with the real mouse
// and Escape pressed on the real keyboard, the main window disabled
// meanwhile and active again afterwards, and keys typed ahead at the main
// window kept for it; a click taken while the operation is busy. The clicks
// and keys go through the shared display, and which window is active depends
// on every program on it, so this program runs alone.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_window/main_window.h"
#include "dlg/status_dialog_fixture.h"
#include "support/host_shell.h"
#include "util/str.h"

namespace {

using status_dialog_testing::bar_position;
using status_dialog_testing::hash_blocks;
using status_dialog_testing::StatusDialogTest;
using status_dialog_testing::step_text;

constexpr DWORD kClickWaitMs = 10000;
constexpr DWORD kClickPollMs = 50;

// A click the dialog must take on its own, posted to its button, is awaited
// this long at most.
constexpr DWORD kClickLimitMs = 10000;
constexpr DWORD kClickStepMs = 10;

// Notes whether a window is hidden on the thread that watches it.
class HidesOnThisThread {
public:
    explicit HidesOnThisThread(HWND window) {
        watched() = window;
        seen() = false;
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &HidesOnThisThread::note, nullptr, GetCurrentThreadId());
    }
    ~HidesOnThisThread() {
        UnhookWindowsHookEx(hook_);
        watched() = nullptr;
    }
    HidesOnThisThread(const HidesOnThisThread&) = delete;
    HidesOnThisThread& operator=(const HidesOnThisThread&) = delete;

    bool hooked() const { return hook_ != nullptr; }
    static bool& seen() {
        static bool hidden = false;
        return hidden;
    }

private:
    static HWND& watched() {
        static HWND window = nullptr;
        return window;
    }
    static LRESULT CALLBACK note(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && call->hwnd == watched()) {
            const bool hiding = (call->message == WM_SHOWWINDOW && call->wParam == FALSE) ||
                                (call->message == WM_WINDOWPOSCHANGING &&
                                 (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_HIDEWINDOW) != 0);
            if (hiding)
                seen() = true;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    HHOOK hook_ = nullptr;
};

// Runs xdotool with these arguments on the display, waits until it has
// ended, and then until the input has arrived where it was meant to
// (answered by `arrived`). On a busy machine xdotool can stall between two
// events: a key still on its way would come after the step it was meant for,
// or reach the next test's window.
bool xdotool_input(const std::wstring& arguments, const std::function<bool()>& arrived) {
    if (GetFileAttributesW(L"Z:\\usr\\bin\\xdotool") == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!testing_support::run_host_shell("xdotool " + str::to_utf8(arguments)))
        return false;
    for (DWORD waited = 0; waited < kClickWaitMs && !arrived(); waited += kClickPollMs)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kClickPollMs, QS_ALLINPUT);
    // The release was sent right after the press; let it arrive too.
    Sleep(kClickPollMs);
    return true;
}

// Input of these kinds is in this thread's queue (nothing is taken out of it).
std::function<bool()> queued_here(UINT kinds) {
    return [kinds] { return (HIWORD(GetQueueStatus(kinds)) & kinds) != 0; };
}

// The dialog's own thread took the input and told the operation to stop.
std::function<bool()> stopped(StatusDialog& status) {
    return [&status] { return status.aborted(); };
}

// Clicks at a screen point through the display itself, as a person would.
bool click_with_real_mouse(int x, int y, const std::function<bool()>& arrived) {
    return xdotool_input(L"mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y) + L" click 1", arrived);
}

TEST_F(StatusDialogTest, BarFollowsTheStepsAndARealClickOnCancelStopsTheOperation) {
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    HWND dialogWindow = nullptr;
    {
        StatusDialog status(window.statusOwner(), 3);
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
        ASSERT_TRUE(
            click_with_real_mouse((button.left + button.right) / 2, (button.top + button.bottom) / 2, stopped(status)))
            << "xdotool did not start (scripts/install-host-packages.sh installs it)";
        // The dialog's thread took the click; the operation hears of it at its
        // next call, a step back (which moves no bar) as any other.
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

// The dialog has the keyboard when it shows: Escape typed on the display
// stops the operation as Cancel does.
TEST_F(StatusDialogTest, EscapeOnTheRealKeyboardStopsTheOperation) {
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    {
        StatusDialog status(window.statusOwner(), 1);
        ASSERT_TRUE(status.created());
        status.setStep("working");
        hash_blocks(status, 200);
        EXPECT_FALSE(status.aborted());
        ASSERT_TRUE(xdotool_input(L"key Escape", stopped(status)))
            << "xdotool did not start (scripts/install-host-packages.sh installs it)";
        EXPECT_TRUE(status.poll());
        EXPECT_TRUE(status.aborted());
        EXPECT_TRUE(IsWindow(status.hwnd()));
    }
    EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

// The key that started an operation (F5, Ctrl+B) is often let go only once
// the operation's dialog is up: its release, older than the dialog, must not
// hold back the Escape typed at the dialog behind it.
TEST_F(StatusDialogTest, TheReleaseOfTheKeyThatStartedTheOperationDoesNotHoldBackEscape) {
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    SetForegroundWindow(window.hwnd());
    SetFocus(window.hwnd());
    ASSERT_EQ(GetFocus(), window.hwnd());
    ASSERT_TRUE(xdotool_input(L"key F5", queued_here(QS_KEY)))
        << "xdotool did not start (scripts/install-host-packages.sh installs it)";
    // The window takes the press, as its accelerator does; the release stays queued.
    MSG press{};
    ASSERT_TRUE(PeekMessageW(&press, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    ASSERT_EQ(press.wParam, static_cast<WPARAM>(VK_F5));
    {
        StatusDialog status(window.statusOwner(), 1);
        ASSERT_TRUE(status.created());
        status.setStep("comparing");
        ASSERT_TRUE(xdotool_input(L"key Escape", stopped(status)));
        EXPECT_TRUE(status.poll());
        EXPECT_TRUE(status.aborted());
    }
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

// Notes the keys the main window gets and whether an operation still ran.
class KeyRecorder : public WinMode {
public:
    explicit KeyRecorder(MainWindow& window) : window_(window) {}
    int64_t handleMessage(UINT message, const WinMsgContext& context) override {
        if (message == WM_KEYDOWN)
            seen.push_back({static_cast<WPARAM>(context.wParam), window_.messageHold().liveDialogs() > 0});
        return 0;
    }
    struct Key {
        WPARAM key;
        bool duringOperation;
        bool operator==(const Key&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Key& key) {
            return out << "key " << key.key << (key.duringOperation ? " during the operation" : " after it");
        }
    };
    std::vector<Key> seen;

private:
    MainWindow& window_;
};

// Keys typed at the main window before the operation's dialog shows (the
// window shows before its first comparison starts) are the user typing
// ahead: the window gets them once the operation has ended, in their order.
TEST_F(StatusDialogTest, KeysTypedAheadAtTheMainWindowReachItAfterTheOperation) {
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    auto recorder = std::make_shared<KeyRecorder>(window);
    window.pushMode(recorder);
    SetForegroundWindow(window.hwnd());
    SetFocus(window.hwnd());
    ASSERT_EQ(GetFocus(), window.hwnd());
    for (const wchar_t* key : {L"key Right", L"key Delete"})
        ASSERT_TRUE(xdotool_input(key, queued_here(QS_KEY)))
            << "xdotool did not start (scripts/install-host-packages.sh installs it)";
    {
        StatusDialog status(window.statusOwner(), 1);
        ASSERT_TRUE(status.created());
        status.setStep("comparing");
        hash_blocks(status, 200);
        EXPECT_FALSE(status.poll());
        EXPECT_FALSE(status.aborted());
        EXPECT_TRUE(recorder->seen.empty()) << "a key was taken in the middle of the operation";
    }
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    const std::vector<KeyRecorder::Key> expected = {{VK_RIGHT, false}, {VK_DELETE, false}};
    EXPECT_EQ(recorder->seen, expected);
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

// The dialog's window lives on a thread of its own: it takes a click on
// Cancel while the operation is busy and calls nothing, and the operation's
// thread never hides it. Hiding a top-level window waits for a window
// manager to confirm it (under Wine without one, 2 s), and that wait would
// fall on the operation's end and on the window behind the dialog. Which
// window is active afterwards is checked here, alone on the display.
TEST_F(StatusDialogTest, CancelIsTakenWhileTheOperationIsBusyAndItsThreadNeverHidesTheDialog) {
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    auto status = std::make_unique<StatusDialog>(window.statusOwner(), 1);
    ASSERT_TRUE(status->created());
    const HWND dialogWindow = status->hwnd();
    {
        HidesOnThisThread hides(dialogWindow);
        ASSERT_TRUE(hides.hooked());
        status->setStep("working");
        ASSERT_TRUE(PostMessageW(GetDlgItem(dialogWindow, IDCANCEL), BM_CLICK, 0, 0));
        for (DWORD waited = 0; waited < kClickLimitMs && !status->aborted(); waited += kClickStepMs)
            Sleep(kClickStepMs);
        EXPECT_TRUE(status->aborted()) << "the click waited for the operation to pump";
        EXPECT_TRUE(IsWindowVisible(dialogWindow)) << "the dialog stays until the operation ends";
        status.reset();
        EXPECT_FALSE(HidesOnThisThread::seen()) << "the operation's thread hid the dialog";
    }
    EXPECT_FALSE(IsWindow(dialogWindow));
    EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
    EXPECT_EQ(GetActiveWindow(), window.hwnd());
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

}  // namespace
