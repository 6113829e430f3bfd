// Help: topics to pages, the URL handed to the viewer, the fallbacks when
// there is no viewer or no page, the main window's "Help Error" box and a
// dialog's F1.
#include "ux/help_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/main_window/main_window_fixture.h"
#include "dlg/help_launcher.h"
#include "dlg/modal_script.h"
#include "dlg/options_dialog.h"
#include "gui/message_box.h"
#include "support/temp_folder.h"
#include "util/shell_launch.h"
#include "util/str.h"
#include "util/win_error.h"

namespace {

// One recorded launch, kept as UTF-8 so that tests can compare it with plain strings.
struct Launch {
    std::string file;
    std::string parameters;
};

// Needs no file behind it: the recording launcher knows it by comparison and answers with
// viewerResult_.
constexpr wchar_t kViewer[] = L"C:\\viewer\\browser.exe";

// Launches recorded instead of run: a file that does not exist (a page, or
// an address that is not a file) fails with 2 as the shell would.
class HelpTest : public MainWindowFixture {
protected:
    // Each setter returns the hook it replaced, and TearDown puts that back. The new hooks capture
    // this fixture, so none may stay installed once it is gone.
    void SetUp() override {
        MainWindowFixture::SetUp();
        previousLauncher_ = win::set_shell_launcher([this](const win::ShellLaunch& request) -> INT_PTR {
            // Recorded before the answer is chosen, so refused attempts are counted too. By the
            // ShellExecute convention a result above 32 is success: 42 succeeds, 2 and 31 fail.
            launches_.push_back({str::to_utf8(request.file), str::to_utf8(request.parameters)});
            if (request.file == kViewer)
                return viewerResult_;
            if (request.file.rfind(L"file:///", 0) == 0)
                return urlResult_;
            return std::filesystem::exists(request.file) ? 42 : 2;
        });
        // Reads the flag at each call, so a test can take the viewer away or bring it back after
        // set-up.
        previousLookup_ = set_help_viewer_lookup([this]() -> std::optional<std::wstring> {
            if (!viewerAssociated_)
                return std::nullopt;
            return std::wstring(kViewer);
        });
        previousAnswerer_ =
            win::set_message_box_answerer([this](HWND, std::string_view text, std::string_view caption, UINT type) {
                // A box becomes "caption|text|type" and is answered with IDOK at once, so no test
                // waits for a click.
                boxes_.push_back(std::string(caption) + "|" + std::string(text) + "|" + std::to_string(type));
                return IDOK;
            });
        helpFolder_ = str::path_to_utf8(pages_.path());
    }
    void TearDown() override {
        win::set_shell_launcher(std::move(previousLauncher_));
        set_help_viewer_lookup(std::move(previousLookup_));
        win::set_message_box_answerer(std::move(previousAnswerer_));
    }

    // The stream is a temporary, closed at the end of the statement, so the page is on disk before
    // a test looks for it.
    void writePage(const std::string& name) { std::ofstream(pages_.path() / str::to_utf16(name)) << "<html></html>\n"; }

    // Starts without pages; a test that writes none meets the missing-file answers.
    testing_support::TempFolder pages_;
    std::string helpFolder_;
    std::vector<Launch> launches_;
    std::vector<std::string> boxes_;
    // These defaults let the viewer be found and accept, and the shell take URLs; tests change
    // them to force a fallback.
    bool viewerAssociated_ = true;
    INT_PTR viewerResult_ = 42;
    INT_PTR urlResult_ = 42;
    win::ShellLauncher previousLauncher_;
    HelpViewerLookup previousLookup_;
    win::MessageBoxAnswerer previousAnswerer_;
};

TEST_F(HelpTest, TopicsOpenTheirPagesThroughTheViewer) {
    writePage("help.htm");
    // The expected URLs come from the program's own encoder, whose output the next test compares
    // with literal text.
    const std::string url = help_file_url(helpFolder_ + "\\help.htm");
    struct Case {
        int topic;
        std::string file;
        std::string parameters;
    };
    // Topics 62 and 63 share a page. For 2, -1 and 4 the start page is launched as a file, without
    // the viewer or parameters.
    const std::vector<Case> cases = {
        {45, str::to_utf8(kViewer), url + "?topic=find.htm"},
        {62, str::to_utf8(kViewer), url + "?topic=sort_by_time.htm"},
        {63, str::to_utf8(kViewer), url + "?topic=sort_by_time.htm"},
        {81, str::to_utf8(kViewer), url + "?topic=view_menu.htm"},
        {2, helpFolder_ + "\\help.htm", ""},
        {-1, helpFolder_ + "\\help.htm", ""},
        {4, helpFolder_ + "\\help.htm", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        launches_.clear();
        // Filled beforehand, so that a success must clear it and not merely leave it alone.
        std::string error = "stale";
        EXPECT_TRUE(open_help_topic(nullptr, helpFolder_, c.topic, &error));
        EXPECT_EQ(error, "");
        ASSERT_EQ(launches_.size(), 1u);
        EXPECT_EQ(launches_[0].file, c.file);
        EXPECT_EQ(launches_[0].parameters, c.parameters);
    }
}

TEST_F(HelpTest, UrlEncodesEveryByteOutsideItsSafeSet) {
    // The accented letter is two bytes in UTF-8, each encoded on its own as %C3 and %A9.
    // Backslashes turn into slashes and the drive's colon stays.
    EXPECT_EQ(help_file_url("C:\\Program Files\\Corvant\xC3\xA9\\help\\help.htm"),
              "file:///C:/Program%20Files/Corvant%C3%A9/help/help.htm");
    EXPECT_EQ(help_file_url("Z:\\a#b&c%d-e.f_g~h"), "file:///Z:/a%23b%26c%25d-e.f_g~h");

    // A real folder with a blank and an accented letter, through the viewer.
    const std::filesystem::path odd = pages_.path() / L"my h\u00e9lp";
    std::filesystem::create_directory(odd);
    std::ofstream(odd / L"help.htm") << "<html></html>\n";
    // Only the path is encoded; the query keeps its "?" and "=" or it would become part of the
    // file name.
    EXPECT_TRUE(openViewerUrl(nullptr, str::path_to_utf8(odd), "?topic=find.htm", nullptr));
    ASSERT_EQ(launches_.size(), 1u);
    // Searches for the tail because the temporary folder in front of it differs between runs.
    EXPECT_NE(launches_[0].parameters.find("/my%20h%C3%A9lp/help.htm?topic=find.htm"), std::string::npos)
        << launches_[0].parameters;
}

TEST_F(HelpTest, WithoutAViewerTheUrlGoesToTheShellAndThenThePage) {
    writePage("help.htm");
    viewerAssociated_ = false;
    EXPECT_TRUE(open_help_topic(nullptr, helpFolder_, 45, nullptr));
    ASSERT_EQ(launches_.size(), 1u);
    // With no viewer the URL and its query are themselves the thing launched, not a parameter.
    EXPECT_EQ(launches_[0].file, help_file_url(helpFolder_ + "\\help.htm") + "?topic=find.htm");

    // The viewer and the URL both refused: the page file itself.
    launches_.clear();
    viewerAssociated_ = true;
    // 31 is a failure, so the attempts run viewer, URL, page file, and the third is checked.
    // find.htm must exist, or the recorder would answer 2 for it as well.
    viewerResult_ = 31;
    urlResult_ = 31;
    writePage("find.htm");
    EXPECT_TRUE(open_help_topic(nullptr, helpFolder_, 45, nullptr));
    ASSERT_EQ(launches_.size(), 3u);
    EXPECT_EQ(launches_[2].file, helpFolder_ + "\\find.htm");
}

TEST_F(HelpTest, MainWindowShowsWhyHelpCouldNotOpen) {
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    window.setHelpFolder(helpFolder_);
    // No pages at all: the description page is missing.
    SendMessageA(window.hwnd(), WM_COMMAND, IDM_HELP_DESCRIPTION, 0);
    ASSERT_EQ(boxes_.size(), 1u);
    // Compares the whole box. The 2 is the recorder's answer for a missing file, and the system's
    // wording is fetched through WinError so the test holds in any language.
    EXPECT_EQ(boxes_[0], "Help Error|Could not open help.\n  File: " + helpFolder_ +
                             "\\shortdescription.htm (FILE NOT FOUND)\n  ShellExecute returned 2: " +
                             WinError::fromCode(ERROR_FILE_NOT_FOUND).message + "|" + std::to_string(MB_ICONERROR));
    // Search falls back to the start page, which is missing too.
    SendMessageA(window.hwnd(), WM_COMMAND, IDM_HELP_SEARCH, 0);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[1].find("help.htm (FILE NOT FOUND)"), std::string::npos);

    // With the pages there every command succeeds and shows nothing.
    writePage("help.htm");
    writePage("shortdescription.htm");
    launches_.clear();
    for (UINT command : {IDM_HELP_DESCRIPTION, IDM_HELP_INDEX, IDM_HELP_SEARCH})
        SendMessageA(window.hwnd(), WM_COMMAND, command, 0);
    // boxes_ was not cleared, so a count still at 2 means that none of the three commands added a
    // box.
    EXPECT_EQ(boxes_.size(), 2u);
    ASSERT_EQ(launches_.size(), 3u);
    // Launches are in command order: description and search pass a URL to the viewer, while the
    // index opens the page file directly.
    EXPECT_EQ(launches_[0].parameters, help_file_url(helpFolder_ + "\\help.htm") + "?topic=shortdescription.htm");
    EXPECT_EQ(launches_[1].file, helpFolder_ + "\\help.htm");
    EXPECT_EQ(launches_[2].parameters, help_file_url(helpFolder_ + "\\help.htm") + "?search=1");
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

TEST_F(HelpTest, DialogF1OpensTheFocusedControlsTopicElseTheDialogsAndNeverABox) {
    struct Case {
        int focus;
        const char* page;
    };
    // The first control has a topic of its own; the OK button has none, so the dialog's page is
    // expected.
    for (const Case& c : {Case{OptionsDialog::kSpacesId, "ignore_spaces.htm"}, Case{IDOK, "comparison.htm"}}) {
        SCOPED_TRACE(c.page);
        launches_.clear();
        int32_t flags = 0;
        int16_t tabSize = 4;
        int32_t margin = 3;
        bool backup = true;
        OptionsDialog dialog(nullptr, flags, tabSize, margin, backup);
        // openModal returns only when the dialog ends, so the script must be in place first. Focus
        // is set before WM_HELP because the message carries no help details here, and SendMessageW
        // finishes the help attempt before Cancel is clicked.
        dialog_testing::ModalScript script(
            {{dialog_testing::shown_dialog<DialogClass<OptionsDialog>>(), [&](HWND window) {
                  SetFocus(GetDlgItem(window, c.focus));
                  SendMessageW(window, WM_HELP, 0, 0);
                  dialog_testing::click(window, IDCANCEL);
              }}});
        dialog.openModal();
        // The program's help folder beside this test has no pages: the
        // page file is tried, fails, and nothing is shown.
        ASSERT_FALSE(launches_.empty());
        const std::string& opened = launches_.back().file;
        // Only the end of the path is compared, as the folder depends on where the test program
        // lies.
        EXPECT_EQ(opened.substr(opened.size() - std::string(c.page).size()), c.page);
        EXPECT_NE(opened.find("\\help\\"), std::string::npos);
    }
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
