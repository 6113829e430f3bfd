// The main window inside the test process (which carries the program's
// resources): its menu, check marks from the settings, placement and the
// settings save when it is destroyed.
#include "main_window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "command_ids.h"
#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "main_window_fixture.h"
#include "norvo_options.h"
#include "support/temp_folder.h"

namespace {

// Builds real main windows on the test thread, drives them with window messages and direct calls,
// and reads the outcome back from the menu, the scroll bars, the input modes, the view and the
// settings. The settings in options_ go both ways: the window starts from them and writes its
// placement back, so start values must be set before it is constructed. A test that destroys its
// window then runs pump_until_quit, so that the end of one window is not met by the next.
class MainWindowTest : public MainWindowFixture {};

TEST_F(MainWindowTest, MenuChecksFollowTheSettings) {
    options_->compare.flags = 0x2;  // line numbers; matching areas hidden; no inline differences
    options_->compare.dirFlags = 0;
    options_->updateCheck = true;
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    HMENU menu = GetMenu(window.hwnd());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 6);
    // MF_BYCOMMAND searches the submenus too, so the handle of the menu bar is enough. For an id
    // that is not in the menu the call returns all bits set, which reads as checked.
    const auto checked = [&](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    EXPECT_TRUE(checked(IDM_LINE_NUMBERS));
    // The command is the reverse of its setting: bit 0x4 of the flags shows the matching areas,
    // and 0x2 leaves that bit clear, so hiding is checked.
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

// The constructor fits the stored placement and writes the result back: 50 by 50 grows to 200 by
// 150. The fitted position depends on the screen, so it is compared with the value written back
// and not with a number.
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
    // Each start takes its placement from what the last one stored, so a shift by the frame would
    // add up over the rounds.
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
    // Posted and not sent, so that the command is handled inside pump_until_quit and the whole way
    // from command to quit runs through the message loop.
    PostMessageA(window.hwnd(), WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(pump_until_quit(), 0u);
    EXPECT_FALSE(IsWindow(window.hwnd()));
    char value[16] = {};
    // Read from the file, since options_ held 7 from the start. The default is empty, so a key
    // that was not written cannot pass.
    GetPrivateProfileStringA("NORVO", "Tabsize", "", value, sizeof value, options_->iniPath.c_str());
    EXPECT_STREQ(value, "7");
}

}  // namespace

namespace {

TEST_F(MainWindowTest, ARunOfScrollsDrawsTheBarsOnceItPauses) {
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    IDispWindowHost& host = window.host();
    host.setVScroll(1000, 0);
    host.setHScroll(50, 0);
    EXPECT_FALSE(window.scrollBarsBehind());
    // These calls move the stored position at once and leave the drawing for later, so
    // GetScrollPos already gives 30 and 7 while the bars are still behind.
    for (int32_t position : {10, 20, 30})
        host.setVScrollPos(position);
    host.setHScrollPos(7);
    EXPECT_EQ(GetScrollPos(window.hwnd(), SB_VERT), 30);
    EXPECT_EQ(GetScrollPos(window.hwnd(), SB_HORZ), 7);
    EXPECT_TRUE(window.scrollBarsBehind());
    // The bars are drawn by a message once the queue runs dry; the bound
    // only keeps a broken timer from hanging the test.
    const DWORD start = GetTickCount();
    MSG msg;
    // PeekMessage returns at once on an empty queue, so the time bound is checked on each round,
    // where GetMessage could block past it.
    while (window.scrollBarsBehind() && GetTickCount() - start < 10000) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            Sleep(5);
        }
    }
    EXPECT_FALSE(window.scrollBarsBehind());
    EXPECT_EQ(GetScrollPos(window.hwnd(), SB_VERT), 30);
    // Drawing at once leaves nothing behind.
    host.setVScrollPos(900);
    EXPECT_TRUE(window.scrollBarsBehind());
    window.redrawScrollBars();
    EXPECT_FALSE(window.scrollBarsBehind());
}

TEST_F(MainWindowTest, ScrollBarsKeepThePositionInsideTheRange) {
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    IDispWindowHost& host = window.host();
    EXPECT_EQ(host.hwnd(), window.hwnd());
    // Position 250 lies past the range of 100 and is pulled back to 100; further down, -5 becomes
    // 0 and 40 is kept.
    host.setVScroll(100, 250);
    EXPECT_EQ(GetScrollPos(window.hwnd(), SB_VERT), 100);
    host.setVScrollPos(-5);
    EXPECT_EQ(GetScrollPos(window.hwnd(), SB_VERT), 0);
    host.setVScrollPos(40);
    EXPECT_EQ(GetScrollPos(window.hwnd(), SB_VERT), 40);
    host.setHScroll(-3, 7);  // a negative range counts as none
    int low = -1, high = -1;
    GetScrollRange(window.hwnd(), SB_HORZ, &low, &high);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(GetScrollPos(window.hwnd(), SB_HORZ), 0);

    // Changed after the window was built: scrollOptions() has to read the live settings and not a
    // copy made at the start.
    options_->compare.tabSize = 6;
    options_->compare.flags = 0x4;
    EXPECT_EQ(window.scrollOptions().tabSize(), 6);
    EXPECT_TRUE(window.scrollOptions().showsMatchingAreas());
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

}  // namespace

namespace {

// The number lies in the range left to applications, so Windows does not send it by itself.
// ProbeMode passes other messages on and leaves the window's normal work undisturbed.
constexpr UINT kProbe = WM_APP + 50;

// Answers the probe message with a fixed result, optionally pushing another mode first.
class ProbeMode : public WinMode {
public:
    ProbeMode(MainWindow& window, int64_t result, bool pushOther) : window_(window), result_(result), pushOther_(pushOther) {}
    int64_t handleMessage(UINT message, const WinMsgContext&) override {
        if (message != kProbe)
            return 0;
        ++seen;
        if (pushOther_)
            window_.pushMode(std::make_shared<ProbeMode>(window_, 0, false));
        return result_;
    }
    int seen = 0;

private:
    MainWindow& window_;
    int64_t result_;
    bool pushOther_;
};

// The newest mode is asked first. -1 takes a mode off the list if it is still in front and, being
// nonzero, also keeps older modes from seeing the message.
TEST_F(MainWindowTest, ModesSeeMessagesNewestFirstAndLeaveOnMinusOne) {
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    auto older = std::make_shared<ProbeMode>(window, 7, false);
    auto leaving = std::make_shared<ProbeMode>(window, -1, false);
    window.pushMode(older);
    window.pushMode(leaving);
    SendMessageA(window.hwnd(), kProbe, 0, 0);
    EXPECT_EQ(leaving->seen, 1);
    EXPECT_EQ(older->seen, 0);  // a nonzero result ends the walk
    ASSERT_EQ(window.modes().size(), 1u);
    EXPECT_EQ(window.modes().front(), older);

    // -1 from a mode that is no longer in front (it pushed one meanwhile): it stays.
    auto pusher = std::make_shared<ProbeMode>(window, -1, true);
    window.pushMode(pusher);
    SendMessageA(window.hwnd(), kProbe, 0, 0);
    // The three are older, pusher and the mode pushed while the probe was handled. Removing
    // whatever is in front on -1 would have lost the new one.
    EXPECT_EQ(window.modes().size(), 3u);
    EXPECT_NE(std::find(window.modes().begin(), window.modes().end(), pusher), window.modes().end());
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

std::string numbered(int count, int changed) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i == changed ? "changed " : "line ") + std::to_string(i) + "\r\n";
    return text;
}

TEST_F(MainWindowTest, ShowsAComparedPairAndScrollsByWheelStepsAndCommands) {
    const std::string left = (folder_.path() / L"left.txt").string();
    const std::string right = (folder_.path() / L"right.txt").string();
    testing_support::write_file(left, numbered(300, 0));
    testing_support::write_file(right, numbered(300, 150));
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    window.openStartPaths(left, right);
    EXPECT_EQ(options_->leftHistory->current, left);
    ASSERT_EQ(window.compareCurrent(), 0);
    DispWindow& view = *window.view();
    ItemSelection& pair = window.currentSelection();
    EXPECT_EQ(view.rowCount(), pair.table().rowCount());
    EXPECT_GT(view.visibleRows(), 0);

    // The delta travels in the high word of wParam. The cast to WORD keeps the bits of a negative
    // delta: -60 becomes 0xFFC4.
    auto wheel = [&](int delta, bool ctrl) {
        SendMessageA(window.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(ctrl ? MK_CONTROL : 0, static_cast<WORD>(delta)), 0);
    };
    // A wheel notch is 120. Half a notch moves nothing but is remembered, and the second half
    // completes a step of one row.
    wheel(-60, false);
    EXPECT_EQ(pair.topRow(), 0);
    wheel(-60, false);
    EXPECT_EQ(pair.topRow(), 1);
    wheel(-120, true);
    EXPECT_EQ(pair.topRow(), 1 + view.metrics().rowsPerPage);
    SendMessageA(window.hwnd(), WM_COMMAND, IDM_TOP, 0);
    EXPECT_EQ(pair.topRow(), 0);
    SendMessageA(window.hwnd(), WM_COMMAND, IDM_NEXT_DIFFERENCE, 0);
    EXPECT_GT(pair.topRow(), 100);
    EXPECT_LE(pair.topRow(), 149);
    SendMessageA(window.hwnd(), WM_COMMAND, IDM_BOTTOM, 0);
    EXPECT_EQ(pair.topRow(), view.lastTopRow() - view.metrics().rowsPerPage);

    // The separator goes back to the middle.
    view.metrics().separatorX = 40;
    SendMessageA(window.hwnd(), WM_COMMAND, IDM_CENTER_SEPARATOR, 0);
    EXPECT_EQ(view.metrics().separatorX, view.metrics().clientWidth / 2);
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

TEST_F(MainWindowTest, AComparisonThatFailsWarnsNamingTheFileAndShowsAnEmptyView) {
    const std::string left = (folder_.path() / L"left.txt").string();
    const std::string missing = (folder_.path() / L"absent-right.txt").string();
    testing_support::write_file(left, numbered(5, 0));
    std::vector<std::string> boxes;
    // Replaces the real box, which would wait for a click. The answerer holds boxes by reference,
    // so the previous one has to be put back before the test returns.
    const win::MessageBoxAnswerer previous =
        win::set_message_box_answerer([&boxes](HWND, std::string_view text, std::string_view caption, UINT type) {
            boxes.push_back(std::string(caption) + "|" + std::string(text));
            EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
            return IDOK;
        });
    {
        // The inner block ends the window before the answerer is put back, so a box shown during
        // its destruction is still recorded.
        MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        window.openStartPaths(left, missing);
        EXPECT_EQ(window.compareCurrent(), -1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Corvanta|The comparison could not be completed.\n\n", 0), 0u) << boxes[0];
        EXPECT_NE(boxes[0].find("absent-right.txt"), std::string::npos) << boxes[0];
        EXPECT_LE(window.view()->rowCount(), 0);
        EXPECT_TRUE(IsWindow(window.hwnd()));
        DestroyWindow(window.hwnd());
        pump_until_quit();
    }
    win::set_message_box_answerer(previous);
}

}  // namespace
