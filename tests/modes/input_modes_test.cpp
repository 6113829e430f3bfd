// The input modes of the main window: the idle mode that swallows input but
// not commands, a right press that is either a click or a drag, the
// separator drag that stops at the line numbers, and modes that end when the
// window loses the capture or the focus.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "compare/item_selection.h"
#include "gui/bgd_progress_message.h"
#include "modes/context_menu_service.h"
#include "modes/disp_mode.h"
#include "modes/disp_mode_host.h"
#include "modes/empty_window.h"
#include "file/real_file_system.h"
#include "gui/scratch_window.h"
#include "gui/vertical_scroll.h"
#include "gui/disp_window.h"
#include "gui/disp_window_host.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "support/clipboard_turn.h"
#include "modes/mode_host.h"
#include "modes/move_modes.h"
#include "settings/norvo_options.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "modes/win_mode_list.h"

namespace {

using testing_support::TempFolder;
using testing_support::write_file;

// Notes every message that reaches it and lets it pass.
class PassingMode final : public WinMode {
public:
    // Returning 0 lets the walk go on to the next mode, so an entry in seen proves that the modes
    // in front let the message pass.
    int64_t handleMessage(UINT message, const WinMsgContext&) override {
        seen.push_back(message);
        return 0;
    }
    std::vector<UINT> seen;
};

// The idle mode stands in front of a mode that records. A swallowed message gives 1 and leaves the
// record empty; a passed one gives 0 and appears in it once. Of a left click the press is
// swallowed, while its release passes.
TEST(EmptyWindowMode, SwallowsKeysClicksAndScrollBarsButNotCommands) {
    struct Case {
        UINT message;
        bool swallowed;
    };
    const Case cases[] = {
        {WM_KEYDOWN, true},      {WM_HSCROLL, true},      {WM_VSCROLL, true},          {WM_LBUTTONDOWN, true},
        {WM_LBUTTONDBLCLK, true}, {WM_RBUTTONDOWN, true}, {WM_RBUTTONUP, true},        {WM_COMMAND, false},
        {WM_PAINT, false},       {WM_INITMENUPOPUP, false}, {WM_MOUSEMOVE, false},      {WM_LBUTTONUP, false},
    };
    for (const Case& c : cases) {
        auto below = std::make_shared<PassingMode>();
        WinModeList modes{std::make_shared<EmptyWindow>(), below};
        WinMsgContext context;
        context.wParam = c.message == WM_COMMAND ? IDM_EXIT : 0;
        EXPECT_EQ(offerToModes(modes, c.message, context), c.swallowed ? 1 : 0) << c.message;
        EXPECT_EQ(below->seen.size(), c.swallowed ? 0u : 1u) << c.message;
        EXPECT_EQ(modes.size(), 2u) << "the idle mode stays";
    }
}

// Records what the modes ask of the main window.
class RecordingModeHost final : public IDispModeHost, public IDispWindowHost {
public:
    explicit RecordingModeHost(HWND window) : window_(window) {}

    HWND hwnd() const override { return window_; }
    void setCursorKind(CursorKind kind) override { cursors.push_back(kind); }
    void pushMode(std::shared_ptr<WinMode> mode) override { modes.push_front(std::move(mode)); }
    void captureMouse() override { ++captures; }
    void endCapture() override {
        ++releases;
        cursors.push_back(CursorKind::Arrow);
    }
    IDispWindowHost& viewHost() override { return *this; }
    void updateWindow() override { ++updates; }
    void sortByHeader(bool right, int32_t column) override { sorts.push_back({right, column}); }
    void openRow(int32_t viewRow) override { opened.push_back(viewRow); }
    void centreSeparator() override {}
    void reloadPair() override {}
    bool startedWithPair() const override { return withPair; }
    size_t selectionCount() const override { return selections; }
    void updateMenuStates() override {}
    std::string title() const override { return "Corvanta"; }
    // Kept as a record and not delivered, so no window reacts. Sent and posted messages stay apart
    // because the tests check which way was taken.
    LRESULT sendMessage(UINT message, WPARAM wParam, LPARAM) override {
        sent.push_back({message, wParam});
        return 0;
    }
    void postMessage(UINT message, WPARAM wParam, LPARAM) override { posted.push_back({message, wParam}); }

    // A null rectangle means the whole window; it is noted as four times -1, which keeps it apart
    // from a real one.
    void invalidate(const RECT* rect) override { invalidated.push_back(rect ? *rect : RECT{-1, -1, -1, -1}); }
    void scroll(int, int, const RECT*) override {}
    void beep() override {}
    int messageBox(std::string_view, std::string_view, UINT) override { return IDOK; }
    HWND hwnd() override { return window_; }
    void setVScroll(int32_t, int32_t) override {}
    void setVScrollPos(int32_t) override {}
    void setHScroll(int32_t, int32_t) override {}
    void setHScrollPos(int32_t) override {}

    WinModeList modes;
    std::vector<CursorKind> cursors;
    std::vector<RECT> invalidated;
    std::vector<std::pair<bool, int32_t>> sorts;
    std::vector<int32_t> opened;
    std::vector<std::pair<UINT, WPARAM>> sent;
    std::vector<std::pair<UINT, WPARAM>> posted;
    bool withPair = false;
    size_t selections = 1;
    int captures = 0;
    int releases = 0;
    int updates = 0;

private:
    HWND window_;
};

// The two files of the pair are equal, so their rows lie in matching areas; showing those keeps
// the rows in the table for the tests to scroll through.
class ShowMatching final : public IScrollOptions {
public:
    int16_t tabSize() const override { return 4; }
    bool showsMatchingAreas() const override { return true; }
};

// A 200-line pair shown 20 rows high, scrolled to row 50.
class ModesOverAPair : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on an
    // analysed pair and a positive row pitch.
    void SetUp() override {
        std::string text;
        for (int i = 1; i <= 200; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        const std::string l = folder.file("l.txt");
        const std::string r = folder.file("r.txt");
        write_file(l, text);
        write_file(r, text);
        selection.setPaths(l, r, l, r);
        ASSERT_TRUE(selection.analyze(NullStatusIO::instance()));
        view.setModel(&selection);
        view.resetForModel();
        const ViewMetrics& m = view.metrics();
        // The height that gives 20 rows depends on the font, so the view grows pixel by pixel
        // until it reports them. m is a reference and shows the new metrics after each resize.
        int32_t h = m.textTop + m.barHeight;
        do
            view.resize(600, h++);
        while (m.rowsPerPage < 20);
        selection.setTopRow(50);
        view.refreshRows();
        pitch = view.metrics().rowPitch;
        ASSERT_GT(pitch, 0);
    }

    WinMsgContext at(int32_t x, int32_t rowY) const {
        WinMsgContext context;
        context.hit.x = x;
        context.hit.rowY = rowY;
        context.hit.rowPitch = pitch;
        return context;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. host needs the handle of window, and view is given the window, the options, host
    // and scrollOptions, so it comes after them.
    TempFolder folder;
    NorvoOptions options;
    ItemSelection selection{options.compare};
    ScratchWindow window;
    RecordingModeHost host{window.hwnd()};
    ShowMatching scrollOptions;
    DispWindow view{window.hwnd(), ViewSettings{options.compare, options.palette, options.font}, host, scrollOptions};
    int32_t pitch = 0;
};

TEST_F(ModesOverAPair, ARightPressReleasedInPlaceRunsItsActionOnceAndAMovedOneScrollsInstead) {
    // The system's drag sizes vary, so the cases are built from them. With both above 1, dragX - 1
    // is still a real movement, and the second case differs from the first.
    const int32_t dragX = GetSystemMetrics(SM_CXDRAG);
    const int32_t dragY = GetSystemMetrics(SM_CYDRAG);
    ASSERT_GT(dragX, 1);
    ASSERT_GT(dragY, 1);
    struct Case {
        const char* name;
        int32_t dx;
        int32_t dy;
        int actions;
        int32_t topAfter;
    };
    // Visible row 5 starts here. The last case releases at 8 pitches, 2.5 from the middle of that
    // row at 5.5; two whole rows count, and the top goes from 50 to 48.
    const int32_t press = 5 * pitch;
    const Case cases[] = {
        {"still", 0, 0, 1, 50},
        {"inside the drag rectangle", dragX - 1, dragY - 1, 1, 50},
        {"sideways beyond it", dragX, 0, 0, 50},
        // 2.5 rows down from the half-row reference: the rows follow, two up.
        {"down beyond it", 0, 3 * pitch, 0, 48},
    };
    for (const Case& c : cases) {
        selection.setTopRow(50);
        view.refreshRows();
        int actions = 0;
        host.modes.clear();
        host.modes.push_front(std::make_shared<RightClickDeferMode>(
            host, view, &selection, at(100, press), [&](const WinMsgContext& context) {
                ++actions;
                EXPECT_EQ(context.hit.rowY, press) << "the action sees the press";
            }));
        const int releasesBefore = host.releases;
        // The move answers 1 and the mode stays for the release. That answers -1, which takes the
        // mode off the list, and the capture is given back once, after a click as after a drag.
        EXPECT_EQ(offerToModes(host.modes, WM_MOUSEMOVE, at(100 + c.dx, press + c.dy)), 1) << c.name;
        EXPECT_EQ(offerToModes(host.modes, WM_RBUTTONUP, at(100 + c.dx, press + c.dy)), -1) << c.name;
        EXPECT_EQ(actions, c.actions) << c.name;
        EXPECT_EQ(selection.topRow(), c.topAfter) << c.name;
        EXPECT_TRUE(host.modes.empty()) << c.name;
        EXPECT_EQ(host.releases, releasesBefore + 1) << c.name;
    }
}

TEST_F(ModesOverAPair, TheSeparatorStopsAtTheLineNumbers) {
    ViewMetrics& m = view.metrics();
    m.lineNumberDigits = 4;
    ASSERT_GT(m.charWidth, 4);
    // The separator may not enter the line numbers: with 4 digits and a character width of 8 the
    // limit is 4 * 8 + 1 = 33, so a move to x = 2 stops at 33.
    const int32_t low = m.lineNumberDigits * m.charWidth + 1;
    host.modes.push_front(std::make_shared<MoveSepLine>(host, view, &selection));
    // The mode went straight into the list, past pushMode, so the capture comes from its
    // constructor.
    EXPECT_EQ(host.captures, 1);
    EXPECT_EQ(offerToModes(host.modes, WM_MOUSEMOVE, at(2, 0)), 1);
    EXPECT_EQ(m.separatorX, low);
    // Drops what the first move repainted, so the check below sees the second move alone.
    host.invalidated.clear();
    EXPECT_EQ(offerToModes(host.modes, WM_MOUSEMOVE, at(0, 0)), 1);
    EXPECT_EQ(m.separatorX, low);
    EXPECT_TRUE(host.invalidated.empty()) << "a second move beyond the limit does nothing";
    EXPECT_EQ(offerToModes(host.modes, WM_LBUTTONUP, at(0, 0)), -1);
    EXPECT_TRUE(host.modes.empty());
}

// Never asked in these tests: no right click reaches a shell menu.
class NoContextMenu final : public IContextMenuService {
public:
    bool show(HWND, const std::filesystem::path&, POINT) override {
        ADD_FAILURE() << "no shell menu expected";
        return false;
    }
};

WinMsgContext key(WPARAM code, bool shift = false, bool ctrl = false) {
    WinMsgContext context;
    context.wParam = code;
    context.shift = shift;
    context.ctrl = ctrl;
    return context;
}

// Calls the view mode directly and not through the mode list. What it pushes lands in host.modes,
// and what it asks of the window lands in host.sent or host.posted.
class ViewModeOverAPair : public ModesOverAPair {
protected:
    using Sent = std::vector<std::pair<UINT, WPARAM>>;

    // What one key sent to the main window.
    Sent press(const WinMsgContext& context) {
        // Cleared first, so the result belongs to this key alone. Posted messages are not cleared
        // here and have to be read from host.posted.
        host.sent.clear();
        mode.handleMessage(WM_KEYDOWN, context);
        return host.sent;
    }

    NoContextMenu contextMenu;
    RealFileSystem fileSystem;
    int markingAsked = 0;
    // The factory counts the requests for a marking mode and hands back an empty pointer, so the
    // view mode has to cope with getting none.
    DispMode mode{host, view, &selection, contextMenu, fileSystem, [this](const MarkingRequest&) {
                      ++markingAsked;
                      return std::shared_ptr<WinMode>();
                  }};
};

TEST_F(ViewModeOverAPair, KeysWithoutACaretOnScreenGoThroughTheKeyTable) {
    // Takes the caret away; with one on screen the plain arrow keys would move it and send
    // nothing.
    selection.setMark(-1, -1, 0);
    struct Case {
        const char* name;
        WinMsgContext key;
        Sent sent;
    };
    // The keys lead to two kinds of message: WM_COMMAND with a command id, or WM_VSCROLL with a
    // scroll code. An empty list means that the key sends nothing.
    const Case cases[] = {
        {"Ctrl+Page Down", key(VK_NEXT, false, true), {{WM_COMMAND, IDM_NEXT_FILES}}},
        {"Ctrl+Page Up", key(VK_PRIOR, false, true), {{WM_COMMAND, IDM_PREVIOUS_FILES}}},
        {"Page Down", key(VK_NEXT), {{WM_VSCROLL, SB_PAGEDOWN}}},
        {"Ctrl+Up", key(VK_UP, false, true), {{WM_VSCROLL, SB_LINEUP}}},
        {"Shift+Down starts no marking", key(VK_DOWN, true), {{WM_VSCROLL, SB_LINEDOWN}}},
        {"Tab", key(VK_TAB), {{WM_VSCROLL, scroll_next_difference}}},
        {"Backspace", key(VK_BACK), {{WM_VSCROLL, scroll_previous_difference}}},
        {"numeric +", key(VK_ADD), {{WM_VSCROLL, scroll_next_difference}}},
        {"Left", key(VK_LEFT), {{WM_COMMAND, IDM_SCROLL_LEFT}}},
        {"F2", key(VK_F2), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(press(c.key), c.sent) << c.name;
    EXPECT_EQ(markingAsked, 0);
}

TEST_F(ViewModeOverAPair, WithTheCaretOnScreenArrowsMoveItAndCtrlStillScrolls) {
    // View rows count from the top of the screen: with the top at 50, view row 3 is row 53, and
    // one step down gives view row 4 and row 54.
    view.selectViewRow(3, marked_side::Left);
    ASSERT_EQ(view.caretViewRow(), 3);
    EXPECT_EQ(press(key(VK_DOWN)), Sent{});
    EXPECT_EQ(view.caretViewRow(), 4);
    EXPECT_EQ(selection.caretRow(), 54);
    EXPECT_EQ(press(key(VK_NEXT, false, true)), (Sent{{WM_COMMAND, IDM_NEXT_FILES}})) << "even with a caret";
    EXPECT_EQ(press(key(VK_UP, false, true)), (Sent{{WM_VSCROLL, SB_LINEUP}}));
    EXPECT_EQ(press(key(VK_DOWN, true)), Sent{}) << "Shift+Down marks from the caret";
    EXPECT_EQ(markingAsked, 1);
}

TEST_F(ViewModeOverAPair, EscapeClearsTheHighlightThenStopsHashingThenLeaves) {
    view.setSearchHighlight("line", false, false);
    view.hashProgress()[3] = HashProgressEntry{};
    host.withPair = true;
    EXPECT_EQ(press(key(VK_ESCAPE)), Sent{});
    EXPECT_TRUE(view.searchHighlight().text.empty());
    EXPECT_FALSE(view.hashProgress().empty()) << "only the highlight went";
    EXPECT_EQ(press(key(VK_ESCAPE)), Sent{});
    EXPECT_TRUE(view.hashProgress().empty());
    // The whole list is compared, so the first Escape posted nothing and the second posted this
    // single message.
    EXPECT_EQ(host.posted, (Sent{{WM_APP_BGD_PROGRESS, 0}}));

    // Started on two paths with one pair open: the window closes; otherwise back to the overview.
    host.posted.clear();
    EXPECT_EQ(press(key(VK_ESCAPE)), Sent{});
    EXPECT_EQ(host.posted, (Sent{{WM_CLOSE, 0}}));
    // With a second pair open there is an overview to go back to, so the same key sends a command
    // instead of closing the window.
    host.selections = 2;
    EXPECT_EQ(press(key(VK_ESCAPE)), (Sent{{WM_COMMAND, IDM_BACK_TO_OVERVIEW}}));
}

TEST_F(ViewModeOverAPair, ARightPressInAFileViewDragsTheRowsAndItsReleaseIsSwallowed) {
    WinMsgContext context = at(100, 5 * pitch);
    context.hit.side = 1;
    // Row 55 is the top row 50 plus the 5 rows that a press at 5 * pitch lies below it. The hit is
    // filled in by hand, since no mouse position is looked up here.
    context.hit.row = 55;
    context.hit.zone = ViewHit::zoneRows;
    EXPECT_EQ(mode.handleMessage(WM_RBUTTONDOWN, context), 1);
    ASSERT_EQ(host.modes.size(), 1u);
    EXPECT_NE(dynamic_cast<MoveVertical*>(host.modes.front().get()), nullptr);
    EXPECT_EQ(dynamic_cast<RightClickDeferMode*>(host.modes.front().get()), nullptr) << "no menu in a file view";
    // The release goes to the view mode itself, past the drag mode in front, and is swallowed
    // there too.
    EXPECT_EQ(mode.handleMessage(WM_RBUTTONUP, context), 1);
}

TEST_F(ViewModeOverAPair, AClickMakesTheCaretOnItsSideAndCapturesOnlyForAMarkingMode) {
    WinMsgContext context = at(400, 5 * pitch);
    context.hit.side = 2;
    context.hit.row = 55;
    context.hit.visibleRow = 5;
    context.hit.zone = ViewHit::zoneRows;
    EXPECT_EQ(mode.handleMessage(WM_LBUTTONDOWN, context), 1);
    EXPECT_EQ(selection.caretRow(), 55);
    EXPECT_EQ(selection.markedSides(), marked_side::Right) << "a file view marks the clicked side only";
    EXPECT_EQ(markingAsked, 1);
    // The factory made nothing: no capture is left without a mode to end it.
    EXPECT_EQ(host.captures, 0);
    EXPECT_TRUE(host.modes.empty());
}

// These tests need a real window, because it is the window that turns a lost capture or focus into
// a call to the newest mode.
class MainWindowModes : public MainWindowFixture {};

// A mode that captures nothing and ends on the loss it names.
class EndingMode final : public WinMode {
public:
    EndingMode(bool onCapture, bool onFocus) : onCapture_(onCapture), onFocus_(onFocus) {}
    // 0 keeps message results out of the test: the mode can then leave the list through the loss
    // it names and not through an answer of -1.
    int64_t handleMessage(UINT, const WinMsgContext&) override { return 0; }
    bool endsOnCaptureLoss() const override { return onCapture_; }
    void onCaptureLost() override { ++captureLost; }
    bool endsOnFocusLoss() const override { return onFocus_; }
    void onFocusLost() override { ++focusLost; }
    int captureLost = 0;
    int focusLost = 0;

private:
    bool onCapture_;
    bool onFocus_;
};

TEST_F(MainWindowModes, TheNewestModeEndsOnTheLossItWaitsFor) {
    struct Case {
        const char* name;
        bool onCapture;
        bool onFocus;
        UINT loss;
        bool ends;
    };
    const Case cases[] = {
        {"focus mode, focus lost", false, true, WM_KILLFOCUS, true},
        {"focus mode, capture lost", false, true, WM_CAPTURECHANGED, false},
        {"capture mode, focus lost", true, false, WM_KILLFOCUS, false},
        {"capture mode, capture lost", true, false, WM_CAPTURECHANGED, true},
        {"neither", false, false, WM_KILLFOCUS, false},
    };
    for (const Case& c : cases) {
        MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        // The older mode would end on either loss, so its counters would show it if the window
        // asked further down the list.
        auto older = std::make_shared<EndingMode>(true, true);
        auto newest = std::make_shared<EndingMode>(c.onCapture, c.onFocus);
        window.pushMode(older);
        window.pushMode(newest);
        SendMessageA(window.hwnd(), c.loss, 0, 0);
        const bool present = std::find(window.modes().begin(), window.modes().end(), newest) != window.modes().end();
        EXPECT_EQ(present, !c.ends) << c.name;
        // The sum also catches a second call: it is 1 for a mode that ends and 0 for one that
        // stays.
        EXPECT_EQ(newest->focusLost + newest->captureLost, c.ends ? 1 : 0) << c.name;
        EXPECT_EQ(older->focusLost + older->captureLost, 0) << c.name << ": only the newest mode ends";
        DestroyWindow(window.hwnd());
        pump_until_quit();
    }
}

// A right click on the status bar offers to copy its text: chosen, the text
// is on the clipboard as Unicode; declined or without text, the clipboard
// keeps what it had.
TEST_F(ViewModeOverAPair, TheStatusBarsMenuCopiesItsLineAsUnicodeText) {
    const auto clipboard_text = [this] {
        // This start value tells a clipboard that could not be opened from one without text, which
        // gives an empty string.
        std::string text = "<not opened>";
        testing_support::with_clipboard_turn(window.hwnd(), [&](Clipboard& clipboard) {
            if (clipboard.opened)
                text = clipboard.getText().value_or("");
        });
        return text;
    };
    const auto put_marker = [this] {
        testing_support::with_clipboard_turn(window.hwnd(), [](Clipboard& clipboard) {
            ASSERT_TRUE(clipboard.opened);
            clipboard.setText("before");
            EXPECT_FALSE(clipboard.error.has_value());
        });
    };
    // The copy is what is tested, not how long Wine's bridge to the X
    // clipboard holds it after each change.
    const testing_support::ProgramWaitsItsClipboardTurn programWaits;
    struct Case {
        const char* name;
        const char* status;
        bool chosen;
        std::string expected;
        int asked;
    };
    // \xC3\xA4 is the UTF-8 form of one letter outside ASCII, so the first case also tests the way
    // to Unicode and back. In the last case there is no text to copy: the menu is not offered, and
    // its chosen flag has no effect.
    const Case cases[] = {
        {"chosen", "2 blocks \xC3\xA4nders", true, "2 blocks \xC3\xA4nders", 1},
        {"declined", "2 blocks", false, "before", 1},
        {"no status text", "", true, "before", 0},
    };
    for (const Case& c : cases) {
        put_marker();
        view.setStatusText(c.status);
        int asked = 0;
        // Takes the place of the popup menu. It refers to locals of this round, so a new one is
        // set in each case before the click.
        mode.setStatusLineMenu([&](HWND, POINT) {
            ++asked;
            return c.chosen;
        });
        WinMsgContext click = at(10, 0);
        click.hit.zone = ViewHit::zoneStatus;
        EXPECT_EQ(mode.handleMessage(WM_RBUTTONDOWN, click), 0) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(clipboard_text(), c.expected) << c.name;
        EXPECT_TRUE(host.modes.empty()) << c.name << ": no mode is pushed";
    }
}

TEST(InputModeList, RefusesAModePastItsBound) {
    WinModeList modes;
    for (size_t i = 0; i < kMaxInputModes; ++i)
        pushNewestMode(modes, std::make_shared<EmptyWindow>());
    // Made apart from the loop, so the last check can tell it from the modes already in the list.
    auto newest = std::make_shared<EmptyWindow>();
    // The refusal leaves the list as it was: the size is still the bound, and after one mode is
    // popped the same pointer is accepted.
    EXPECT_THROW(pushNewestMode(modes, newest), std::length_error);
    EXPECT_EQ(modes.size(), kMaxInputModes);
    modes.pop_front();
    pushNewestMode(modes, newest);
    EXPECT_EQ(modes.front(), newest);
}

}  // namespace
