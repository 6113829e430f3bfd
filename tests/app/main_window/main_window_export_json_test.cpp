// Export Report's folder JSON with names that need escaping or are not
// ASCII. Here the file is checked for the names as written; the strict
// parse is tests/report/export_json_strict.py, which runs this test with
// CORVANTA_EXPORT_JSON_COPY naming where to leave a copy of the report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "dlg/modal_script.h"
#include "dlg/report_dialog.h"
#include "gui/message_box.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "support/temp_folder.h"
#include "util/shell_launch.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::ScriptStep;
using dialog_testing::type_into;

// Names a JSON writer must escape or encode: an apostrophe, braces and
// brackets, a percent sign, accented letters, an arrow, a CJK name and one
// beyond the Basic Multilingual Plane.
const std::vector<std::wstring> kNames = {
    L"it's {odd} [1] %d.txt", L"caf\u00e9 \u00fc.txt", L"\u2194 arrow.txt", L"\u6587\u4ef6.txt",
    L"\U0001F600 face.txt",
};

class ExportJsonTest : public MainWindowFixture {};

TEST_F(ExportJsonTest, AFolderReportWithUnusualNamesIsWrittenAsOneJsonDocument) {
    // The roots' backslashes need escaping too.
    const fs::path leftRoot = folder_.path() / L"left side";
    const fs::path right = folder_.path() / L"right";
    fs::create_directories(leftRoot);
    fs::create_directories(right);
    for (size_t i = 0; i < kNames.size(); ++i) {
        testing_support::write_file(leftRoot / kNames[i], "left " + std::to_string(i));
        testing_support::write_file(right / kNames[i], i % 2 == 0 ? "left " + std::to_string(i) : "right");
    }
    testing_support::write_file(leftRoot / L"only left.txt", "x");

    auto previousBox = win::set_message_box_answerer([](HWND, std::string_view text, std::string_view, UINT) {
        ADD_FAILURE() << "unexpected box: " << text;
        return IDOK;
    });
    auto previousLauncher = win::set_shell_launcher([](const win::ShellLaunch&) { return INT_PTR{42}; });
    const fs::path report = folder_.path() / L"report.json";
    {
        MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        window.openStartPaths(str::path_to_utf8(leftRoot), str::path_to_utf8(right));
        ASSERT_EQ(window.compareCurrent(), 0);
        std::vector<ScriptStep> steps;
        steps.push_back({dialog_testing::shown_dialog<DialogClass<ReportDialog>>(), [&](HWND dialog) {
                             type_into(dialog, ReportDialog::kFileId, str::path_to_utf8(report));
                             click(dialog, ReportDialog::kJsonId);
                             if (IsDlgButtonChecked(dialog, ReportDialog::kIncludeIdenticalId) != BST_CHECKED)
                                 click(dialog, ReportDialog::kIncludeIdenticalId);
                             if (IsDlgButtonChecked(dialog, ReportDialog::kOpenWhenWrittenId) == BST_CHECKED)
                                 click(dialog, ReportDialog::kOpenWhenWrittenId);
                             click(dialog, IDOK);
                         }});
        ModalScript script(std::move(steps));
        SendMessageA(window.hwnd(), WM_COMMAND, IDM_EXPORT_REPORT, 0);
        EXPECT_TRUE(script.finished());
    }
    win::set_message_box_answerer(previousBox);
    win::set_shell_launcher(previousLauncher);

    const std::string json = testing_support::read_file(report);
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(json.front(), '{');
    for (const std::wstring& name : kNames)
        EXPECT_NE(json.find(str::to_utf8(name)), std::string::npos) << str::to_utf8(name);
    if (const char* copy = std::getenv("CORVANTA_EXPORT_JSON_COPY"); copy != nullptr) {
        fs::copy_file(report, fs::path(str::to_utf16(copy)), fs::copy_options::overwrite_existing);
        // The names the strict parser looks for, one per line, UTF-8.
        std::string names;
        for (const std::wstring& name : kNames)
            names += str::to_utf8(name) + "\n";
        testing_support::write_file(fs::path(str::to_utf16(copy)).concat(L".names"), names);
    }
}

}  // namespace
