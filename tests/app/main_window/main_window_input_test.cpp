// The main window's own input on real files inside the test process: the
// idle mode until a pair is shown, then the view mode, through which keys and
// clicks reach the view and a double-click opens a folder row; and the
// selection dialog that Select Files opens, driven from inside its loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "compare/item_selection.h"
#include "modes/disp_mode.h"
#include "dlg/file_open_dialog.h"
#include "dlg/modal_script.h"
#include "modes/empty_window.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "settings/norvo_options.h"
#include "settings/history_list.h"
#include "support/scripted_boxes.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

using testing_support::ScriptedBoxes;
namespace fs = std::filesystem;
using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::ScriptStep;
using dialog_testing::type_into;

const auto shown_selection = dialog_testing::shown_dialog<DialogClass<FileOpenDialog>>();

std::string lines(int count, int changed = 0) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i == changed ? "changed " : "line ") + std::to_string(i) + "\r\n";
    return text;
}

std::string utf8(const fs::path& path) {
    return str::path_to_utf8(path);
}

template <class ModeT>
bool only_mode_is(const MainWindow& window) {
    return window.modes().size() == 1 && dynamic_cast<ModeT*>(window.modes().front().get()) != nullptr;
}

class MainWindowInputTest : public MainWindowFixture {
protected:
    std::unique_ptr<MainWindow> shownWindow() {
        return std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
    }

    // The client point in the middle of drawn row `viewRow` on a side (1 left, 2 right).
    static LPARAM rowPoint(MainWindow& window, int32_t viewRow, int side = 1) {
        const ViewMetrics& m = window.view()->metrics();
        const int x = side == 1 ? m.separatorX / 2 : (m.separatorX + m.clientWidth) / 2;
        const int y = m.rowsTop + viewRow * m.rowPitch + m.rowPitch / 2;
        return MAKELPARAM(x, y);
    }

    static void key(MainWindow& window, WPARAM code) {
        SendMessageA(window.hwnd(), WM_KEYDOWN, code, 0);
        SendMessageA(window.hwnd(), WM_KEYUP, code, 0);
    }

    static void close(MainWindow& window) {
        DestroyWindow(window.hwnd());
        pump_until_quit();
    }
};

TEST_F(MainWindowInputTest, KeysAndClicksReachTheViewOnlyOnceAPairIsShown) {
    const fs::path left = folder_.path() / L"left.txt";
    const fs::path right = folder_.path() / L"right.txt";
    testing_support::write_file(left, lines(40));
    testing_support::write_file(right, lines(40, 20));
    std::unique_ptr<MainWindow> window = shownWindow();
    // Nothing compared: the idle mode swallows keys and clicks.
    ASSERT_TRUE(only_mode_is<EmptyWindow>(*window));
    key(*window, VK_DOWN);
    SendMessageA(window->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, rowPoint(*window, 2));
    SendMessageA(window->hwnd(), WM_LBUTTONUP, 0, rowPoint(*window, 2));
    EXPECT_EQ(window->currentSelection().caretRow(), -1);

    window->openStartPaths(utf8(left), utf8(right));
    ASSERT_EQ(window->compareCurrent(), 0);
    ASSERT_TRUE(only_mode_is<DispMode>(*window));
    ItemSelection& pair = window->currentSelection();
    DispWindow& view = *window->view();
    view.refreshRows();

    // A click on the right pane's third row puts the caret there, on that side.
    SendMessageA(window->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, rowPoint(*window, 2, 2));
    SendMessageA(window->hwnd(), WM_LBUTTONUP, 0, rowPoint(*window, 2, 2));
    EXPECT_EQ(pair.caretRow(), view.rowCache().tableRow(2));
    EXPECT_EQ(pair.markedSides(), marked_side::Right);
    // Down moves the caret one row; Left takes it to the left side.
    key(*window, VK_DOWN);
    EXPECT_EQ(pair.caretRow(), view.rowCache().tableRow(3));
    key(*window, VK_LEFT);
    EXPECT_EQ(pair.markedSides(), marked_side::Left);
    // Tab goes to the next difference, which lies below the first screen.
    key(*window, VK_TAB);
    EXPECT_GT(pair.topRow(), 0);
    // A double-click in a file view hides the matching areas around its row.
    const bool shownBefore = (options_->compare.flags & compare_flags::ShowMatching) != 0;
    SendMessageA(window->hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, rowPoint(*window, 0));
    EXPECT_NE((options_->compare.flags & compare_flags::ShowMatching) != 0, shownBefore);
    SendMessageA(window->hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, rowPoint(*window, 0));
    EXPECT_EQ((options_->compare.flags & compare_flags::ShowMatching) != 0, shownBefore);
    // Close empties the window: input is swallowed again.
    SendMessageA(window->hwnd(), WM_COMMAND, IDM_CLOSE, 0);
    EXPECT_TRUE(only_mode_is<EmptyWindow>(*window));
    close(*window);
}

TEST_F(MainWindowInputTest, ADoubleClickOpensAFolderRowAndEscapeGoesBack) {
    const fs::path leftFolder = folder_.path() / L"a";
    const fs::path rightFolder = folder_.path() / L"b";
    fs::create_directories(leftFolder);
    fs::create_directories(rightFolder);
    testing_support::write_file(leftFolder / L"x.txt", lines(10));
    testing_support::write_file(rightFolder / L"x.txt", lines(10, 4));
    testing_support::write_file(leftFolder / L"y.txt", lines(3));
    std::unique_ptr<MainWindow> window = shownWindow();
    window->openStartPaths(utf8(leftFolder), utf8(rightFolder));
    ASSERT_EQ(window->compareCurrent(), 0);
    ItemSelection* folders = &window->currentSelection();
    DispWindow& view = *window->view();
    view.refreshRows();
    int32_t pairRow = -1;
    for (int32_t i = 0; i < view.rowCache().entryCount() && pairRow < 0; ++i) {
        const DiffRow* row = folders->row(view.rowCache().tableRow(i));
        if (row != nullptr && row->left >= 0 && row->right >= 0)
            pairRow = i;
    }
    ASSERT_GE(pairRow, 0);

    SendMessageA(window->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, rowPoint(*window, pairRow));
    SendMessageA(window->hwnd(), WM_LBUTTONUP, 0, rowPoint(*window, pairRow));
    SendMessageA(window->hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, rowPoint(*window, pairRow));
    ASSERT_EQ(window->selectionDepth(), 2u);
    EXPECT_EQ(window->currentSelection().item(0).path().filename(), L"x.txt");
    ASSERT_TRUE(only_mode_is<DispMode>(*window));
    // The file pair's own mode: Down moves its caret.
    view.refreshRows();
    key(*window, VK_RETURN);
    const int32_t caret = window->currentSelection().caretRow();
    key(*window, VK_DOWN);
    EXPECT_EQ(window->currentSelection().caretRow(), view.rowCache().tableRow(1)) << "from " << caret;

    // Escape goes back to the folder pair, whose mode takes the keys again.
    key(*window, VK_ESCAPE);
    ASSERT_EQ(window->selectionDepth(), 1u);
    EXPECT_EQ(&window->currentSelection(), folders);
    ASSERT_TRUE(only_mode_is<DispMode>(*window));
    // Enter on the caret's row opens it again, as the double-click did.
    view.refreshRows();
    view.selectViewRow(pairRow, marked_side::Left | marked_side::Right);
    key(*window, VK_RETURN);
    EXPECT_EQ(window->selectionDepth(), 2u);
    // A right double-click is Back too.
    SendMessageA(window->hwnd(), WM_RBUTTONDBLCLK, MK_RBUTTON, rowPoint(*window, 0));
    EXPECT_EQ(window->selectionDepth(), 1u);
    close(*window);
}

struct SelectCase {
    const char* name;
    bool edited;         // the shown pair's left side is edited first
    bool ok;             // OK (else Cancel) in the dialog
    int promptAnswer;    // the answer to "Save Modifications?" (0: none expected)
    bool newPairShown;
};

class SelectFilesTest : public MainWindowInputTest, public testing::WithParamInterface<SelectCase> {};

TEST_P(SelectFilesTest, OkComparesTheChosenPairAfterAskingAboutEdits) {
    const SelectCase& c = GetParam();
    const fs::path oldLeft = folder_.path() / L"old-left.txt";
    const fs::path oldRight = folder_.path() / L"old-right.txt";
    testing_support::write_file(oldLeft, lines(5));
    testing_support::write_file(oldRight, lines(5, 2));
    // A chosen side named outside any ANSI code page.
    const fs::path newLeft = folder_.path() / str::to_utf16("\xE5\x8F\xB3 new.txt");
    const fs::path newRight = folder_.path() / L"new-right.txt";
    testing_support::write_file(newLeft, lines(7));
    testing_support::write_file(newRight, lines(7, 3));
    std::unique_ptr<MainWindow> window = shownWindow();
    window->openStartPaths(utf8(oldLeft), utf8(oldRight));
    ASSERT_EQ(window->compareCurrent(), 0);
    if (c.edited) {
        window->currentSelection().setMark(0, 0, marked_side::Left);
        ASSERT_TRUE(window->currentSelection().clearMarked());
    }
    const std::deque<std::string> leftBefore = options_->leftHistory->entries;

    std::string startLeft;
    std::vector<ScriptStep> steps{{shown_selection, [&](HWND dialog) {
                                       startLeft = dialog_testing::text_of(dialog, FileOpenDialog::kLeftPathId);
                                       type_into(dialog, FileOpenDialog::kLeftPathId, utf8(newLeft));
                                       type_into(dialog, FileOpenDialog::kRightPathId, utf8(newRight));
                                       type_into(dialog, FileOpenDialog::kLeftExcludeId, "*.bak");
                                       click(dialog, c.ok ? IDOK : IDCANCEL);
                                   }}};
    {
        ScriptedBoxes boxes({}, c.promptAnswer == 0 ? IDCANCEL : c.promptAnswer);
        ModalScript script(std::move(steps));
        SendMessageA(window->hwnd(), WM_COMMAND, IDM_SELECT_FILES, 0);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(boxes.texts.size(), c.promptAnswer == 0 ? 0u : 1u);
    }
    // The dialog starts on the shown pair.
    EXPECT_EQ(startLeft, utf8(oldLeft));
    ItemSelection& shown = window->currentSelection();
    const fs::path expectedLeft = c.newPairShown ? newLeft : oldLeft;
    EXPECT_EQ(shown.item(0).path(), expectedLeft);
    EXPECT_NE(shown.item(0).baseItem(), nullptr);
    if (c.newPairShown) {
        EXPECT_EQ(shown.item(1).path(), newRight);
        EXPECT_EQ(shown.item(0).excludePatterns(), "*.bak");
        EXPECT_EQ(options_->leftHistory->current, utf8(newLeft));
        EXPECT_EQ(options_->leftHistory->entries.front(), utf8(newLeft));
        EXPECT_EQ(options_->leftXHistory->current, "*.bak");
        EXPECT_TRUE(only_mode_is<DispMode>(*window));
    } else {
        // The histories stay as they were, and so do the edits.
        EXPECT_EQ(options_->leftHistory->entries, leftBefore);
        EXPECT_EQ(options_->leftHistory->current, utf8(oldLeft));
        bool stillEdited = false;
        for (const DiffRow& row : shown.table().rows)
            stillEdited = stillEdited || (row.loadFlags() & RowFlags::LeftEdited) != 0;
        EXPECT_EQ(stillEdited, c.edited);
    }
    EXPECT_EQ(testing_support::read_file(oldLeft), lines(5)) << "nothing was saved";
    close(*window);
}

INSTANTIATE_TEST_SUITE_P(Table, SelectFilesTest,
                         testing::Values(SelectCase{"Ok", false, true, 0, true},
                                         SelectCase{"Cancel", false, false, 0, false},
                                         SelectCase{"CancelWithEdits", true, false, 0, false},
                                         SelectCase{"OkThenCancelAtThePrompt", true, true, IDCANCEL, false},
                                         SelectCase{"OkThenDropTheEdits", true, true, IDNO, true}),
                         [](const testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

}  // namespace
