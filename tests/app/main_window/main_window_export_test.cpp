// Export Report on real compared pairs inside the test process: the report
// dialog driven from its own loop, the shell launcher and the boxes answered
// by recorders, so no viewer ever starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "compare/item_selection.h"
#include "dlg/modal_script.h"
#include "dlg/report_dialog.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "support/temp_folder.h"
#include "support/text_lines_item.h"
#include "util/shell_launch.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::ScriptStep;
using dialog_testing::text_of;
using dialog_testing::type_into;
using R = ReportDialog;

// Each script step waits on this to learn that the report dialog is up and to get its window. The
// tests open a pair, let a step act in the dialog while the export command is still running, and
// then look at the file, the status text and what Recorders kept.
const auto shown_report_dialog = dialog_testing::shown_dialog<DialogClass<ReportDialog>>();

// Holds copies of the strings, since the views passed to the answerer need not outlive the call.
struct Box {
    std::string text;
    std::string caption;
    UINT type = 0;
};

// Keeps every box and launch and answers them: boxes OK, launches with the
// given result.
class Recorders {
public:
    // ShellExecute reports success with a value above 32, so the default 42 counts as opened,
    // while SE_ERR_NOASSOC counts as a failure.
    explicit Recorders(INT_PTR launchResult = 42) {
        // The callback keeps a pointer to this object, so it must stay in place until the
        // destructor has put the former answerer back.
        previousBox_ = win::set_message_box_answerer([this](HWND, std::string_view text, std::string_view caption,
                                                            UINT type) {
            boxes.push_back({std::string(text), std::string(caption), type});
            return IDOK;
        });
        previousLauncher_ = win::set_shell_launcher([this, launchResult](const win::ShellLaunch& request) {
            launches.push_back(request);
            return launchResult;
        });
    }
    // Puts back what was installed before, so nested recorders unwind correctly as long as they
    // are destroyed in reverse order.
    ~Recorders() {
        win::set_message_box_answerer(previousBox_);
        win::set_shell_launcher(previousLauncher_);
    }

    std::vector<Box> boxes;
    std::vector<win::ShellLaunch> launches;

private:
    win::MessageBoxAnswerer previousBox_;
    win::ShellLauncher previousLauncher_;
};

// Joins the segments with nothing between them, so comparing for equality checks the whole status
// text and not just one part.
std::string status_of(MainWindow& window) {
    std::string text;
    for (const StatusSegment& segment : window.view()->statusSegments())
        text += segment.text;
    return text;
}

// Provides one pair of files that differ only in their second line, and one pair of trees with two
// equal files and one extra file on each side.
class ExportReportTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        files_ = folder_.path() / L"files";
        fs::create_directories(files_);
        testing_support::write_file(files_ / L"a.txt", "one\r\ntwo\r\nthree\r\n");
        testing_support::write_file(files_ / L"b.txt", "one\r\n2\r\nthree\r\n");
        oldTree_ = folder_.path() / L"old";
        newTree_ = folder_.path() / L"new";
        // What both trees share. The two files written after the loop, gone.txt and added.txt, are
        // the only differences between them.
        for (const fs::path& root : {oldTree_, newTree_}) {
            fs::create_directories(root / L"sub");
            testing_support::write_file(root / L"same.txt", "same");
            testing_support::write_file(root / L"sub" / L"inner.txt", "inner");
        }
        testing_support::write_file(oldTree_ / L"gone.txt", "old only");
        testing_support::write_file(newTree_ / L"added.txt", "new only");
        out_ = folder_.path() / L"out";
        fs::create_directories(out_);
    }

    std::unique_ptr<MainWindow> open(const fs::path& left, const fs::path& right) {
        auto window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_HIDE, *options_);
        window->openStartPaths(str::path_to_utf8(left), str::path_to_utf8(right));
        // The export needs a finished comparison. This is EXPECT because a fatal assertion cannot
        // be used in a function that returns a value.
        EXPECT_EQ(window->compareCurrent(), 0);
        return window;
    }

    // Export Report with the dialog's field set to `file`; `more` acts in the
    // dialog before Save.
    void exportTo(MainWindow& window, const fs::path& file, std::function<void(HWND)> more = {}) {
        std::vector<ScriptStep> steps;
        steps.push_back({shown_report_dialog, [file, more](HWND dialog) {
                             type_into(dialog, R::kFileId, str::path_to_utf8(file));
                             // Calling an empty std::function throws, so the default has to be
                             // skipped. The extra action runs after the path is typed, and
                             // whatever it changes is in force when OK is clicked.
                             if (more)
                                 more(dialog);
                             click(dialog, IDOK);
                         }});
        // Has to be in place before the command is sent, because SendMessage returns only after
        // the dialog has closed and the export has run.
        ModalScript script(std::move(steps));
        SendMessageA(window.hwnd(), WM_COMMAND, IDM_EXPORT_REPORT, 0);
        EXPECT_TRUE(script.finished());
    }

    fs::path files_;
    fs::path oldTree_;
    fs::path newTree_;
    fs::path out_;
};

// The last extension alone decides, regardless of case: "R.HTM" is opened, "r.html.bat" is not,
// and neither is a name without an extension. The file is written in every case.
TEST_F(ExportReportTest, OpensOnlyReportTypesAndWritesEveryName) {
    const struct {
        const wchar_t* name;
        bool opened;
    } cases[] = {
        {L"r.html", true}, {L"R.HTM", true},  {L"r.txt", true},  {L"r.json", true},       {L"r.bat", false},
        {L"r.cmd", false}, {L"r.js", false},  {L"r.vbs", false}, {L"r.html.bat", false}, {L"r", false},
    };
    auto window = open(files_ / L"a.txt", files_ / L"b.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(str::to_utf8(c.name));
        // Fresh recorders for each name let the counts start from zero while the window is reused.
        Recorders recorders;
        const fs::path file = out_ / c.name;
        exportTo(*window, file);
        EXPECT_TRUE(fs::exists(file));
        EXPECT_TRUE(recorders.boxes.empty());
        const std::string written = str::path_to_utf8(file);
        if (c.opened) {
            // Stops here if nothing was launched, before the lines below index the list.
            ASSERT_EQ(recorders.launches.size(), 1u);
            EXPECT_EQ(recorders.launches[0].verb, L"open");
            EXPECT_EQ(recorders.launches[0].file, file.wstring());
            EXPECT_EQ(status_of(*window), "Report written: " + written);
        } else {
            EXPECT_TRUE(recorders.launches.empty());
            EXPECT_EQ(status_of(*window), "Report written: " + written +
                                              " (not opened: only .html, .htm, .txt and .json reports are opened)");
        }
    }
}

TEST_F(ExportReportTest, WithoutOpenWhenWrittenNothingIsLaunched) {
    auto window = open(files_ / L"a.txt", files_ / L"b.txt");
    Recorders recorders;
    // The box starts out checked, as the launches in the test above show, so one click turns
    // opening off. The status then lacks the "not opened" note even for a .bat, because opening
    // was not asked for.
    exportTo(*window, out_ / L"quiet.bat", [](HWND dialog) { click(dialog, R::kOpenWhenWrittenId); });
    EXPECT_TRUE(fs::exists(out_ / L"quiet.bat"));
    EXPECT_TRUE(recorders.launches.empty());
    EXPECT_EQ(status_of(*window), "Report written: " + str::path_to_utf8(out_ / L"quiet.bat"));
}

TEST_F(ExportReportTest, AReportNoProgramOpensIsStillWrittenAndTheUserToldWhere) {
    auto window = open(files_ / L"a.txt", files_ / L"b.txt");
    // Every launch fails with this result: first the plain "open", then the "openas" fallback.
    // Only after both does the user get a box.
    Recorders recorders(SE_ERR_NOASSOC);
    const fs::path file = out_ / L"r.json";
    exportTo(*window, file);
    ASSERT_EQ(recorders.launches.size(), 2u);
    EXPECT_EQ(recorders.launches[0].verb, L"open");
    EXPECT_EQ(recorders.launches[1].verb, L"openas");
    ASSERT_EQ(recorders.boxes.size(), 1u);
    EXPECT_EQ(recorders.boxes[0].text, "The report was written to \"" + str::path_to_utf8(file) +
                                           "\", but Windows has no application registered for this file type.");
    EXPECT_EQ(recorders.boxes[0].caption, "Export Report");
    // MB_OK is zero, so a box with just an OK button has the icon flag as its whole type.
    EXPECT_EQ(recorders.boxes[0].type, static_cast<UINT>(MB_ICONINFORMATION));
}

TEST_F(ExportReportTest, WritesAFolderReportAsJsonAndAFileReportAsText) {
    // Shared by both exports, so the check at the end covers boxes from either of them.
    Recorders recorders;
    auto folders = open(oldTree_, newTree_);
    // The report kind follows the pair on show, while the format follows the button clicked.
    // Opening is switched off, as only the content matters here.
    exportTo(*folders, out_ / L"tree.json", [](HWND dialog) {
        click(dialog, R::kJsonId);
        click(dialog, R::kOpenWhenWrittenId);
    });
    const std::string json = testing_support::read_file(out_ / L"tree.json");
    EXPECT_EQ(json.front(), '{');
    EXPECT_NE(json.find("\"kind\": \"folder\""), std::string::npos) << json;
    EXPECT_NE(json.find("gone.txt"), std::string::npos);
    EXPECT_NE(json.find("added.txt"), std::string::npos);

    auto files = open(files_ / L"a.txt", files_ / L"b.txt");
    exportTo(*files, out_ / L"lines.txt", [](HWND dialog) {
        click(dialog, R::kTextId);
        click(dialog, R::kOpenWhenWrittenId);
    });
    const std::string text = testing_support::read_file(out_ / L"lines.txt");
    // The absence of the tag shows that the Text button took effect and the report is not HTML.
    EXPECT_EQ(text.find("<html"), std::string::npos);
    EXPECT_NE(text.find("File Comparison"), std::string::npos) << text;
    EXPECT_NE(text.find("two"), std::string::npos);
    EXPECT_TRUE(recorders.boxes.empty());
}

TEST_F(ExportReportTest, TheDefaultNameFollowsTheFoldersAndTheClock) {
    auto window = open(oldTree_, newTree_);
    report::ReportClock fixed;
    // Only the file name's pattern gets the compact stamp; other patterns get the readable time. A
    // name built from the wrong pattern would therefore fail the comparison below.
    fixed.localText = [](const char* pattern) {
        return std::string(pattern) == "%Y%m%d_%H%M%S" ? "20260301_140509" : "2026-03-01 14:05";
    };
    fixed.utcText = [] { return std::string("2026-03-01T13:05:09Z"); };
    // Must come before the command, since the default name is already in the field when the script
    // reads it.
    window->setReportClock(fixed);
    std::string shown;
    // Starts as true so that the false expected below can only come from the dialog.
    bool includeIdentical = true;
    ModalScript script({{shown_report_dialog, [&](HWND dialog) {
                             shown = text_of(dialog, R::kFileId);
                             includeIdentical = IsDlgButtonChecked(dialog, R::kIncludeIdenticalId) == BST_CHECKED;
                             // Cancelling keeps the test from writing into the real Documents
                             // folder that the default path names.
                             click(dialog, IDCANCEL);
                         }}});
    SendMessageA(window->hwnd(), WM_COMMAND, IDM_EXPORT_REPORT, 0);
    EXPECT_TRUE(script.finished());
    const fs::path path = str::to_utf16(shown);
    // The names of the two root folders, "old" and "new", are joined by "-vs-" and followed by the
    // fixed clock's stamp.
    EXPECT_EQ(path.filename(), L"old-vs-new_20260301_140509.html");
    // Only the last folder name is compared, because the path above it depends on the user running
    // the test.
    EXPECT_EQ(path.parent_path().filename(), L"Documents");
    EXPECT_FALSE(includeIdentical);
}

TEST_F(ExportReportTest, AFileThatCannotBeReplacedGivesOneBoxAndKeepsTheOldReport) {
    auto window = open(files_ / L"a.txt", files_ / L"b.txt");
    const fs::path file = out_ / L"locked.html";
    testing_support::write_file(file, "old report");
    // A read-only target is what makes replacing the report fail.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    Recorders recorders;
    exportTo(*window, file);
    // Cleared before the first assertion, which could end the test early, since Windows refuses to
    // delete a read-only file when the folder is cleaned up.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(recorders.boxes.size(), 1u);
    EXPECT_EQ(recorders.boxes[0].caption, "Export Report");
    EXPECT_EQ(recorders.boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_NE(recorders.boxes[0].text.find("locked.html"), std::string::npos) << recorders.boxes[0].text;
    // The failed export must leave the earlier content whole, neither emptied nor partly
    // overwritten.
    EXPECT_EQ(testing_support::read_file(file), "old report");
    EXPECT_TRUE(recorders.launches.empty());
}

TEST_F(ExportReportTest, AFolderListingGoneBeforeSaveIsSaidAndNothingWritten) {
    auto window = open(oldTree_, newTree_);
    Recorders recorders;
    const fs::path file = out_ / L"gone.html";
    // Swaps the left side's base item for a text item while the dialog is open, so the window has
    // no folder listing left when OK is clicked. The window is captured by reference and outlives
    // the call.
    exportTo(*window, file, [&window](HWND) {
        window->currentSelection().item(0).setBaseItem(std::make_unique<TextLinesItem>());
    });
    ASSERT_EQ(recorders.boxes.size(), 1u);
    EXPECT_EQ(recorders.boxes[0].text,
              "The folder comparison is no longer available. Refresh it (F5) and export again.");
    EXPECT_EQ(recorders.boxes[0].caption, "Export Report");
    EXPECT_EQ(recorders.boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
    // The listing is found missing before the target is created, so not even an empty file
    // remains.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(recorders.launches.empty());
}

TEST_F(ExportReportTest, ThePairIsFetchedAgainAfterTheDialogAndOnlyTheOneItNamedIsWritten) {
    struct Case {
        const char* name;
        bool otherPair;  // else the same pair is read again
    };
    const Case cases[] = {{"the pair read again", false}, {"another pair shown", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, because the previous one may have ended up showing another
        // pair.
        auto window = open(files_ / L"a.txt", files_ / L"b.txt");
        Recorders recorders;
        // The two cases write to different names, so a file left by the first cannot upset the
        // check that the second wrote nothing.
        const fs::path file = out_ / (std::wstring(c.otherPair ? L"other" : L"again") + L".txt");
        // Whatever replaces the shown pair while the dialog is open.
        exportTo(*window, file, [this, &window, &c](HWND dialog) {
            click(dialog, R::kTextId);
            if (c.otherPair) {
                // Runs inside the dialog's own loop, while the export command is still waiting.
                // The pair on show is then no longer the one the dialog was opened for, and the
                // export has to refuse.
                EXPECT_EQ(window->openPair(str::path_to_utf8(oldTree_), str::path_to_utf8(newTree_)), 0);
            } else {
                // The paths stay the same, so this does not count as a changed comparison, and the
                // export goes ahead with the pair as it was read again.
                EXPECT_EQ(window->reloadPair(false), 0);
            }
        });
        if (c.otherPair) {
            ASSERT_EQ(recorders.boxes.size(), 1u);
            EXPECT_EQ(recorders.boxes[0].text,
                      "The comparison shown changed while the dialog was open. Export Report again.");
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_TRUE(recorders.boxes.empty());
            // Finding the file's own line "two" shows that the report was built from real content
            // after the reload, not just from a heading.
            const std::string text = testing_support::read_file(file);
            EXPECT_NE(text.find("File Comparison"), std::string::npos) << text;
            EXPECT_NE(text.find("two"), std::string::npos) << text;
        }
    }
}

}  // namespace
