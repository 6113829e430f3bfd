// The main window on files that a converter rule turns into text (the helper
// converter writes them in upper case): View > Unconverted View shows the
// files as they are and back, and a converted file follows its source when
// another program changes it: the focus check asks, and Refresh and
// Re-verify show the new text.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "compare/item_selection.h"
#include "conv/conv_helper_path.h"
#include "conv/converter_engine.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "support/scripted_boxes.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

using testing_support::ScriptedBoxes;
namespace fs = std::filesystem;
using testing_support::write_file;

// A line's text without its line end.
std::string bare(const std::optional<std::string>& line) {
    // A missing line becomes an empty text, so the caller's comparison fails with a readable
    // message instead of reading an empty optional.
    std::string text = line.value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// How the converted pair was reached.
struct Reached {
    const char* name;
    bool fromFolders;
};
// Both tests run once per entry, since the converted pair sits at a different depth: on its own,
// or on top of the folder pair it was opened from.
constexpr Reached kReached[] = {{"file pair", false}, {"opened from a folder pair", true}};

class MainWindowConverterTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        leftFolder_ = folder_.path() / L"a";
        rightFolder_ = folder_.path() / L"b";
        fs::create_directories(leftFolder_);
        fs::create_directories(rightFolder_);
        // Different files whose converted texts are equal.
        write_file(leftSource(), "one\ntwo\nthree\n");
        // Only the second line differs, two on the left and TWO here. In upper case both read TWO,
        // so the rows are equal while converted and differ while not, which lets anyDifferent
        // confirm which view is showing.
        write_file(rightFolder_ / L"doc.src", "one\nTWO\nthree\n");
        // The helper's path becomes part of a command line, so it is quoted in case it contains
        // blanks.
        const std::string helper = str::to_utf8(proc::quote_arg(conv_testing::helper_exe().native()));
        rules_ = {ConverterRule{"upper", "*.src", helper + " upper %src%", 60, true}};
        // Hands over pointers to members of the fixture, so both must stay alive until TearDown
        // withdraws them. It comes before any window opens, so the first load already finds the
        // rule.
        converters::publish(&rules_, &engine_);
    }
    void TearDown() override {
        // Null pointers withdraw the rules and the engine before the fixture that owns them is
        // destroyed. The view switch is shared by the whole process, so it is turned off here even
        // if a failed assertion left it on for the next test.
        converters::publish(nullptr, nullptr);
        converters::setUnconvertedView(false);
    }

    fs::path leftSource() const { return leftFolder_ / L"doc.src"; }

    // The converted pair on screen, reached as told.
    std::unique_ptr<MainWindow> openConvertedPair(const Reached& reached) {
        auto window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
        if (!reached.fromFolders) {
            window->openStartPaths(str::path_to_utf8(leftSource()), str::path_to_utf8(rightFolder_ / L"doc.src"));
            EXPECT_EQ(window->compareCurrent(), 0);
            return window;
        }
        window->openStartPaths(str::path_to_utf8(leftFolder_), str::path_to_utf8(rightFolder_));
        EXPECT_EQ(window->compareCurrent(), 0);
        DispWindow& view = *window->view();
        view.refreshRows();
        int32_t fileRow = -1;
        // Looks for the view row whose table row has an entry on both sides; each folder holds
        // only doc.src. If there is none, fileRow stays -1 and the expectation after the loop
        // reports it.
        for (int32_t i = 0; i < view.rowCache().entryCount(); ++i) {
            const DiffRow* row = window->currentSelection().row(view.rowCache().tableRow(i));
            if (row != nullptr && row->left >= 0 && row->right >= 0)
                fileRow = i;
        }
        EXPECT_GE(fileRow, 0);
        // Takes the position in the view, not the table row it maps to. The folder pair stays
        // underneath the opened file pair, hence the depth of 2.
        EXPECT_EQ(window->openRow(fileRow), MainWindow::RowOpening::Opened);
        EXPECT_EQ(window->selectionDepth(), 2u);
        return window;
    }

    // Index 1 is the second line and 0 the left side: the one line the tests rewrite.
    static std::string secondLeftLine(MainWindow& window) { return bare(window.currentSelection().lineText(1, 0)); }

    static bool anyDifferent(MainWindow& window) {
        for (const DiffRow& row : window.currentSelection().table().rows)
            if (row.loadFlags() & RowFlags::Different)
                return true;
        return false;
    }

    // Drains the messages up to the quit, so that the next window in a test's loop does not start
    // with this one's leftovers.
    static void close(MainWindow& window) {
        DestroyWindow(window.hwnd());
        pump_until_quit();
    }

    fs::path leftFolder_;
    fs::path rightFolder_;
    std::vector<ConverterRule> rules_;
    // The folder comes from the base class, which is constructed first, so its path is ready for
    // this initialiser.
    ConverterEngine engine_{folder_.path() / L"convcache", 0};
};

TEST_F(MainWindowConverterTest, UnconvertedViewShowsTheFilesAsTheyAreAndBack) {
    for (const Reached& reached : kReached) {
        SCOPED_TRACE(reached.name);
        std::unique_ptr<MainWindow> window = openConvertedPair(reached);
        // Kept to show that switching the view reloads the pair in place and neither opens a
        // further level nor falls back to the folder pair.
        const size_t depth = window->selectionDepth();
        HMENU menu = GetMenu(window->hwnd());
        const auto checked = [&] {
            return (GetMenuState(menu, IDM_UNCONVERTED_VIEW, MF_BYCOMMAND) & MF_CHECKED) != 0;
        };
        ASSERT_TRUE(window->currentSelection().item(0).converted());
        EXPECT_EQ(secondLeftLine(*window), "TWO");
        EXPECT_FALSE(anyDifferent(*window));

        // No answers are scripted, because switching either way must not ask anything; the list is
        // checked after both switches.
        ScriptedBoxes boxes({});
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_UNCONVERTED_VIEW, 0);
        EXPECT_TRUE(checked());
        EXPECT_FALSE(window->currentSelection().item(0).converted());
        EXPECT_EQ(secondLeftLine(*window), "two");
        EXPECT_TRUE(anyDifferent(*window));

        // The same command switches back, so the menu mark, the converted state and the text all
        // have to return to where they began.
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_UNCONVERTED_VIEW, 0);
        EXPECT_FALSE(checked());
        EXPECT_TRUE(window->currentSelection().item(0).converted());
        EXPECT_EQ(secondLeftLine(*window), "TWO");
        EXPECT_FALSE(anyDifferent(*window));
        EXPECT_EQ(window->selectionDepth(), depth);
        EXPECT_TRUE(boxes.texts.empty()) << boxes.joined();
        close(*window);
    }
}

TEST_F(MainWindowConverterTest, AConvertedFileFollowsItsSourceWhenAnotherProgramChangesIt) {
    for (const Reached& reached : kReached) {
        SCOPED_TRACE(reached.name);
        // The pass before this one left another text in the source, so it is reset before the
        // window opens.
        write_file(leftSource(), "one\ntwo\nthree\n");
        std::unique_ptr<MainWindow> window = openConvertedPair(reached);
        const size_t depth = window->selectionDepth();
        ASSERT_EQ(secondLeftLine(*window), "TWO");
        {
            // With nothing changed yet the check must stay silent. The block also ends this set of
            // boxes before the next one is made.
            ScriptedBoxes boxes({});
            window->checkFilesChanged();
            EXPECT_TRUE(boxes.texts.empty()) << boxes.joined();
        }

        // Each text has a length of its own, so the change shows within the same second.
        write_file(leftSource(), "one\nfour\nthree\n");
        {
            // Yes is the answer to the one question expected, and the pair is then read again.
            ScriptedBoxes boxes({IDYES});
            window->checkFilesChanged();
            ASSERT_EQ(boxes.texts.size(), 1u) << boxes.joined();
            EXPECT_NE(boxes.texts[0].find("File has been modified"), std::string::npos) << boxes.joined();
        }
        EXPECT_EQ(window->selectionDepth(), depth);
        // Capitals show that the converter ran again on the new source; the right side still reads
        // TWO, so the rows now differ.
        EXPECT_EQ(secondLeftLine(*window), "FOUR");
        EXPECT_TRUE(anyDifferent(*window));
        {
            // Read again, the new source is the one remembered.
            ScriptedBoxes boxes({});
            window->checkFilesChanged();
            EXPECT_TRUE(boxes.texts.empty()) << boxes.joined();
        }

        struct Command {
            UINT id;
            const char* source;
            const char* shown;
        };
        // Both commands must pick up the new source without a question. Each write also changes
        // the size from the one before: 15 bytes with four, 14 with six, 16 with seven.
        for (const Command& command : {Command{IDM_REFRESH, "one\nsix\nthree\n", "SIX"},
                                       Command{IDM_REVERIFY, "one\nseven\nthree\n", "SEVEN"}}) {
            SCOPED_TRACE(command.shown);
            write_file(leftSource(), command.source);
            ScriptedBoxes boxes({});
            SendMessageA(window->hwnd(), WM_COMMAND, command.id, 0);
            EXPECT_TRUE(boxes.texts.empty()) << boxes.joined();
            EXPECT_EQ(window->selectionDepth(), depth);
            EXPECT_EQ(secondLeftLine(*window), command.shown);
        }
        close(*window);
    }
}

}  // namespace
