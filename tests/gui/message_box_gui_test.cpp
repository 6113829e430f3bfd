// Real boxes on the display: a helper thread finds the box by its caption and
// presses a button the way a person would.
#include "gui/message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Restores the tests' default answerer (which fails on any box) afterwards.
class RealBoxes {
public:
    RealBoxes() : saved_(win::set_message_box_answerer({})) {}
    ~RealBoxes() { win::set_message_box_answerer(std::move(saved_)); }

private:
    win::MessageBoxAnswerer saved_;
};

HWND wait_for_box(const wchar_t* caption) {
    for (int i = 0; i < 200; ++i) {
        if (HWND box = FindWindowW(L"#32770", caption))
            return box;
        Sleep(25);
    }
    return nullptr;
}

// Presses `button` through the task dialog's own message; a classic message
// box ignores that message, so it is closed with Cancel after a while instead.
void press_task_dialog_button(const wchar_t* caption, int button, std::atomic<bool>& found) {
    HWND box = wait_for_box(caption);
    if (box == nullptr)
        return;
    found = true;
    PostMessageW(box, TDM_CLICK_BUTTON, button, 0);
    for (int i = 0; i < 80 && IsWindow(box); ++i)
        Sleep(25);
    if (IsWindow(box))
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

TEST(MessageBoxOnScreen, UsualSetsShowATaskDialog) {
    RealBoxes real;
    std::atomic<bool> found = false;
    std::thread clicker(press_task_dialog_button, L"Corvanta task dialog test", IDNO, std::ref(found));
    const int answer = win::message_box(nullptr, "Keep the \xE2\x82\xAC changes?", "Corvanta task dialog test",
                                        MB_YESNOCANCEL | MB_ICONQUESTION);
    clicker.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(answer, IDNO);
}

TEST(MessageBoxOnScreen, OtherButtonSetsShowAClassicBox) {
    RealBoxes real;
    std::atomic<bool> hadAbortButton = false;
    std::thread clicker([&] {
        HWND box = wait_for_box(L"Corvanta classic box test");
        if (box == nullptr)
            return;
        hadAbortButton = GetDlgItem(box, IDABORT) != nullptr;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDIGNORE, BN_CLICKED), 0);
    });
    const int answer = win::message_box(nullptr, "Disk error", "Corvanta classic box test",
                                        MB_ABORTRETRYIGNORE | MB_ICONERROR);
    clicker.join();
    EXPECT_TRUE(hadAbortButton);
    EXPECT_EQ(answer, IDIGNORE);
}

}  // namespace
