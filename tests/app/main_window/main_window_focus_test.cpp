// The file-change check that runs when the window gets the focus back, met
// with the window's real boxes and dialogs: they take the focus and give it
// back as they close, in the middle of the command that showed them. A file
// of the pair is changed behind the program first, so that a check run there
// would ask to read the pair again under the command.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "compare/item_selection.h"
#include "dlg/modal_script.h"
#include "dlg/report_dialog.h"
#include "gui/real_boxes.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "support/temp_folder.h"
#include "util/shell_launch.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using dialog_testing::RealBoxes;

// How long the window may take to get the focus, and a box to come and go.
constexpr int kFocusSeconds = 20;
constexpr int kBoxSeconds = 30;

std::string lines(int count, int changed = 0, int from = 1) {
    std::string text;
    for (int i = from; i <= count; ++i)
        text += (i == changed ? "changed " : "line ") + std::to_string(i) + "\r\n";
    return text;
}

const std::string kLeft = lines(10);
const std::string kRight = lines(10, 5);
const std::string kLeftEdited = lines(10, 0, 2);
const std::string kTheirs = lines(12, 3);

// Answers as the user who met the crash did: Yes to every question, OK to
// the warning that a file changed.
int answer_yes(std::string_view text) {
    if (text.find("Save Modifications?") != std::string_view::npos ||
        text.find("Refresh display?") != std::string_view::npos)
        return IDYES;
    if (text.find("Another program") != std::string_view::npos)
        return IDOK;
    return 0;
}

// No viewer starts for a written report.
class NoLaunches {
public:
    NoLaunches() : previous_(win::set_shell_launcher([](const win::ShellLaunch&) -> INT_PTR { return 42; })) {}
    ~NoLaunches() { win::set_shell_launcher(std::move(previous_)); }

private:
    win::ShellLauncher previous_;
};

class FocusCheckTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        left_ = folder_.path() / L"left.txt";
        right_ = folder_.path() / L"right.txt";
        testing_support::write_file(left_, kLeft);
        testing_support::write_file(right_, kRight);
    }

    // The pair on screen, its window active with the keyboard focus.
    std::unique_ptr<MainWindow> showPair() {
        auto window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
        window->openStartPaths(str::path_to_utf8(left_), str::path_to_utf8(right_));
        EXPECT_EQ(window->compareCurrent(), 0);
        HWND hwnd = window->hwnd();
        SetForegroundWindow(hwnd);
        SetFocus(hwnd);
        EXPECT_TRUE(dialog_testing::pump_until([hwnd] { return GetFocus() == hwnd; }, kFocusSeconds))
            << "the window never got the focus";
        dialog_testing::pump_queued();
        return window;
    }

    // Another program writes the file: new bytes and a later time.
    static void changeBehind(const fs::path& path, const std::string& text) {
        testing_support::write_file(path, text);
        HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILETIME later{};
        GetSystemTimeAsFileTime(&later);
        later.dwHighDateTime += 1;
        SetFileTime(file, nullptr, nullptr, &later);
        CloseHandle(file);
    }

    static void deleteFirstLeftLine(MainWindow& window) {
        ItemSelection& pair = window.currentSelection();
        pair.setMark(0, 0, marked_side::Left);
        ASSERT_TRUE(pair.clearMarked());
    }

    // The lines the window shows on a side, each ended as the files are.
    static std::string shownText(MainWindow& window, int32_t side) {
        ItemSelection& pair = window.currentSelection();
        std::string text;
        for (int32_t row = 0; row < pair.table().rowCount(); ++row) {
            if (std::optional<std::string> line = pair.lineText(row, side))
                text += *line + "\r\n";
        }
        return text;
    }

    // Sends the command as the menu or its key does, the boxes answered on screen.
    static void run(MainWindow& window, RealBoxes& boxes, UINT command) {
        boxes.forbiddenDuringCommand = "Refresh display?";
        boxes.commandRunning = true;
        SendMessageA(window.hwnd(), WM_COMMAND, command, 0);
        boxes.commandRunning = false;
    }

    static void close(MainWindow& window) {
        DestroyWindow(window.hwnd());
        pump_until_quit();
    }

    fs::path left_;
    fs::path right_;
};

TEST_F(FocusCheckTest, SavingAfterAFileChangedBehindTheWindowChecksOnlyOnceTheSaveHasEnded) {
    struct Case {
        const char* name;
        bool editedSideChanged;
        const char* warning;  // a box the save itself shows; empty for none
        std::string leftAfter;
        std::string rightAfter;
    };
    const Case cases[] = {
        {"the other side changed: the edit is written", false, "", kLeftEdited, kTheirs},
        {"the edited side changed: it is never overwritten", true, "Another program", kTheirs, kRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::write_file(left_, kLeft);
        testing_support::write_file(right_, kRight);
        fs::remove(fs::path(left_) += L".BAK");
        std::unique_ptr<MainWindow> window = showPair();
        deleteFirstLeftLine(*window);
        changeBehind(c.editedSideChanged ? left_ : right_, kTheirs);
        {
            RealBoxes boxes(answer_yes);
            run(*window, boxes, IDM_SAVE_MODIFICATIONS);
            // The check owed since a box gave the focus back runs now.
            dialog_testing::pump_queued();
            EXPECT_EQ(boxes.countDuringCommand("Refresh display?"), 0u) << boxes.joined();
            EXPECT_EQ(boxes.count("Save Modifications?"), 1u) << boxes.joined();
            if (*c.warning != 0) {
                EXPECT_EQ(boxes.count(c.warning), 1u) << boxes.joined();
            }
            // The save read the pair again: nothing is left to ask about.
            EXPECT_EQ(boxes.count("Refresh display?"), 0u) << boxes.joined();
        }
        ASSERT_TRUE(IsWindow(window->hwnd()));
        EXPECT_EQ(testing_support::read_file(left_), c.leftAfter);
        EXPECT_EQ(testing_support::read_file(right_), c.rightAfter);
        EXPECT_EQ(window->currentSelection().editedSideFlags(), 0u);
        EXPECT_EQ(shownText(*window, 0), c.leftAfter);
        EXPECT_EQ(shownText(*window, 1), c.rightAfter);
        close(*window);
    }
}

TEST_F(FocusCheckTest, ExportingAfterAFileChangedBehindTheWindowWritesTheReportThenOffersTheRefresh) {
    std::unique_ptr<MainWindow> window = showPair();
    changeBehind(right_, kTheirs);
    const fs::path report = folder_.path() / L"report.txt";
    NoLaunches noLaunches;
    RealBoxes boxes(answer_yes);
    {
        std::vector<dialog_testing::ScriptStep> steps;
        steps.push_back({dialog_testing::shown_dialog<DialogClass<ReportDialog>>(), [&report](HWND dialog) {
                             dialog_testing::type_into(dialog, ReportDialog::kFileId, str::path_to_utf8(report));
                             dialog_testing::click(dialog, IDOK);
                         }});
        dialog_testing::ModalScript script(std::move(steps));
        run(*window, boxes, IDM_EXPORT_REPORT);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(boxes.countDuringCommand("Refresh display?"), 0u) << boxes.joined();
    ASSERT_TRUE(fs::exists(report));
    EXPECT_NE(testing_support::read_file(report).find("File Comparison"), std::string::npos);
    // The check owed since the dialog gave the focus back runs once the
    // export has ended, and Yes shows the file as it is now.
    EXPECT_TRUE(dialog_testing::pump_until([&boxes] { return boxes.count("Refresh display?") == 1; }, kBoxSeconds))
        << boxes.joined();
    dialog_testing::pump_queued();
    ASSERT_TRUE(IsWindow(window->hwnd()));
    EXPECT_EQ(boxes.count("Refresh display?"), 1u) << boxes.joined();
    EXPECT_EQ(shownText(*window, 1), kTheirs);
    close(*window);
}

}  // namespace
