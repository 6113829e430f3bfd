// The built program in window mode, as a user starts it: its main window
// with the full menu, the boxes of -V, -h and a bad option, and the exit codes.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/wine.h"
#include "util/exit_codes.h"

namespace {

struct Found {
    DWORD processId;
    const wchar_t* className;
    HWND window = nullptr;
};

BOOL CALLBACK find_top_window(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<Found*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (owner == found->processId && std::wstring(name) == found->className) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

HWND top_window_of(DWORD processId, const wchar_t* className) {
    Found found{processId, className};
    EnumWindows(&find_top_window, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

// The program's top window of `className`, or null when the program ends or
// none shows in time.
HWND wait_for_window(testing_support::ChildProcess& program, const wchar_t* className) {
    for (int i = 0; i < 400; ++i) {
        if (HWND window = top_window_of(program.id(), className))
            return window;
        if (program.waitForExit(25) != STILL_ACTIVE)
            return nullptr;
    }
    return nullptr;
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
    BoxCase{L"-t 0 left right", exit_code::CommandLineError}));

}  // namespace
