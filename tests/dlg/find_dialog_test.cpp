// The Find dialog over a real main window in the test process: the result
// line and status, Find Previous, the history, the placement off the found
// row, closing, and a text outside the ANSI code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/command_ids.h"
#include "compare/item_selection.h"
#include "dlg/find_dialog.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "settings/norvo_options.h"
#include "settings/history_list.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

namespace ids = find_dialog_ids;

// Each test gets its own main window, already comparing two identical files, with message boxes
// answered by the fixture. The tests drive the dialog with sent messages, so an action has
// finished by the time its helper returns.
class FindDialogTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        std::string text;
        for (int i = 1; i <= 700; ++i)
            text += (i % 100 == 0 ? "needle \xE6\xA4\x9C\xE7\xB4\xA2 " : "hay ") + std::to_string(i) + "\r\n";
        const std::filesystem::path left = folder_.path() / L"left.txt";
        const std::filesystem::path right = folder_.path() / L"right.txt";
        testing_support::write_file(left, text);
        testing_support::write_file(right, text);
        window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
        window_->openStartPaths(str::path_to_utf8(left), str::path_to_utf8(right));
        ASSERT_EQ(window_->compareCurrent(), 0);
        window_->view()->refreshRows();
        // Answers every box with IDOK and keeps its text, since a real box would block the test in
        // its own loop. The lambda captures this fixture, so TearDown has to put the previous
        // answerer back.
        previous_ = win::set_message_box_answerer([this](HWND, std::string_view text, std::string_view, UINT) {
            boxes.emplace_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        win::set_message_box_answerer(previous_);
        DestroyWindow(window_->hwnd());
        pump_until_quit();
    }

    HWND openDialog() {
        SendMessageA(window_->hwnd(), WM_COMMAND, IDM_FIND, 0);
        return window_->findDialog()->dialog();
    }
    void click(HWND dialog, int id) {
        // Sends the notification straight to the dialog; the button itself never sees a click, so
        // this would not toggle a check box.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    void search(HWND dialog, const wchar_t* text) {
        SetDlgItemTextW(dialog, ids::kSearchText, text);
        click(dialog, IDOK);
    }
    std::wstring resultLine(HWND dialog) {
        wchar_t text[64] = {};
        GetDlgItemTextW(dialog, ids::kResult, text, 64);
        return text;
    }
    ItemSelection& pair() { return window_->currentSelection(); }

    std::unique_ptr<MainWindow> window_;
    std::vector<std::string> boxes;
    win::MessageBoxAnswerer previous_;
};

TEST_F(FindDialogTest, FindsShowsThePlaceAndGoesBackOnceWithFindPrevious) {
    HWND dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dialog, ids::kWrapAround), BST_CHECKED);
    search(dialog, L"needle");
    search(dialog, L"needle");
    search(dialog, L"needle");
    // Each search moves on by one match, to rows 99, 199 and then 299, which is the third of
    // seven.
    EXPECT_EQ(pair().caretRow(), 299);
    EXPECT_EQ(resultLine(dialog), L"3 / 7");
    EXPECT_EQ(window_->view()->statusText(), "Find \"needle\": 3 / 7");

    click(dialog, ids::kFindPrevious);
    EXPECT_EQ(pair().caretRow(), 199);
    EXPECT_EQ(resultLine(dialog), L"2 / 7");
    // The next Find Next goes down again.
    click(dialog, IDOK);
    EXPECT_EQ(pair().caretRow(), 299);

    search(dialog, L"absent");
    EXPECT_EQ(resultLine(dialog), L"No matches");
    EXPECT_EQ(window_->view()->statusText(), "Find \"absent\": no matches");
    // The list holds exactly one text, so the successful searches above raised no box.
    EXPECT_EQ(boxes, std::vector<std::string>{"Cannot find \"absent\""});
}

TEST_F(FindDialogTest, ATextOutsideTheCodePageIsFoundAsTyped) {
    HWND dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // These are the two characters that the fixture writes as UTF-8 bytes. A conversion through an
    // ANSI code page that lacks them would lose them.
    search(dialog, L"\u691C\u7D22");
    EXPECT_EQ(window_->findDialog()->searchText(), "\xE6\xA4\x9C\xE7\xB4\xA2");
    EXPECT_EQ(pair().caretRow(), 99);
    EXPECT_EQ(resultLine(dialog), L"1 / 7");
}

TEST_F(FindDialogTest, TheSeventeenthTextDropsTheOldest) {
    HWND dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // None of the 17 texts occurs in the files, so a text enters the history even when its search
    // fails.
    for (int i = 1; i <= 17; ++i)
        search(dialog, (L"text" + std::to_wstring(i)).c_str());
    const LRESULT count = SendDlgItemMessageW(dialog, ids::kSearchText, CB_GETCOUNT, 0, 0);
    EXPECT_EQ(count, 16);
    // CB_GETLBTEXT takes no buffer size, so the buffer must be large enough for the longest entry.
    wchar_t first[32] = {};
    SendDlgItemMessageW(dialog, ids::kSearchText, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_STREQ(first, L"text17");
    const auto& saved = options_->searchHistory->entries;
    EXPECT_EQ(saved.size(), 16u);
    // Whole entries are compared, so text10 to text17 do not count as text1.
    EXPECT_EQ(std::find(saved.begin(), saved.end(), "text1"), saved.end());
    EXPECT_EQ(saved.front(), "text17");
}

TEST_F(FindDialogTest, ClosingClearsTheHighlightAndKeepsTheTextForF3) {
    HWND dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    search(dialog, L"needle");
    EXPECT_EQ(window_->view()->searchHighlight().text, "needle");
    click(dialog, IDCANCEL);
    EXPECT_EQ(window_->findDialog()->dialog(), nullptr);
    EXPECT_TRUE(window_->view()->searchHighlight().text.empty());
    SendMessageA(window_->hwnd(), WM_COMMAND, IDM_FIND_NEXT, 0);
    // The first search stopped at row 99 and closing left the caret there, so the next match is at
    // row 199.
    EXPECT_EQ(pair().caretRow(), 199);
    EXPECT_EQ(window_->findDialog()->dialog(), nullptr) << "with a text, F3 searches without the dialog";
}

TEST_F(FindDialogTest, TheDialogMovesOffAMatchOnTheLastVisibleRow) {
    HWND dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    DispWindow& view = *window_->view();
    // Scroll so that row 99 is the last visible row.
    const int32_t last = view.visibleRows() - 1;
    // With 30 visible rows, last is 29 and the top row becomes 70, so row 99 is the bottom one.
    pair().setTopRow(99 - last);
    view.refreshRows();
    ASSERT_EQ(view.rowCache().tableRow(last), 99);
    const ViewMetrics& m = view.metrics();
    // The row's position is in client coordinates, while GetWindowRect and SetWindowPos use screen
    // coordinates for the dialog, hence the conversion.
    POINT rowTop{0, m.rowsTop + last * m.rowPitch};
    ClientToScreen(window_->hwnd(), &rowTop);
    RECT before{};
    GetWindowRect(dialog, &before);
    // Puts the dialog's top edge 10 pixels above the row, so that it lies over the place where the
    // match will appear.
    SetWindowPos(dialog, nullptr, before.left, rowTop.y - 10, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
    // Starts the search just above the top row, so that the next match downwards is row 99 and the
    // view need not scroll.
    pair().setMark(98 - last, 98 - last, marked_side::Left);
    search(dialog, L"needle");
    ASSERT_EQ(pair().caretRow(), 99);
    RECT after{};
    GetWindowRect(dialog, &after);
    const int rowBottom = rowTop.y + m.rowPitch;
    // The dialog must be wholly above or wholly below the row. Touching is allowed, as a RECT's
    // bottom edge is exclusive.
    EXPECT_TRUE(after.bottom <= rowTop.y || after.top >= rowBottom)
        << "dialog " << after.top << ".." << after.bottom << " row " << rowTop.y << ".." << rowBottom;
}

}  // namespace
