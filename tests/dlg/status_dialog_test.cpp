// The progress dialog over a real main window: the bar and the step text
// through a real operation, Cancel clicked with the real mouse, the main
// window disabled meanwhile, and what the window holds back while the dialog
// pumps its messages.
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

#include "main_window.h"
#include "norvo_options.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

constexpr UINT kUpdateResult = WM_APP + 2;
constexpr WPARAM kProbeCommand = 7777;
constexpr DWORD kClickWaitMs = 10000;
constexpr DWORD kClickPollMs = 50;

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

class StatusDialogTest : public testing::Test {
protected:
    void SetUp() override {
        registerMainWindowClass(GetModuleHandleW(nullptr));
        options_ = std::make_unique<NorvoOptions>([this] {
            SettingsFolders folders;
            folders.program = folder_.path();
            return folders;
        });
        options_->iniPath = (folder_.path() / L"corvanta.ini").string();
        options_->storage.setPath(options_->iniPath);
    }

    static WPARAM pump_until_quit() {
        MSG message{};
        while (GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
        return message.wParam;
    }

    std::string iniValue(const char* key) const {
        char value[32] = {};
        GetPrivateProfileStringA("NORVO", key, "", value, sizeof value, options_->iniPath.c_str());
        return value;
    }

    testing_support::TempFolder folder_;
    std::unique_ptr<NorvoOptions> options_;
};

int bar_position(const StatusDialog& dialog) {
    return static_cast<int>(SendDlgItemMessageW(dialog.hwnd(), StatusDialog::kBarId, PBM_GETPOS, 0, 0));
}

std::wstring step_text(const StatusDialog& dialog) {
    wchar_t text[128] = {};
    GetDlgItemTextW(dialog.hwnd(), StatusDialog::kTextId, text, 128);
    return text;
}

// Real work for one step: hashes blocks, reporting each one.
uint64_t hash_blocks(StatusDialog& status, int blocks) {
    std::vector<unsigned char> block(4096);
    uint64_t sum = 0;
    for (int i = 0; i < blocks; ++i) {
        block[static_cast<size_t>(i) % block.size()] = static_cast<unsigned char>(i);
        sum += XXH3_64bits(block.data(), block.size());
        if (status.progress(blocks, i + 1))
            break;
    }
    return sum;
}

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

TEST_F(StatusDialogTest, CommandsAndClosingWaitUntilTheLastDialogIsGoneThenRunOnceInOrder) {
    options_->compare.tabSize = 5;
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    auto recorder = std::make_shared<HeldKindRecorder>();
    window.pushMode(recorder);
    const UINT findRequest = RegisterWindowMessageW(FINDMSGSTRINGW);
    const std::vector<std::pair<UINT, WPARAM>> posted = {
        {WM_COMMAND, kProbeCommand}, {kUpdateResult, 1}, {WM_DROPFILES, 0}, {findRequest, 0}, {WM_CLOSE, 0}};
    {
        StatusDialog outer(window, 1);
        outer.setStep("outer");
        {
            StatusDialog inner(window, 1);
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

TEST_F(StatusDialogTest, QuitDuringAnOperationAbortsItAndStillEndsTheMessageLoop) {
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    {
        StatusDialog status(window, 2);
        status.setStep("working");
        EXPECT_FALSE(status.progress(10, 1));
        PostQuitMessage(7);
        // Long enough for the next call to pump: the tick count moves in
        // steps of up to 16 ms.
        Sleep(static_cast<DWORD>(StatusDialog::kPumpIntervalMs) * 5);
        EXPECT_TRUE(status.progress(10, 2));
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
        StatusDialog status(window, 4);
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
