// Marking rows with the mouse and with Shift and the keys, and dragging
// marked lines onto the other side, on a real main window in the test
// process. Keys are given with their Shift state, as a posted key carries none.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "modes/disp_mode.h"
#include "modes/drag_mode.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "modes/mark_mode.h"
#include "settings/norvo_options.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t L = marked_side::Left;
constexpr int32_t R = marked_side::Right;
constexpr int32_t Both = L | R;

std::string numbered(int count, const char* word = "line") {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::string(word) + " " + std::to_string(i) + "\r\n";
    return text;
}

class MarkAndDrag : public MainWindowFixture {
protected:
    void TearDown() override { closeWindow(); }

    void closeWindow() {
        if (!window_)
            return;
        DestroyWindow(window_->hwnd());
        pump_until_quit();
        window_.reset();
    }

    ItemSelection& open(const std::string& left, const std::string& right) {
        closeWindow();
        leftPath_ = folder_.path() / L"left.txt";
        rightPath_ = folder_.path() / L"right.txt";
        testing_support::write_file(leftPath_, left);
        testing_support::write_file(rightPath_, right);
        window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
        window_->openStartPaths(str::path_to_utf8(leftPath_), str::path_to_utf8(rightPath_));
        EXPECT_EQ(window_->compareCurrent(), 0);
        window_->view()->refreshRows();
        return window_->currentSelection();
    }

    DispWindow& view() { return *window_->view(); }

    // The middle of drawn row `viewRow` on a side (1 left, 2 right); rows
    // below the last one drawn are further down the pane.
    LPARAM rowPoint(int32_t viewRow, int side) {
        const ViewMetrics& m = view().metrics();
        const int x = side == 1 ? m.separatorX / 2 : (m.separatorX + m.clientWidth) / 2;
        return MAKELPARAM(x, m.rowsTop + viewRow * m.rowPitch + m.rowPitch / 2);
    }

    LPARAM statusPoint(int side) {
        const ViewMetrics& m = view().metrics();
        RECT client{};
        GetClientRect(window_->hwnd(), &client);
        const int x = side == 1 ? m.separatorX / 2 : (m.separatorX + m.clientWidth) / 2;
        return MAKELPARAM(x, client.bottom - m.barHeight / 2);
    }

    void mouse(UINT message, LPARAM point) {
        WinMsgContext context;
        context.wParam = message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN ? MK_LBUTTON : 0;
        context.lParam = point;
        window_->handleMessage(message, context);
    }

    void key(UINT message, WPARAM code, bool shift) {
        WinMsgContext context;
        context.wParam = code;
        context.shift = shift;
        window_->handleMessage(message, context);
    }

    template <class ModeT>
    ModeT* newestIs() {
        return window_->modes().empty() ? nullptr : dynamic_cast<ModeT*>(window_->modes().front().get());
    }

    std::vector<std::string> sideLines(ItemSelection& pair, int32_t side) {
        std::vector<std::string> lines;
        for (int32_t row = 0; row < pair.table().rowCount(); ++row)
            if (std::optional<std::string> text = pair.lineText(row, side))
                lines.push_back(*text);
        return lines;
    }

    std::unique_ptr<MainWindow> window_;
    fs::path leftPath_;
    fs::path rightPath_;
};

TEST_F(MarkAndDrag, TheMouseMarksAcrossRowsPanesAndPastTheEdges) {
    ItemSelection& pair = open(numbered(300), numbered(300));
    const int32_t top = view().rowCache().tableRow(0);
    mouse(WM_LBUTTONDOWN, rowPoint(2, 1));
    ASSERT_NE(newestIs<MarkMode>(), nullptr);
    EXPECT_EQ(pair.markStart(), top + 2);

    mouse(WM_MOUSEMOVE, rowPoint(6, 1));
    EXPECT_EQ(pair.markEnd(), top + 6);
    EXPECT_EQ(pair.markedSides(), L);
    EXPECT_EQ(pair.caretRow(), top + 6);
    // Into the other pane both sides are marked; back, the starting side again.
    mouse(WM_MOUSEMOVE, rowPoint(6, 2));
    EXPECT_EQ(pair.markedSides(), Both);
    mouse(WM_MOUSEMOVE, rowPoint(5, 1));
    EXPECT_EQ(pair.markedSides(), L);
    EXPECT_EQ(pair.markEnd(), top + 5);

    // Over the status bar every move scrolls one row and extends the mark.
    const int32_t bottom = view().rowCache().tableRow(view().visibleRows());
    mouse(WM_MOUSEMOVE, statusPoint(1));
    EXPECT_EQ(pair.topRow(), top + 1);
    EXPECT_EQ(pair.markEnd(), bottom + 1);
    mouse(WM_MOUSEMOVE, statusPoint(1));
    EXPECT_EQ(pair.topRow(), top + 2);
    EXPECT_EQ(pair.markEnd(), bottom + 2);

    // Above the rows, up again.
    mouse(WM_MOUSEMOVE, MAKELPARAM(10, 1));
    EXPECT_EQ(pair.topRow(), top + 1);
    EXPECT_EQ(pair.markEnd(), top + 1);

    // Released above the start: the mark is put in order.
    mouse(WM_LBUTTONUP, rowPoint(0, 1));
    EXPECT_EQ(newestIs<MarkMode>(), nullptr);
    EXPECT_NE(newestIs<DispMode>(), nullptr);
    EXPECT_EQ(pair.markStart(), top + 1);
    EXPECT_EQ(pair.markEnd(), top + 2);
}

TEST_F(MarkAndDrag, PointingBelowTheLastRowMarksUpToTheLastShownRow) {
    ItemSelection& pair = open(numbered(5), numbered(5));
    ASSERT_GT(view().metrics().rowsPerPage, 8);
    mouse(WM_LBUTTONDOWN, rowPoint(1, 2));
    mouse(WM_MOUSEMOVE, rowPoint(8, 2));
    EXPECT_EQ(pair.markEnd(), 4);
    EXPECT_EQ(pair.markedSides(), R);
    mouse(WM_LBUTTONUP, rowPoint(8, 2));
    EXPECT_EQ(pair.markStart(), 1);
}

TEST_F(MarkAndDrag, ShiftAndTheKeysMarkUntilShiftGoesOrTheFocusLeaves) {
    struct Case {
        const char* name;
        bool focusLost;  // else the next key comes without Shift
    };
    for (const Case c : {Case{"focus lost", true}, Case{"key without Shift", false}}) {
        ItemSelection& pair = open(numbered(60), numbered(60));
        const int32_t top = view().rowCache().tableRow(0);
        mouse(WM_LBUTTONDOWN, rowPoint(2, 1));
        mouse(WM_LBUTTONUP, rowPoint(2, 1));
        for (int i = 0; i < 3; ++i)
            key(WM_KEYDOWN, VK_DOWN, true);
        ASSERT_NE(newestIs<MarkMode>(), nullptr) << c.name;
        EXPECT_TRUE(newestIs<MarkMode>()->byKeyboard());
        if (c.focusLost) {
            SendMessageA(window_->hwnd(), WM_KILLFOCUS, 0, 0);
            EXPECT_EQ(newestIs<MarkMode>(), nullptr) << c.name;
        }
        EXPECT_EQ(pair.markStart(), top + 2) << c.name;
        EXPECT_EQ(pair.markEnd(), top + 5) << c.name << ": four rows";
        // Down alone moves the caret and collapses the mark; only the view mode is left.
        key(WM_KEYDOWN, VK_DOWN, false);
        EXPECT_EQ(pair.caretRow(), top + 6) << c.name;
        EXPECT_EQ(pair.markStart(), pair.markEnd()) << c.name;
        EXPECT_EQ(window_->modes().size(), 1u) << c.name;
        EXPECT_NE(newestIs<DispMode>(), nullptr) << c.name;
    }
}

TEST_F(MarkAndDrag, KeyboardMarkingEdgeCases) {
    ItemSelection& pair = open(numbered(100), numbered(100));
    const int32_t page = view().metrics().rowsPerPage;
    ASSERT_GT(page, 3);
    mouse(WM_LBUTTONDOWN, rowPoint(1, 1));
    mouse(WM_LBUTTONUP, rowPoint(1, 1));
    // Shift+Right adds the right side, Shift+Left then drops it again.
    key(WM_KEYDOWN, VK_RIGHT, true);
    EXPECT_EQ(pair.markedSides(), Both);
    key(WM_KEYDOWN, VK_LEFT, true);
    EXPECT_EQ(pair.markedSides(), L);
    // Page Down moves the mark's end one page; End to the last row.
    key(WM_KEYDOWN, VK_NEXT, true);
    EXPECT_EQ(pair.markEnd(), 1 + page);
    key(WM_KEYDOWN, VK_END, true);
    EXPECT_EQ(pair.markEnd(), 99);
    key(WM_KEYDOWN, VK_NEXT, true);
    EXPECT_EQ(pair.markEnd(), 99) << "at the end it stops";
    // With no rows per page Page Up moves nothing.
    const int32_t saved = view().metrics().rowsPerPage;
    view().metrics().rowsPerPage = 0;
    key(WM_KEYDOWN, VK_PRIOR, true);
    EXPECT_EQ(pair.markEnd(), 99);
    view().metrics().rowsPerPage = saved;
    key(WM_KEYDOWN, VK_HOME, true);
    EXPECT_EQ(pair.markEnd(), 0);
    key(WM_KEYUP, VK_SHIFT, false);
    EXPECT_EQ(window_->modes().size(), 1u);
    EXPECT_EQ(pair.markStart(), 0) << "in order once Shift is released";
    EXPECT_EQ(pair.markEnd(), 1);

    // In a one-side view the arrows change no side.
    pair.setViewSide(1);
    view().relayout();
    view().refreshRows();
    mouse(WM_LBUTTONDOWN, rowPoint(1, 1));
    mouse(WM_LBUTTONUP, rowPoint(1, 1));
    const int32_t sides = pair.markedSides();
    key(WM_KEYDOWN, VK_RIGHT, true);
    EXPECT_EQ(pair.markedSides(), sides);
    key(WM_KEYUP, VK_SHIFT, false);
}

// Left A, (gap), B, C dropped over right A, X, B, C: the right side becomes
// the left's lines exactly, with no empty line for the gap.
TEST_F(MarkAndDrag, ADropMakesTheTargetEqualTheSource) {
    ItemSelection& pair = open("A\r\nB\r\nC\r\n", "A\r\nX\r\nB\r\nC\r\n");
    ASSERT_EQ(pair.table().rowCount(), 4);
    pair.setMark(0, 3, L);
    view().refreshRows();
    mouse(WM_LBUTTONDOWN, rowPoint(2, 1));
    ASSERT_NE(newestIs<DragMode>(), nullptr);
    mouse(WM_MOUSEMOVE, rowPoint(2, 2));
    EXPECT_EQ(newestIs<DragMode>()->cursor(), CursorKind::Drag);
    EXPECT_EQ(pair.markedSides(), Both);
    mouse(WM_LBUTTONUP, rowPoint(2, 2));
    EXPECT_EQ(sideLines(pair, 1), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(pair.markedSides(), 0) << "a drop clears the mark";
    EXPECT_EQ(view().rowCount(), pair.table().rowCount());

    const auto yes = win::set_message_box_answerer([](HWND, std::string_view, std::string_view, UINT) { return IDYES; });
    EXPECT_EQ(window_->saveModifications(MainWindow::SaveIntent::Store), MainWindow::SaveOutcome::Saved);
    win::set_message_box_answerer(yes);
    EXPECT_EQ(testing_support::read_file(rightPath_), "A\r\nB\r\nC\r\n");
}

// Rows 12 to 102 marked with matching areas hidden hold 85 equal rows that
// are not drawn: the drop carries their lines too, so none is lost.
TEST_F(MarkAndDrag, ADropOverHiddenRowsKeepsTheirLines) {
    std::string left;
    std::string right;
    for (int i = 1; i <= 120; ++i) {
        left += "line " + std::to_string(i) + "\r\n";
        right += (i == 13 || i == 103 ? "other " : "line ") + std::to_string(i) + "\r\n";
    }
    options_->compare.flags &= ~compare_flags::ShowMatching;
    ItemSelection& pair = open(left, right);
    const int32_t last = pair.table().rowCount() - 1;
    pair.setMark(0, last, L);
    view().refreshRows();
    mouse(WM_LBUTTONDOWN, rowPoint(3, 1));
    ASSERT_NE(newestIs<DragMode>(), nullptr);
    mouse(WM_MOUSEMOVE, rowPoint(3, 2));
    mouse(WM_LBUTTONUP, rowPoint(3, 2));
    EXPECT_EQ(sideLines(pair, 1), sideLines(pair, 0));
    EXPECT_EQ(sideLines(pair, 1).size(), 120u);
}

TEST_F(MarkAndDrag, ADropOntoAReadOnlySideOnlyClearsTheMark) {
    options_->readOnlyRight = true;
    ItemSelection& pair = open("A\r\nB\r\n", "A\r\nX\r\n");
    pair.setMark(0, 1, L);
    view().refreshRows();
    // A read-only right side: no drag starts, the click only moves the caret.
    mouse(WM_LBUTTONDOWN, rowPoint(0, 1));
    EXPECT_EQ(newestIs<DragMode>(), nullptr);
    mouse(WM_LBUTTONUP, rowPoint(0, 1));

    // A drag started while both were editable meets a side that became read-only.
    options_->readOnlyRight = false;
    pair.setMark(0, 1, L);
    mouse(WM_LBUTTONDOWN, rowPoint(0, 1));
    ASSERT_NE(newestIs<DragMode>(), nullptr);
    options_->readOnlyRight = true;
    mouse(WM_MOUSEMOVE, rowPoint(0, 2));
    EXPECT_EQ(newestIs<DragMode>()->cursor(), CursorKind::NoDrop);
    mouse(WM_LBUTTONUP, rowPoint(0, 2));
    EXPECT_EQ(sideLines(pair, 1), (std::vector<std::string>{"A", "X"}));
    EXPECT_EQ(pair.markedSides(), 0);
    EXPECT_TRUE(pair.history().undoRecords.empty());
}

TEST_F(MarkAndDrag, ADropThatAddsRowsIsShownWithTheNewRowCount) {
    ItemSelection& pair = open("A\r\nB\r\nC\r\nD\r\n", "A\r\nB\r\n");
    const int32_t before = pair.table().rowCount();
    pair.setMark(0, 3, L);
    view().refreshRows();
    mouse(WM_LBUTTONDOWN, rowPoint(0, 1));
    mouse(WM_MOUSEMOVE, rowPoint(0, 2));
    mouse(WM_LBUTTONUP, rowPoint(0, 2));
    EXPECT_EQ(sideLines(pair, 1), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_GE(pair.table().rowCount(), before);
    EXPECT_EQ(view().rowCount(), pair.table().rowCount());
}

}  // namespace
