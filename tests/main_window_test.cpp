// The main window inside the test process (which carries the program's
// resources): its menu, check marks from the settings, placement and the
// settings save when it is destroyed.
#include "main_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_ids.h"
#include "norvo_options.h"
#include "support/temp_folder.h"

namespace {

class MainWindowTest : public testing::Test {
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

    // Runs the window's messages until it has posted its quit message.
    static WPARAM pump_until_quit() {
        MSG message{};
        while (GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
        return message.wParam;
    }

    testing_support::TempFolder folder_;
    std::unique_ptr<NorvoOptions> options_;
};

TEST_F(MainWindowTest, MenuChecksFollowTheSettings) {
    options_->compare.flags = 0x2;  // line numbers; matching areas hidden; no inline differences
    options_->compare.dirFlags = 0;
    options_->updateCheck = true;
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    HMENU menu = GetMenu(window.hwnd());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 6);
    const auto checked = [&](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    EXPECT_TRUE(checked(IDM_LINE_NUMBERS));
    EXPECT_TRUE(checked(IDM_HIDE_MATCHING));
    EXPECT_FALSE(checked(IDM_INLINE_DIFFERENCES));
    EXPECT_FALSE(checked(IDM_AUTO_ADJUST_COLUMNS));
    EXPECT_TRUE(checked(IDM_AUTO_UPDATE_CHECK));

    // Without a compared pair, commands that need one are grayed; the others are not.
    SendMessageA(window.hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu, 0)), 0);
    const auto grayed = [&](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    for (UINT id : {IDM_SAVE_MODIFICATIONS, IDM_BACK_TO_OVERVIEW, IDM_PRINT, IDM_SYNCHRONIZE, IDM_UNDO, IDM_COPY})
        EXPECT_TRUE(grayed(id)) << id;
    for (UINT id : {IDM_EXIT, IDM_SELECT_FILES, IDM_DIRECTORY_OPTIONS, IDM_ABOUT, IDM_CHECK_UPDATES})
        EXPECT_FALSE(grayed(id)) << id;
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

TEST_F(MainWindowTest, PlacementIsFittedAndKeptStableAcrossStarts) {
    options_->xLeft = 100000;
    options_->yTop = 100000;
    options_->cxWidth = 50;
    options_->cyHeight = 50;
    {
        MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        EXPECT_EQ(options_->cxWidth, 200);
        EXPECT_EQ(options_->cyHeight, 150);
        RECT outer{};
        GetWindowRect(window.hwnd(), &outer);
        EXPECT_EQ(outer.left, options_->xLeft);
        EXPECT_EQ(outer.right - outer.left, 200);
        DestroyWindow(window.hwnd());
        pump_until_quit();
    }
    // A window moved and closed comes back where it was, not shifted by its frame.
    options_->xLeft = 120;
    options_->yTop = 90;
    options_->cxWidth = 640;
    options_->cyHeight = 480;
    for (int start = 0; start < 3; ++start) {
        MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
        SetWindowPos(window.hwnd(), nullptr, 120, 90, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
        DestroyWindow(window.hwnd());
        pump_until_quit();
        EXPECT_EQ(options_->xLeft, 120) << "start " << start;
        EXPECT_EQ(options_->yTop, 90) << "start " << start;
        EXPECT_EQ(options_->cxWidth, 640);
        EXPECT_EQ(options_->cyHeight, 480);
    }
}

TEST_F(MainWindowTest, ClosingSavesTheSettingsAndQuitsWithZero) {
    options_->compare.tabSize = 7;
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    PostMessageA(window.hwnd(), WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(pump_until_quit(), 0u);
    EXPECT_FALSE(IsWindow(window.hwnd()));
    char value[16] = {};
    GetPrivateProfileStringA("NORVO", "Tabsize", "", value, sizeof value, options_->iniPath.c_str());
    EXPECT_STREQ(value, "7");
}

}  // namespace
