// The main window inside the test process (which carries the program's
// resources): its menu, check marks from the settings, placement and the
// settings save when it is destroyed.
#include "app/main_window/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "compare/item_selection.h"
#include "bgd/bgd_queue.h"
#include "gui/bgd_progress_message.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "gui/view_layout.h"
#include "app/main_window/main_window_fixture.h"
#include "settings/norvo_options.h"
#include "support/temp_folder.h"

namespace {

class MainWindowTest : public MainWindowFixture {};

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

namespace {

TEST_F(MainWindowTest, ARunOfScrollsDrawsTheBarsOnceItPauses) {
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    IDispWindowHost& host = window.host();
    host.setVScroll(1000, 0);
    host.setHScroll(50, 0);
    EXPECT_FALSE(window.scrollBarsBehind());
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

    options_->compare.tabSize = 6;
    options_->compare.flags = 0x4;
    EXPECT_EQ(window.scrollOptions().tabSize(), 6);
    EXPECT_TRUE(window.scrollOptions().showsMatchingAreas());
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

}  // namespace

namespace {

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

TEST_F(MainWindowTest, ModesSeeMessagesNewestFirstAndLeaveOnMinusOne) {
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    // Nothing is compared yet: the idle mode is the only one.
    ASSERT_EQ(window.modes().size(), 1u);
    auto older = std::make_shared<ProbeMode>(window, 7, false);
    auto leaving = std::make_shared<ProbeMode>(window, -1, false);
    window.pushMode(older);
    window.pushMode(leaving);
    SendMessageA(window.hwnd(), kProbe, 0, 0);
    EXPECT_EQ(leaving->seen, 1);
    EXPECT_EQ(older->seen, 0);  // a nonzero result ends the walk
    ASSERT_EQ(window.modes().size(), 2u);
    EXPECT_EQ(window.modes().front(), older);

    // -1 from a mode that is no longer in front (it pushed one meanwhile): it stays.
    auto pusher = std::make_shared<ProbeMode>(window, -1, true);
    window.pushMode(pusher);
    SendMessageA(window.hwnd(), kProbe, 0, 0);
    EXPECT_EQ(window.modes().size(), 4u);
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

    auto wheel = [&](int delta, bool ctrl) {
        SendMessageA(window.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(ctrl ? MK_CONTROL : 0, static_cast<WORD>(delta)), 0);
    };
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
    // The last row whole on the last whole row of the page.
    SendMessageA(window.hwnd(), WM_COMMAND, IDM_BOTTOM, 0);
    EXPECT_EQ(pair.topRow(), pair.table().rowCount() - rows_that_fit(view.metrics()));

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
    const win::MessageBoxAnswerer previous =
        win::set_message_box_answerer([&boxes](HWND, std::string_view text, std::string_view caption, UINT type) {
            boxes.push_back(std::string(caption) + "|" + std::string(text));
            EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
            return IDOK;
        });
    {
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

// Sees the hashing messages before the window does, and lets them pass.
class HashTickCounter final : public WinMode {
public:
    int64_t handleMessage(UINT message, const WinMsgContext& context) override {
        if (message == WM_APP_BGD_PROGRESS)
            ++progressMessages;
        if (message == WM_TIMER && context.wParam == kHashTimerId)
            ++ticks;
        return 0;
    }
    static constexpr uint64_t kHashTimerId = 1;
    int ticks = 0;
    int progressMessages = 0;
};

// Rows of a folder pair whose sizes and times agree wait for their contents;
// the background pass decides them while the window refreshes every 100 ms,
// never once per finished file.
TEST_F(MainWindowTest, BackgroundHashingSettlesRowsAndMovesTheStatusWithoutAMessageStorm) {
    namespace fs = std::filesystem;
    constexpr int kFiles = 600;
    constexpr int kEveryDifferent = 3;
    const fs::path left = folder_.path() / L"a";
    const fs::path right = folder_.path() / L"b";
    fs::create_directories(left);
    fs::create_directories(right);
    const fs::file_time_type stamp = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (int i = 0; i < kFiles; ++i) {
        const std::wstring name = L"f" + std::to_wstring(i) + L".txt";
        const std::string text = "content " + std::to_string(1000 + i) + "\n";
        std::string other = text;
        if (i % kEveryDifferent == 0)
            other[0] = 'C';
        testing_support::write_file(left / name, text);
        testing_support::write_file(right / name, other);
        fs::last_write_time(left / name, stamp);
        fs::last_write_time(right / name, stamp);
    }
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    window.openStartPaths(left.string(), right.string());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(window.compareCurrent(), 0);
    DispWindow& view = *window.view();
    auto counter = std::make_shared<HashTickCounter>();
    window.pushMode(counter);
    const std::string firstStatus = view.statusText();

    // Runs the messages until the pass is done and the timer has stopped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool timerStopped = false;
    while (std::chrono::steady_clock::now() < deadline) {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        if (!view.queue().busy() && view.hashProgress().empty()) {
            // Idle: a tick or two stop the timer, and no tick comes after that.
            Sleep(350);
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            const int afterStop = counter->ticks;
            Sleep(350);
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            if (counter->ticks == afterStop) {
                timerStopped = true;
                break;
            }
            continue;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(timerStopped) << "the refresh timer kept running while idle";

    size_t different = 0;
    for (const DiffRow& row : window.currentSelection().table().rows) {
        EXPECT_EQ(row.loadFlags() & RowFlags::ContentPending, 0u) << "a row was left undecided";
        if (row.left >= 0 && row.right >= 0 && (row.loadFlags() & RowFlags::Different) != 0)
            ++different;
    }
    EXPECT_EQ(different, static_cast<size_t>((kFiles + kEveryDifferent - 1) / kEveryDifferent));
    // The timer's ticks moved the status from the undecided counts to the
    // decided ones. (How many texts the ticks saw on the way depends on the
    // machine: under load the whole pass can end between two ticks.)
    EXPECT_NE(view.statusText(), firstStatus);
    EXPECT_GE(counter->ticks, 1);
    // One refresh per tick of 100 ms at most, whatever number of files finished.
    EXPECT_LE(counter->ticks, elapsedMs / 100 + 2) << "over " << elapsedMs << " ms";
    EXPECT_LE(counter->progressMessages, kFiles * 2);
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

// The compared files are closed while the window is inactive; scrolling it
// then (the wheel reaches an inactive window) must still show every row.
TEST_F(MainWindowTest, AnInactiveWindowScrolledByTheWheelStillShowsItsRows) {
    const std::string left = (folder_.path() / L"left.txt").string();
    const std::string right = (folder_.path() / L"right.txt").string();
    testing_support::write_file(left, numbered(400, 0));
    testing_support::write_file(right, numbered(400, 200));
    MainWindow window(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    window.openStartPaths(left, right);
    ASSERT_EQ(window.compareCurrent(), 0);
    ItemSelection& pair = window.currentSelection();
    DispWindow& view = *window.view();
    // Read far down once, so that the files' read positions are past the top.
    SendMessageA(window.hwnd(), WM_COMMAND, IDM_BOTTOM, 0);
    UpdateWindow(window.hwnd());
    SendMessageA(window.hwnd(), WM_COMMAND, IDM_TOP, 0);
    UpdateWindow(window.hwnd());

    SendMessageA(window.hwnd(), WM_KILLFOCUS, 0, 0);
    for (int notch = 0; notch < 5; ++notch)
        SendMessageA(window.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    UpdateWindow(window.hwnd());
    ASSERT_GT(pair.topRow(), 0);
    // What the rows painted show, as the cache of the shown rows holds it.
    view.refreshRows();
    int32_t checked = 0;
    for (int32_t v = 0; v < view.visibleRows() && v < view.rowCache().entryCount(); ++v) {
        if (view.rowCache().tableRow(v) < 0)
            break;
        const CachedRow& shown = view.rowCache().entries[static_cast<size_t>(v)];
        for (const auto* side : {&shown.left, &shown.right}) {
            ASSERT_TRUE(side->text.has_value()) << "view row " << v;
            EXPECT_EQ(side->text->rfind("line " + std::to_string(pair.topRow() + v + 1), 0), 0u)
                << "view row " << v << ": " << *side->text;
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

}  // namespace
