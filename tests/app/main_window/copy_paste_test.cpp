// Copy, Paste and Find on a real main window inside the test process: the
// text Copy leaves on the clipboard, the boxes Paste answers with, what a
// paste may never change unseen, and where Find puts the caret.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/command_ids.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "compare/item_selection.h"
#include "gui/clipboard_text_owner.h"
#include "gui/disp_window.h"
#include "gui/message_box.h"
#include "settings/norvo_options.h"
#include "support/clipboard_turn.h"
#include "support/scripted_boxes.h"
#include "support/temp_folder.h"
#include "util/clipboard.h"
#include "util/str.h"

namespace {

using testing_support::ScriptedBoxes;
namespace fs = std::filesystem;
using testing_support::write_file;

// The sides are bits, so they combine with a bitwise or, and 0 stands for no side in the cases
// below.
constexpr int32_t L = marked_side::Left;
constexpr int32_t R = marked_side::Right;
constexpr int32_t Both = L | R;

// The placeholder keeps a clipboard without any text apart from one that holds an empty string.
std::string clipboard_text(HWND owner) {
    std::string text;
    testing_support::with_clipboard_turn(
        owner, [&](Clipboard& clipboard) { text = clipboard.getText().value_or("<no text>"); });
    return text;
}

// The expectation runs while the clipboard is still held, so a failed write is reported here and
// not as a puzzling result of the copy or paste that follows.
void put_on_clipboard(HWND owner, const std::string& text) {
    testing_support::with_clipboard_turn(owner, [&](Clipboard& clipboard) {
        clipboard.setText(text);
        EXPECT_FALSE(clipboard.error.has_value());
    });
}

// Files are named relative to the test's folder, which is the current folder
// meanwhile, so that the titles are short.
class CopyPaste : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        wchar_t previous[MAX_PATH] = {};
        // Saved before the change below, so that TearDown can step out of the temporary folder
        // again. Windows does not remove a folder while it is the current folder of a process.
        GetCurrentDirectoryW(MAX_PATH, previous);
        previousFolder_ = previous;
        SetCurrentDirectoryW(folder_.path().c_str());
    }
    // Several tests call this at the end of each loop pass, followed by SetUp, so it also has to
    // work when no window is open: after the last pass gtest calls it once more with window_
    // empty.
    void TearDown() override {
        if (window_) {
            // The object outlives its window: the window is destroyed, its messages are drained up
            // to the quit, and only then is the MainWindow freed.
            DestroyWindow(window_->hwnd());
            pump_until_quit();
            window_.reset();
        }
        SetCurrentDirectoryW(previousFolder_.c_str());
    }

    // Writes both files, opens them in a new main window and compares them. The returned selection
    // is reached through window_, so do not use the reference after the next open or TearDown.
    // Options have to be set before the call, since the window is built with them.
    ItemSelection& open(const std::string& left, const std::string& right) {
        write_file(folder_.path() / L"a.txt", left);
        write_file(folder_.path() / L"b.txt", right);
        window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), SW_SHOWNORMAL, *options_);
        window_->openStartPaths("a.txt", "b.txt");
        EXPECT_EQ(window_->compareCurrent(), 0);
        window_->view()->refreshRows();
        return window_->currentSelection();
    }

    // SendMessage returns only after the window has handled the command, so the status and the
    // clipboard can be checked on the very next line.
    void command(UINT id) { SendMessageA(window_->hwnd(), WM_COMMAND, id, 0); }

    // Marks rows first to last, both included, and returns what Copy leaves. The text put on the
    // clipboard beforehand would come back if the command did nothing, so an earlier copy cannot
    // pass for this one.
    std::string copied(int32_t first, int32_t last, int32_t sides) {
        window_->currentSelection().setMark(first, last, sides);
        put_on_clipboard(window_->hwnd(), "<before>");
        command(IDM_COPY);
        return clipboard_text(window_->hwnd());
    }

    std::string status() const { return window_->view()->statusText(); }

    std::unique_ptr<MainWindow> window_;
    // The program's copies wait for Wine's bridge to the X clipboard to let
    // it go; the retry's own tests set their wait over this one.
    testing_support::ProgramWaitsItsClipboardTurn programWaits_;
    std::wstring previousFolder_;
};

TEST_F(CopyPaste, CopyWritesTheMarkedRowsSideBySide) {
    options_->compare.flags |= compare_flags::LineNumbers;
    ItemSelection& pair = open("foo\r\nbar\r\n", "foo\r\nbaz\r\n");
    // The changed line as a pair of one row.
    pair.table().rows = {{0, 0, 0}, {1, 1, RowFlags::Different | RowFlags::NearDifference}};
    // Number and text make up a column: " 1  foo" is 7 characters, hence 7 dashes before the plus,
    // and the right column has 8 with its leading blank. Between the columns stands "|" for an
    // equal row and "+" for a different one.
    EXPECT_EQ(copied(0, 1, Both),
              "-------+--------\r\n"
              "a.txt  | b.txt\r\n"
              "-------+--------\r\n"
              " 1  foo|  1  foo\r\n"
              " 2  bar+  2  baz\r\n");
    EXPECT_EQ(status(), "Marked area copied to clipboard");

    // A line marked edited shows '+' after its number; a line added by an
    // edit shows blanks in place of its number.
    pair.table().rows[0].setFlags(RowFlags::RightEdited);
    // The first argument picks the right side: in the text expected next, the left column keeps
    // bar while the right one shows qux.
    ASSERT_TRUE(pair.replaceLines(true, 1, 1, "qux\r\n"));
    EXPECT_EQ(copied(0, 1, Both),
              "-------+--------\r\n"
              "a.txt  | b.txt\r\n"
              "-------+--------\r\n"
              " 1  foo|  1+ foo\r\n"
              " 2  bar+     qux\r\n");
}

TEST_F(CopyPaste, CopyCases) {
    struct Case {
        const char* name;
        std::string left;
        std::string right;
        int32_t first;
        int32_t last;
        int32_t sides;
        bool lineNumbers;
        std::string expected;
    };
    // The rules follow the widest copied text on each side. In the CJK case the left text is six
    // bytes of UTF-8 but two characters, so two dashes come before the plus. In the right-only
    // case the left column has no width at all and the rule begins with its plus.
    const Case cases[] = {
        // The title is longer than the left column: its "|" moves right.
        {"left-only row", "a\r\nonly\r\nb\r\n", "a\r\nb\r\n", 0, 2, Both, false,
         "----+--\r\na.txt| b.txt\r\n----+--\r\na   | a\r\nonly+\r\nb   | b\r\n"},
        {"right-only row, left column blank", "a\r\n", "a\r\nnew\r\n", 1, 1, Both, false,
         "+----\r\na.txt| b.txt\r\n+----\r\n+ new\r\n"},
        {"left side only, tabs kept", "x\ty\r\nz\r\n", "x\ty\r\nw\r\n", 0, 1, L, true, "x\ty\r\nz\r\n"},
        {"right side only, no line gives an empty line", "a\r\nb\r\n", "a\r\n", 0, 1, R, false, "a\r\n\r\n"},
        {"CJK counted in characters", "\xE6\xA4\x9C\xE7\xB4\xA2\r\n", "x\r\n", 0, 0, Both, false,
         "--+-\r\na.txt| b.txt\r\n--+-\r\n\xE6\xA4\x9C\xE7\xB4\xA2+\r\n"},
    };
    for (const Case& c : cases) {
        // Set or cleared for every case, before the window is built, so that no case depends on
        // the flag the one before it used.
        if (c.lineNumbers)
            options_->compare.flags |= compare_flags::LineNumbers;
        else
            options_->compare.flags &= ~compare_flags::LineNumbers;
        open(c.left, c.right);
        EXPECT_EQ(copied(c.first, c.last, c.sides), c.expected) << c.name;
        // Each case gets a fresh window and folder by running the fixture's own steps; gtest runs
        // them only once per test.
        TearDown();
        SetUp();
    }
}

TEST_F(CopyPaste, CopyWithMatchingAreasHiddenMarksEachGapWithOneDashedLine) {
    std::string left;
    std::string right;
    for (int i = 1; i <= 40; ++i) {
        left += "line " + std::to_string(i) + "\r\n";
        right += (i == 5 || i == 35 ? "changed " : "line ") + std::to_string(i) + "\r\n";
    }
    options_->compare.flags &= ~(compare_flags::ShowMatching | compare_flags::LineNumbers);
    ItemSelection& pair = open(left, right);
    const std::string text = copied(0, pair.table().rowCount() - 1, Both);
    std::vector<std::string> lines;
    // Relies on every line, the last one too, ending in "\r\n": the final step then puts at
    // exactly on text.size() and the loop ends.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    int dashed = 0;
    // A search with rfind from position 0 can match only at the start of the line, so dashes
    // further in are not counted.
    for (const std::string& line : lines)
        dashed += line.rfind("---", 0) == 0 ? 1 : 0;
    // Around the title, then one gap between the two blocks; the rows of the
    // first block follow the title directly.
    EXPECT_EQ(dashed, 3) << text;
    EXPECT_EQ(text.find("line 20"), std::string::npos) << "hidden rows are left out";
}

// A copy too large to hand over at once is only promised to the clipboard;
// the text still reaches it whole when the window ends before anyone pasted.
TEST_F(CopyPaste, ALargeCopyOutlivesTheWindow) {
    // Enough for the promised path: a left line has about 35 characters and a right one 36, so the
    // 80,000 lines of both sides come to over five million bytes before any layout. The size check
    // near the end confirms that the limit is passed.
    constexpr int kLines = 80'000;
    std::string left;
    std::string right;
    for (int line = 0; line < kLines; ++line) {
        left += "left line " + std::to_string(line) + " of the harbour wall\r\n";
        right += "right line " + std::to_string(line) + " of the harbour wall\r\n";
    }
    ItemSelection& pair = open(left, right);
    pair.setMark(0, pair.table().rowCount() - 1, Both);
    put_on_clipboard(window_->hwnd(), "<before>");
    command(IDM_COPY);
    EXPECT_EQ(status(), "Marked area copied to clipboard");
    // Windows asks the clipboard's owner for text that was only promised. Were the main window the
    // owner, the promise would depend on a window that is about to be destroyed.
    EXPECT_NE(GetClipboardOwner(), window_->hwnd());

    // The window goes before anything reads the clipboard, so the text read below cannot have been
    // fetched while the window was still there.
    DestroyWindow(window_->hwnd());
    pump_until_quit();
    window_.reset();
    const std::string copy = clipboard_text(nullptr);
    EXPECT_GE(copy.size(), ClipboardTextOwner::kPromiseFromBytes);
    // The opening rule, the last left line and the final line end together show that the text was
    // not cut short at either end.
    EXPECT_EQ(copy.rfind("-------", 0), 0u);
    const std::string last = "left line " + std::to_string(kLines - 1) + " of the harbour wall";
    EXPECT_NE(copy.find(last), std::string::npos);
    EXPECT_EQ(copy.substr(copy.size() - 2), "\r\n");
}

// Another thread holds the clipboard until it is told to let go. The copy's
// one pause before its retry is the test's own: it decides whether the holder
// lets go meanwhile, so no race against the clock decides the case.
TEST_F(CopyPaste, CopyWhileAnotherThreadHoldsTheClipboardRetriesOnce) {
    ItemSelection& pair = open("a\r\n", "b\r\n");
    struct Case {
        bool releasedDuringTheWait;
        const char* status;
    };
    const Case cases[] = {
        {false, "Copy failed - clipboard in use by another application"},
        {true, "Marked area copied to clipboard"},
    };
    for (const Case& c : cases) {
        pair.setMark(0, 0, L);
        // The three flags order the two threads: held says the holder has tried to open the
        // clipboard, letGo asks it to close, and released says it has closed.
        std::atomic<bool> held{false};
        std::atomic<bool> letGo{false};
        std::atomic<bool> released{false};
        std::thread holder([&] {
            const bool opened = OpenClipboard(nullptr) != FALSE;
            // Set even when the open failed, so that the test does not wait forever; the holder
            // then skips its loop and ends.
            held = true;
            while (opened && !letGo)
                Sleep(1);
            if (opened)
                CloseClipboard();
            released = true;
        });
        // The copy must not start earlier, or its first try could succeed and no retry would be
        // seen.
        while (!held)
            Sleep(1);
        std::vector<DWORD> waits;
        // Stands in for the program's pause. In the first case it returns at once with the
        // clipboard still held, so the retry fails too. In the second it returns only after
        // CloseClipboard, so the retry finds the clipboard free.
        const ClipboardRetryWait previous = set_clipboard_retry_wait([&](DWORD delayMs) {
            waits.push_back(delayMs);
            if (!c.releasedDuringTheWait)
                return;
            letGo = true;
            while (!released)
                Sleep(1);
        });
        command(IDM_COPY);
        // The lambda refers to locals of this pass, so it is taken out before they go. Setting
        // letGo again matters for the first case, where nothing else frees the holder and join
        // would never return.
        set_clipboard_retry_wait(previous);
        letGo = true;
        holder.join();
        EXPECT_EQ(status(), c.status) << c.releasedDuringTheWait;
        EXPECT_EQ(waits, std::vector<DWORD>{Clipboard::kRetryDelayMs}) << "one pause, one retry";
    }
}

TEST_F(CopyPaste, PasteAsksOnlyWhereItCannotPaste) {
    struct Case {
        const char* name;
        bool readOnlyLeft;
        bool readOnlyRight;
        int32_t sides;
        std::vector<std::string> boxes;
    };
    // With both sides read-only the paste is refused without a box, even though a side is marked;
    // the other refusals each show exactly one.
    const Case cases[] = {
        {"no editable side", true, true, L, {}},
        {"nothing marked", false, false, 0, {"Nothing marked"}},
        {"both sides marked", false, false, Both, {"Only one side can be marked for paste!"}},
        {"read-only side", true, false, L, {"This side is read-only."}},
    };
    for (const Case& c : cases) {
        options_->readOnlyLeft = c.readOnlyLeft;
        options_->readOnlyRight = c.readOnlyRight;
        ItemSelection& pair = open("a\r\nb\r\n", "a\r\nc\r\n");
        // Without a side the mark is set from -1 to -1, which stands for no rows; the other cases
        // mark rows 0 and 1.
        pair.setMark(c.sides == 0 ? -1 : 0, c.sides == 0 ? -1 : 1, c.sides);
        put_on_clipboard(window_->hwnd(), "pasted\r\n");
        ScriptedBoxes boxes({}, IDOK);
        command(IDM_PASTE);
        EXPECT_EQ(boxes.texts, c.boxes) << c.name;
        // Whatever the box said, a refused paste leaves the text alone and adds no undo record.
        EXPECT_EQ(pair.lineText(0, 0), "a") << c.name;
        EXPECT_TRUE(pair.history().undoRecords.empty()) << c.name;
        TearDown();
        SetUp();
    }
}

TEST_F(CopyPaste, PasteReplacesTheMarkedLinesWithUndo) {
    ItemSelection& pair = open("a\r\nx\r\nc\r\n", "a\r\nx\r\nc\r\n");
    // Two lines are pasted over one, so c moves down from index 2 to 3. Finding x at 1 and c at 2
    // after the undo shows that the extra line is gone as well as the text restored.
    pair.setMark(1, 1, R);
    put_on_clipboard(window_->hwnd(), "\xE6\xA4\x9C\r\n\xE7\xB4\xA2\r\n");
    command(IDM_PASTE);
    EXPECT_EQ(pair.lineText(1, 1), "\xE6\xA4\x9C");
    EXPECT_EQ(pair.lineText(2, 1), "\xE7\xB4\xA2");
    EXPECT_EQ(pair.markStart(), 1) << "the mark stays";
    EXPECT_EQ(status(), "Pasted 2 lines over 1 marked row of the right side");
    command(IDM_UNDO);
    EXPECT_EQ(pair.lineText(1, 1), "x");
    EXPECT_EQ(pair.lineText(2, 1), "c");
}

TEST_F(CopyPaste, AnEmptyClipboardTextPastesNothing) {
    ItemSelection& pair = open("a\r\nx\r\nc\r\n", "a\r\nx\r\nc\r\n");
    pair.setMark(0, 1, R);
    // The paste has to treat a text of length zero like no text at all. Taken as a replacement by
    // zero lines, it would delete the two marked ones.
    put_on_clipboard(window_->hwnd(), "");
    command(IDM_PASTE);
    EXPECT_EQ(pair.lineText(0, 1), "a");
    EXPECT_EQ(pair.lineText(1, 1), "x");
    EXPECT_TRUE(pair.history().undoRecords.empty());
    EXPECT_EQ(pair.markEnd(), 1);
    EXPECT_EQ(status(), "Nothing pasted - the clipboard holds no text");
}

TEST_F(CopyPaste, ThePasteStatusSaysWhatWasPasted) {
    struct Case {
        const char* text;
        int32_t first;
        int32_t last;
        int32_t sides;
        const char* status;
    };
    // The second text has no final line end, yet its last line counts: three lines over rows 0 and
    // 1. The singular and plural forms are part of what is checked.
    const Case cases[] = {
        {"one line", 0, 0, L, "Pasted 1 line over 1 marked row of the left side"},
        {"one\r\ntwo\r\nthree", 0, 1, R, "Pasted 3 lines over 2 marked rows of the right side"},
    };
    for (const Case& c : cases) {
        ItemSelection& pair = open("a\r\nb\r\nc\r\n", "a\r\nb\r\nc\r\n");
        pair.setMark(c.first, c.last, c.sides);
        put_on_clipboard(window_->hwnd(), c.text);
        command(IDM_PASTE);
        EXPECT_EQ(status(), c.status) << c.text;
        // One paste is one undo record, however many lines it brings in.
        EXPECT_EQ(pair.history().undoRecords.size(), 1u) << c.text;
        TearDown();
        SetUp();
    }
    // Another program holding the clipboard is no empty clipboard.
    ItemSelection& pair = open("a\r\n", "a\r\n");
    pair.setMark(0, 0, L);
    put_on_clipboard(window_->hwnd(), "pasted\r\n");
    std::atomic<bool> held{false};
    std::atomic<bool> pasted{false};
    // Unlike the holder in the copy test, this one lets go only after the paste command has
    // returned, so the first try and the retry both meet a held clipboard.
    std::thread holder([&] {
        const bool opened = OpenClipboard(nullptr) != FALSE;
        held = true;
        // Past the paste's one retry.
        while (opened && !pasted)
            Sleep(1);
        if (opened)
            CloseClipboard();
    });
    while (!held)
        Sleep(1);
    // The program's own pause before its one retry, not a wait for the holder.
    const ClipboardRetryWait previous = set_clipboard_retry_wait({});
    command(IDM_PASTE);
    set_clipboard_retry_wait(previous);
    // Has to come before join, since the holder loops until it sees this flag.
    pasted = true;
    holder.join();
    EXPECT_EQ(status(), "Nothing pasted - clipboard in use by another application");
    EXPECT_EQ(pair.lineText(0, 0), "a");
    EXPECT_TRUE(pair.history().undoRecords.empty());
}

TEST_F(CopyPaste, PasteOverHiddenMatchingRowsIsRefused) {
    std::string left;
    std::string right;
    for (int i = 1; i <= 120; ++i) {
        left += "line " + std::to_string(i) + "\r\n";
        right += (i == 12 || i == 110 ? "changed " : "line ") + std::to_string(i) + "\r\n";
    }
    options_->compare.flags &= ~compare_flags::ShowMatching;
    ItemSelection& pair = open(left, right);
    pair.setMark(11, 101, R);
    put_on_clipboard(window_->hwnd(), "pasted\r\n");
    ScriptedBoxes boxes({}, IDOK);
    command(IDM_PASTE);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{
                               "The marked rows include hidden matching lines. Show matching areas (F7) to paste "
                               "over them."});
    EXPECT_EQ(boxes.styles, std::vector<UINT>{MB_ICONINFORMATION});
    EXPECT_TRUE(pair.history().undoRecords.empty());
    EXPECT_EQ(pair.lineText(50, 1), "line 51");
}

TEST_F(CopyPaste, FindMarksTheFoundRowAndCountsTheMatches) {
    std::string left;
    for (int i = 1; i <= 700; ++i)
        left += (i % 100 == 0 ? "needle " : "hay ") + std::to_string(i) + "\r\n";
    ItemSelection& pair = open(left, left);
    DispWindow& view = *window_->view();
    // From the top: the first of the seven matching rows, marked on both sides.
    EXPECT_EQ(view.find("needle", true, false, false, true), (FindResult{true, 1, 7}));
    EXPECT_EQ(pair.caretRow(), 99);
    EXPECT_EQ(pair.markedSides(), Both);
    EXPECT_EQ(view.caretViewRow(), 0) << "a row below the page comes to the top";
    // The capitals still match the lower-case text, and the search moves on from the match at row
    // 99 to the second of the seven.
    EXPECT_EQ(view.find("NEEDLE", true, false, true, true), (FindResult{true, 2, 7}));
    EXPECT_EQ(pair.caretRow(), 199);
    // With false as the second argument the search runs upwards, from row 199 back to the first
    // match at row 99.
    EXPECT_EQ(view.find("needle", false, false, false, true), (FindResult{true, 1, 7}));
    EXPECT_EQ(view.searchHighlight().text, "needle");

    ScriptedBoxes boxes({}, IDOK);
    // A failed search returns a default FindResult, shows one box and leaves the caret on the last
    // match.
    EXPECT_EQ(view.find("absent", true, true, false, true), FindResult{});
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Cannot find \"absent\""});
    EXPECT_EQ(pair.caretRow(), 99) << "caret unchanged";
    EXPECT_EQ(view.find("", true, false, false, true), FindResult{});
    // The boxes add up over both searches, so a count still at 1 means that the empty search
    // showed none.
    EXPECT_EQ(boxes.texts.size(), 1u) << "an empty text only beeps";
}

}  // namespace
