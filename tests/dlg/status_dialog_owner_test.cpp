// The progress dialog over any window of the framework with a hold of its
// own: no main window needed.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "dlg/status_dialog.h"
#include "gui/message_hold.h"
#include "gui/window.h"

namespace {

// Puts a StatusDialog over a small framework window and follows one posted command through it.
// HoldingWindow offers its messages to a MessageHold first and records a WM_COMMAND only if the
// hold did not keep it. The command is posted while the dialog lives, poll() brings it into the
// hold, and once the dialog's scope has ended pump() lets it reach the recorded commands.
constexpr char kOwnerClass[] = "CorvantaStatusOwnerTest";
constexpr WPARAM kProbeCommand = 4242;

// A plain framework window that holds its commands back as the main window does.
class HoldingWindow : public Window {
public:
    HoldingWindow() : Window(GetModuleHandleA(nullptr)) {}

    int64_t handleMessage(UINT message, const WinMsgContext& context) override {
        // The hold has to be asked before WM_COMMAND is looked at: a kept message returns here, so
        // it is not recorded now and a second time when it is delivered later.
        if (hold.keepWhilePumping(hwnd_, message, static_cast<WPARAM>(context.wParam),
                                  static_cast<LPARAM>(context.lParam)))
            return 0;
        if (message == WM_COMMAND)
            commands.push_back(static_cast<WPARAM>(context.wParam));
        return 1;
    }

    HWND create() {
        WNDCLASSEXA cls{};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = Window::windowProc;
        cls.hInstance = instance_;
        cls.lpszClassName = kOwnerClass;
        RegisterClassExA(&cls);
        return CreateWindowExA(0, kOwnerClass, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                               instance_, this);
    }

    MessageHold hold;
    std::vector<WPARAM> commands;
};

// Empties the queue without waiting: PeekMessageA returns at once when nothing is left, so the
// loop needs no WM_QUIT to end.
void pump() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

TEST(StatusDialogOwner, OverAPlainWindowItDisablesItAndHoldsItsCommandsUntilItGoes) {
    HoldingWindow owner;
    ASSERT_NE(owner.create(), nullptr);
    {
        StatusDialog status(StatusOwner{owner, owner.hold}, 1);
        ASSERT_TRUE(status.created());
        EXPECT_EQ(GetWindow(status.hwnd(), GW_OWNER), owner.hwnd());
        EXPECT_FALSE(IsWindowEnabled(owner.hwnd()));
        EXPECT_EQ(owner.hold.liveDialogs(), 1);
        ASSERT_TRUE(PostMessageA(owner.hwnd(), WM_COMMAND, kProbeCommand, 0));
        EXPECT_FALSE(status.poll());
        EXPECT_EQ(owner.hold.heldCount(), 1u);
        EXPECT_TRUE(owner.commands.empty());
    }
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    EXPECT_EQ(owner.hold.liveDialogs(), 0);
    pump();
    EXPECT_EQ(owner.commands, std::vector<WPARAM>{kProbeCommand});
    DestroyWindow(owner.hwnd());
    pump();
}

}  // namespace
