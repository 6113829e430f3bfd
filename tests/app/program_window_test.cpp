// The built program in window mode, as a user starts it: its main window
// with the full menu, the boxes of -V, -h and a bad option, and the exit codes.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "gui/gdi_handles.h"
#include "gui/scoped_font.h"
#include "gui/text_font.h"
#include "settings/norvo_options.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/wine.h"
#include "util/exit_codes.h"
#include "util/str.h"

namespace {

// The row pitch of the view's text font.
struct MemoryCanvasFont {
    explicit MemoryCanvasFont(const LOGFONTA& stored) {
        MemoryDc dc(CreateCompatibleDC(nullptr));
        auto font = create_text_font(stored);
        SelectedObject selected(dc.get(), font->get());
        TEXTMETRICA tm{};
        GetTextMetricsA(dc.get(), &tm);
        rowPitch = tm.tmHeight + tm.tmExternalLeading + 1;
    }
    int rowPitch = 0;
};

struct Found {
    DWORD processId;
    const wchar_t* className;
    const wchar_t* caption = nullptr;  // null: any
    HWND window = nullptr;
};

BOOL CALLBACK find_top_window(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<Found*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    wchar_t caption[64] = {};
    if (found->caption != nullptr)
        GetWindowTextW(window, caption, 64);
    if (owner == found->processId && std::wstring(name) == found->className &&
        (found->caption == nullptr || std::wstring(caption) == found->caption)) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

HWND top_window_of(DWORD processId, const wchar_t* className, const wchar_t* caption = nullptr) {
    Found found{processId, className, caption};
    EnumWindows(&find_top_window, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

// The program's top window of `className`, or null when the program ends or
// none shows in time.
HWND wait_for_window(testing_support::ChildProcess& program, const wchar_t* className,
                     const wchar_t* caption = nullptr) {
    for (int i = 0; i < 400; ++i) {
        if (HWND window = top_window_of(program.id(), className, caption))
            return window;
        if (program.waitForExit(25) != STILL_ACTIVE)
            return nullptr;
    }
    return nullptr;
}

// Started without paths the program asks for a pair first: the selection
// dialog is cancelled, which leaves the empty main window.
void cancel_selection_dialog(testing_support::ChildProcess& program) {
    HWND dialog = wait_for_window(program, L"#32770", L"Select Directories/Files");
    ASSERT_NE(dialog, nullptr) << "no selection dialog";
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    for (int i = 0; i < 400 && IsWindow(dialog); ++i)
        Sleep(25);
    EXPECT_FALSE(IsWindow(dialog)) << "the selection dialog stayed";
}

// corvanta.exe started in `folder` with %APPDATA% pointing there too, so its
// settings file lands in the test's own folder.
class RunningProgram : public testing_support::ChildProcess {
public:
    RunningProgram(const std::filesystem::path& folder, const std::wstring& arguments)
        : ChildProcess(with_appdata(folder, L"\"" + std::wstring(CORVANTA_EXE) + L"\" " + arguments), folder) {}

private:
    static std::wstring with_appdata(const std::filesystem::path& folder, std::wstring commandLine) {
        SetEnvironmentVariableW(L"APPDATA", folder.c_str());
        return commandLine;
    }
};

TEST(ProgramWindow, ShowsTheMainWindowWithItsMenuAndSavesSettingsOnClose) {
    testing_support::TempFolder folder;
    RunningProgram program(folder.path(), L"");
    ASSERT_TRUE(program.started());
    cancel_selection_dialog(program);
    HWND main = wait_for_window(program, L"NORVO");
    ASSERT_NE(main, nullptr) << "no main window";
    HMENU menu = GetMenu(main);
    ASSERT_NE(menu, nullptr);
    if (GetMenuItemCount(menu) < 0 && testing_support::running_under_wine()) {
        // Wine keeps menus per process; the menu is read in-process by MainWindowTest.
    } else {
        std::vector<std::wstring> titles;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t title[64] = {};
            GetMenuStringW(menu, i, title, 64, MF_BYPOSITION);
            titles.emplace_back(title);
        }
        EXPECT_EQ(titles, (std::vector<std::wstring>{L"&File", L"&Edit", L"&View", L"&Split", L"&Options", L"&Help"}));
    }
    wchar_t caption[64] = {};
    GetWindowTextW(main, caption, 64);
    EXPECT_STREQ(caption, L"Corvanta");

    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForExit(), DWORD{exit_code::Success});
    const std::filesystem::path ini = folder.path() / L"Corvanta" / L"corvanta.ini";
    ASSERT_TRUE(std::filesystem::exists(ini));
    char value[32] = {};
    GetPrivateProfileStringA("NORVO", "DirOptionsVersion", "", value, sizeof value, ini.string().c_str());
    EXPECT_STREQ(value, "2");
}

// The hash cache beside the settings file: made at start-up when the setting
// is on, and closed at exit (SQLite removes the write-ahead log of a closed
// database, so none is left).
TEST(ProgramWindow, OpensTheHashCacheBesideItsSettingsOnlyWhenSwitchedOnAndClosesItAtExit) {
    struct Case {
        const char* settings;
        bool cacheFile;
    };
    const Case cases[] = {{"", true}, {"[NORVO]\r\nHashCache=0\r\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        testing_support::TempFolder folder;
        const std::filesystem::path settingsFolder = folder.path() / L"Corvanta";
        if (*c.settings != '\0') {
            std::filesystem::create_directories(settingsFolder);
            testing_support::write_file(settingsFolder / L"corvanta.ini", c.settings);
        }
        RunningProgram program(folder.path(), L"");
        ASSERT_TRUE(program.started());
        cancel_selection_dialog(program);
        HWND main = wait_for_window(program, L"NORVO");
        ASSERT_NE(main, nullptr) << "no main window";
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.waitForExit(), DWORD{exit_code::Success});
        EXPECT_EQ(std::filesystem::exists(settingsFolder / L"hashcache.db"), c.cacheFile);
        EXPECT_FALSE(std::filesystem::exists(settingsFolder / L"hashcache.db-wal"));
    }
}

struct BoxCase {
    const wchar_t* arguments;
    DWORD exitCode;
};

class ProgramBox : public testing::TestWithParam<BoxCase> {};

TEST_P(ProgramBox, ShowsItsBoxWithoutAMainWindow) {
    testing_support::TempFolder folder;
    RunningProgram program(folder.path(), GetParam().arguments);
    ASSERT_TRUE(program.started());
    HWND box = wait_for_window(program, L"#32770");
    ASSERT_NE(box, nullptr) << "no box";
    wchar_t caption[64] = {};
    GetWindowTextW(box, caption, 64);
    EXPECT_STREQ(caption, L"Corvanta");
    EXPECT_EQ(top_window_of(program.id(), L"NORVO"), nullptr);
    // The task dialog takes its own button message; a classic box takes WM_COMMAND.
    PostMessageW(box, TDM_CLICK_BUTTON, IDOK, 0);
    if (program.waitForExit(3000) == STILL_ACTIVE && IsWindow(box))
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(program.waitForExit(), GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramBox, testing::Values(
    BoxCase{L"-V", exit_code::Success},
    BoxCase{L"--version", exit_code::Success},
    BoxCase{L"-h", exit_code::Success},
    BoxCase{L"-z left right", exit_code::CommandLineError},
    BoxCase{L"-t 0 left right", exit_code::CommandLineError},
    BoxCase{L"left right third", exit_code::CommandLineError}));

// The client area of another program's window as the screen shows it:
// checks from outside read pixels, not the program's own state.
class ClientPixels {
public:
    explicit ClientPixels(HWND window) {
        RECT client{};
        GetClientRect(window, &client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        width_ = client.right;
        height_ = client.bottom;
        HDC screen = GetDC(nullptr);
        MemoryDc memory(CreateCompatibleDC(screen));
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        BitmapHandle bitmap(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        {
            SelectedObject selected(memory.get(), bitmap.get());
            BitBlt(memory.get(), 0, 0, width_, height_, screen, origin.x, origin.y, SRCCOPY);
            GdiFlush();
            const auto* words = static_cast<const uint32_t*>(bits);
            pixels_.assign(words, words + static_cast<size_t>(width_) * static_cast<size_t>(height_));
        }
        ReleaseDC(nullptr, screen);
    }
    int width() const { return width_; }
    int height() const { return height_; }
    bool same(const ClientPixels& other) const {
        return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
    }
    uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF; }
    int count(uint32_t rgb) const {
        int n = 0;
        for (uint32_t p : pixels_)
            n += (p & 0xFFFFFF) == rgb ? 1 : 0;
        return n;
    }
    // The downward shift of `later` against this picture in rows [top, bottom)
    // of columns [left, right), 0 when none up to `most` pixels matches.
    int shiftUp(const ClientPixels& later, int left, int right, int top, int bottom, int most) const {
        for (int k = 1; k <= most; ++k) {
            bool same = true;
            for (int y = top; y + k < bottom && same; ++y)
                for (int x = left; x < right && same; ++x)
                    same = later.at(x, y) == at(x, y + k);
            if (same)
                return k;
        }
        return 0;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};

constexpr uint32_t yellow = 0xFFFF00;

std::string pair_lines(bool right) {
    std::string text;
    for (int i = 1; i <= 120; ++i) {
        text += (right && i == 5 ? "line 5 CHANGED" : "line " + std::to_string(i)) + "\r\n";
        if (right && i == 10)
            text += "inserted a\r\ninserted b\r\ninserted c\r\n";
    }
    return text;
}

TEST(ProgramWindow, ShowsTwoFilesGivenOnTheCommandLineSideBySideAndScrollsOneRowPerWheelNotch) {
    testing_support::TempFolder folder;
    testing_support::write_file(folder.path() / L"left.txt", pair_lines(false));
    testing_support::write_file(folder.path() / L"right.txt", pair_lines(true));
    RunningProgram program(folder.path(), L"left.txt right.txt");
    ASSERT_TRUE(program.started());
    HWND main = wait_for_window(program, L"NORVO");
    ASSERT_NE(main, nullptr) << "no main window";

    // The changed and inserted rows show on the difference background.
    int shownYellow = 0;
    for (int i = 0; i < 200 && shownYellow == 0; ++i) {
        Sleep(25);
        shownYellow = ClientPixels(main).count(yellow);
    }
    EXPECT_GT(shownYellow, 0) << "no difference background shown";
    // The comparison has ended once its progress dialog has gone.
    for (int i = 0; i < 400 && top_window_of(program.id(), L"#32770", L"Please Wait...") != nullptr; ++i)
        Sleep(25);
    // Under load the progress dialog may still be going away: the picture
    // to compare with is one that stays the same for a moment.
    ClientPixels before(main);
    for (int i = 0; i < 100; ++i) {
        Sleep(50);
        ClientPixels again(main);
        const bool settled = again.same(before);
        before = std::move(again);
        if (settled)
            break;
    }

    NorvoOptions options;
    MemoryCanvasFont measured(options.font);
    SendMessageW(main, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(200, 200));
    const int top = before.height() / 5;
    const int bottom = before.height() * 3 / 4;
    int shift = 0;
    for (int i = 0; i < 200 && shift == 0; ++i) {
        Sleep(25);
        shift = before.shiftUp(ClientPixels(main), 2, before.width() / 2 - 8, top, bottom, 60);
    }
    EXPECT_EQ(shift, measured.rowPitch);

    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForExit(), DWORD{exit_code::Success});
}

// Keys as the keyboard gives them, to the window that has the focus: each
// one pressed in order, then all released in the opposite order.
void press_keys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    const auto add = [&inputs](WORD key, DWORD up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        const bool extended = key == VK_END || key == VK_HOME || key == VK_UP || key == VK_DOWN;
        input.ki.dwFlags = up | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
        inputs.push_back(input);
    };
    for (WORD key : keys)
        add(key, 0);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
        add(*key, KEYEVENTF_KEYUP);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The picture once it stays the same for a moment.
ClientPixels settled_pixels(HWND window) {
    ClientPixels before(window);
    for (int i = 0; i < 100; ++i) {
        Sleep(50);
        ClientPixels again(window);
        const bool settled = again.same(before);
        before = std::move(again);
        if (settled)
            break;
    }
    return before;
}

// Polls the picture until `holds` is true of it, for at most 10 seconds.
template <class Condition>
bool wait_for_picture(HWND window, Condition holds) {
    for (int i = 0; i < 400; ++i) {
        if (holds(ClientPixels(window)))
            return true;
        Sleep(25);
    }
    return false;
}

// A run of pixels of one colour down a column, bottom exclusive.
struct Band {
    int top = -1;
    int bottom = -1;
    int height() const { return bottom - top; }
};

// The runs of `rgb` down column x above y = `end`, from the top.
std::vector<Band> bands_of(const ClientPixels& picture, uint32_t rgb, int x, int end) {
    std::vector<Band> bands;
    for (int y = 0; y < end; ++y) {
        if (picture.at(x, y) != rgb)
            continue;
        if (bands.empty() || bands.back().bottom != y)
            bands.push_back({y, y});
        bands.back().bottom = y + 1;
    }
    return bands;
}

uint32_t pixel_of(COLORREF colour) {
    return (static_cast<uint32_t>(GetRValue(colour)) << 16) | (static_cast<uint32_t>(GetGValue(colour)) << 8) |
           GetBValue(colour);
}

// The status bar's top: the lowest y where a shadow line lies on a
// highlight line across the whole width. -1 when there is none.
int status_bar_top(const ClientPixels& picture) {
    const uint32_t shadow = pixel_of(GetSysColor(COLOR_BTNSHADOW));
    const uint32_t highlight = pixel_of(GetSysColor(COLOR_BTNHIGHLIGHT));
    for (int y = picture.height() - 2; y >= 0; --y) {
        bool line = true;
        for (int x = 0; x < picture.width() && line; x += 7)
            line = picture.at(x, y) == shadow && picture.at(x, y + 1) == highlight;
        if (line)
            return y;
    }
    return -1;
}

std::string numbered_lines(int count, std::initializer_list<int> changed) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const bool differs = std::find(changed.begin(), changed.end(), i) != changed.end();
        text += (differs ? "changed " : "line ") + std::to_string(i) + "\r\n";
    }
    return text;
}

// Go to Bottom (Ctrl+End) pressed on the keyboard: for every height of the
// text area that leaves 0 to a row less one pixels below its whole rows, the
// last line (a difference) shows whole, at the bottom; with matching areas
// hidden (F7) and every shown row fitting, it moves nothing.
TEST(ProgramWindow, CtrlEndShowsTheLastLineWholeAtTheBottom) {
    testing_support::TempFolder folder;
    testing_support::write_file(folder.path() / L"left.txt", numbered_lines(492, {}));
    testing_support::write_file(folder.path() / L"right.txt", numbered_lines(492, {3, 250, 492}));
    RunningProgram program(folder.path(), L"left.txt right.txt");
    ASSERT_TRUE(program.started());
    HWND main = wait_for_window(program, L"NORVO");
    ASSERT_NE(main, nullptr) << "no main window";
    ASSERT_TRUE(wait_for_picture(main, [](const ClientPixels& p) { return p.count(yellow) > 0; }))
        << "no difference shown";
    for (int i = 0; i < 400 && top_window_of(program.id(), L"#32770", L"Please Wait...") != nullptr; ++i)
        Sleep(25);
    SetForegroundWindow(main);
    for (int i = 0; i < 200 && GetForegroundWindow() != main; ++i)
        Sleep(25);
    ASSERT_EQ(GetForegroundWindow(), main) << "the window did not take the keyboard";

    NorvoOptions options;
    const int pitch = MemoryCanvasFont(options.font).rowPitch;
    ASSERT_GT(pitch, 2);
    RECT frame{};
    GetWindowRect(main, &frame);
    RECT client{};
    GetClientRect(main, &client);
    const int width = client.right;
    // Beside the separator, right of every line's text.
    const int x = width / 2 - 12;
    const ClientPixels start = settled_pixels(main);
    // Line 3 is shown whole near the top: a row's height of difference colour.
    const std::vector<Band> first = bands_of(start, yellow, x, start.height());
    ASSERT_FALSE(first.empty());
    const int rowBand = first.front().height();
    ASSERT_GT(rowBand, 2);

    const int base = 36 * pitch;
    for (int leftover = 0; leftover < pitch; ++leftover) {
        SCOPED_TRACE("client height " + std::to_string(base + leftover));
        // Back to the top first, so that the bottom is reached by the key.
        press_keys({VK_CONTROL, VK_HOME});
        ASSERT_TRUE(wait_for_picture(main, [&](const ClientPixels& p) {
            const std::vector<Band> b = bands_of(p, yellow, x, p.height());
            return !b.empty() && b.front().top < p.height() / 3;
        }));
        SetWindowPos(main, nullptr, 0, 0, frame.right - frame.left,
                     (frame.bottom - frame.top) - client.bottom + base + leftover, SWP_NOMOVE | SWP_NOZORDER);
        ASSERT_TRUE(wait_for_picture(main, [&](const ClientPixels& p) { return p.height() == base + leftover; }));
        settled_pixels(main);
        press_keys({VK_CONTROL, VK_END});
        int statusTop = -1;
        std::vector<Band> bands;
        const bool whole = wait_for_picture(main, [&](const ClientPixels& p) {
            statusTop = status_bar_top(p);
            bands = bands_of(p, yellow, x, std::max(statusTop, 0));
            return statusTop > 0 && !bands.empty() && bands.back().height() == rowBand &&
                   statusTop - bands.back().bottom < pitch;
        });
        EXPECT_TRUE(whole) << "status bar at " << statusTop << ", last difference band "
                           << (bands.empty()
                                   ? std::string("none")
                                   : std::to_string(bands.back().top) + ".." + std::to_string(bands.back().bottom));
    }

    // Matching areas hidden: 17 rows are shown, which all fit. From the top,
    // Ctrl+End moves nothing, so the Down after it moves the rows one up.
    press_keys({VK_CONTROL, VK_HOME});
    ASSERT_TRUE(wait_for_picture(main, [&](const ClientPixels& p) {
        const std::vector<Band> b = bands_of(p, yellow, x, p.height());
        return !b.empty() && b.front().top < p.height() / 3;
    }));
    const ClientPixels shown = settled_pixels(main);
    press_keys({VK_F7});
    ASSERT_TRUE(wait_for_picture(main, [&](const ClientPixels& p) { return !p.same(shown); }));
    const ClientPixels hidden = settled_pixels(main);
    press_keys({VK_CONTROL, VK_END});
    press_keys({VK_DOWN});
    const int top = hidden.height() / 5;
    const int bottom = hidden.height() * 3 / 4;
    EXPECT_TRUE(wait_for_picture(main, [&](const ClientPixels& p) {
        return hidden.shiftUp(p, 2, width / 2 - 8, top, bottom, 2 * pitch) == pitch;
    })) << "Ctrl+End scrolled a view whose rows all fit";

    // Matching areas shown again, Ctrl+End, and hidden again: the 17 rows
    // fill the page from its top, so all three differences show, not only
    // the last group's rows at the top of an otherwise empty page.
    press_keys({VK_F7});
    press_keys({VK_CONTROL, VK_END});
    press_keys({VK_F7});
    size_t differences = 0;
    EXPECT_TRUE(wait_for_picture(main, [&](const ClientPixels& p) {
        const int statusTop = status_bar_top(p);
        differences = statusTop > 0 ? bands_of(p, yellow, x, statusTop).size() : 0;
        return differences == 3;
    })) << "differences shown after F7 at the bottom: " << differences;

    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForExit(), DWORD{exit_code::Success});
}

TEST(ProgramWindow, AMissingFileGivesAWarningNamingItAndLeavesAnEmptyWindow) {
    testing_support::TempFolder folder;
    testing_support::write_file(folder.path() / L"left.txt", pair_lines(false));
    RunningProgram program(folder.path(), L"left.txt absent-right.txt");
    ASSERT_TRUE(program.started());
    // The "Please Wait..." progress dialog of the comparison is a #32770
    // too; the warning is the one captioned with the program's name.
    HWND box = wait_for_window(program, L"#32770", L"Corvanta");
    ASSERT_NE(box, nullptr) << "no warning";
    // Its text is read in-process (MainWindowTest): the task dialog draws it
    // without child windows to read from here.
    PostMessageW(box, TDM_CLICK_BUTTON, IDOK, 0);
    for (int i = 0; i < 120 && IsWindow(box); ++i)
        Sleep(25);
    if (IsWindow(box))
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    HWND main = wait_for_window(program, L"NORVO");
    ASSERT_NE(main, nullptr) << "the window did not stay";
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForExit(), DWORD{exit_code::Success});
}

// The value of `key` as the program reads it back from its settings file.
std::string saved_value(const std::filesystem::path& ini, const char* key) {
    char value[512] = {};
    GetPrivateProfileStringA("NORVO", key, "", value, sizeof value, ini.string().c_str());
    return value;
}

// Paths typed on the command line name the folders the system opens for
// them, beside folders of the names without their ends: a separator after
// a name ending in a space, and the "\\?\" form, keep the name whole, and
// the window compares and remembers it (read back as it was written) in the
// form every later use takes as it stands; a name ending so with nothing
// after it loses its end.
TEST(ProgramWindow, PathsOnTheCommandLineNameTheFoldersTheSystemOpens) {
    testing_support::TempFolder folder;
    const std::wstring plain = folder.path().wstring() + L"\\";
    const std::wstring extended = L"\\\\?\\" + plain;
    for (const wchar_t* name : {L"src", L"src ", L"dst", L"dst "})
        ASSERT_TRUE(CreateDirectoryW((extended + name).c_str(), nullptr)) << GetLastError();
    testing_support::write_file(extended + L"src \\a.txt", "a");
    testing_support::write_file(extended + L"src\\b.txt", "b");
    struct Case {
        std::wstring left, right;  // as typed, quoted
        std::wstring savedLeft, savedRight;
    };
    const Case cases[] = {
        // The separator before the closing quote is doubled, or it would
        // escape the quote.
        {L"\"" + plain + L"src \\\\\"", L"\"" + extended + L"dst \"", extended + L"src ", extended + L"dst "},
        {L"\"" + plain + L"src \"", L"\"" + plain + L"dst .\"", plain + L"src", plain + L"dst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.left + L" " + c.right));
        RunningProgram program(folder.path(), c.left + L" " + c.right);
        ASSERT_TRUE(program.started());
        HWND main = wait_for_window(program, L"NORVO");
        ASSERT_NE(main, nullptr) << "no main window";
        for (int i = 0; i < 400 && top_window_of(program.id(), L"#32770", L"Please Wait...") != nullptr; ++i)
            Sleep(25);
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.waitForExit(), DWORD{exit_code::Success});
        const std::filesystem::path ini = folder.path() / L"Corvanta" / L"corvanta.ini";
        EXPECT_EQ(saved_value(ini, "LeftValue"), str::to_utf8(c.savedLeft));
        EXPECT_EQ(saved_value(ini, "RightValue"), str::to_utf8(c.savedRight));
    }
}

}  // namespace

// Closed at once, the program stops its shell warm-up thread before COM
// ends: every run exits cleanly and leaves no crash report. Twenty runs in
// two tests, each within the time a test may take.
class ClosedAtOnce : public testing::TestWithParam<int> {};

TEST_P(ClosedAtOnce, OnTwoFilesItExitsCleanlyEveryTime) {
    constexpr int kRuns = 10;
    testing_support::TempFolder folder;
    testing_support::write_file(folder.path() / L"left.txt", "a\r\nb\r\n");
    testing_support::write_file(folder.path() / L"right.txt", "a\r\nc\r\n");
    for (int run = 0; run < kRuns; ++run) {
        RunningProgram program(folder.path(), L"left.txt right.txt");
        ASSERT_TRUE(program.started());
        HWND main = wait_for_window(program, L"NORVO");
        ASSERT_NE(main, nullptr) << "run " << run;
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.waitForExit(), DWORD{exit_code::Success}) << "run " << run;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().wstring().find(L"crash"), std::wstring::npos) << entry.path();
}
INSTANTIATE_TEST_SUITE_P(Twice, ClosedAtOnce, testing::Range(0, 2));
