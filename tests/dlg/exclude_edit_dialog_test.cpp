// The exclude pattern editor opened from the selection dialog's "..."
// buttons: one pattern per line in, one list out, Enter typed into the box,
// and a window size that holds for the rest of the run.
#include "dlg/exclude_edit_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dlg/file_open_dialog.h"
#include "dlg/help_launcher.h"
#include "dlg/modal_script.h"
#include "settings/history_list.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::ScriptStep;
using dialog_testing::text_of;
using D = FileOpenDialog;
using E = ExcludeEditDialog;

// Each script step pairs one of these with an action, which names the dialog the action is meant
// for.
const auto shown_selection = dialog_testing::shown_dialog<DialogClass<FileOpenDialog>>();
const auto shown_editor = dialog_testing::shown_dialog<DialogClass<ExcludeEditDialog>>();

// The outer size, frame included, is the measure that SetWindowPos and ptMinTrackSize use too, so
// the three can be compared directly.
SIZE window_size(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// A child's rectangle in its dialog's client coordinates.
RECT child_rect(HWND dialog, int id) {
    RECT rect{};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    // The rectangle is converted from screen coordinates as two points, its corners. Without this,
    // positions would depend on where the dialog stands on the screen.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

class ExcludeEditDialogTest : public testing::Test {
protected:
    void SetUp() override {
        leftList_.current = str::path_to_utf8(folder_.path());
        rightList_.current = str::path_to_utf8(folder_.path());
    }

    // Opens the selection dialog, presses the left "..." and runs the editor
    // steps in the editor; the selection dialog is cancelled at the end.
    // The left exclude field's text afterwards.
    std::string editLeftExcludes(const std::string& field, std::vector<std::function<void(HWND)>> editorSteps) {
        // The dialog takes its starting text from the list's current value, so this must be set
        // before the dialog is built.
        leftX_.current = field;
        std::string after;
        std::vector<ScriptStep> steps;
        steps.push_back({shown_selection, [](HWND dialog) { click(dialog, D::kLeftExcludeEditId); }});
        for (auto& act : editorSteps)
            steps.push_back({shown_editor, std::move(act)});
        // Reads the field before cancelling, while its control still exists. The reference to the
        // local string is good because the step runs inside openModal below.
        steps.push_back({shown_selection, [&after](HWND dialog) {
                             after = text_of(dialog, D::kLeftExcludeId);
                             click(dialog, IDCANCEL);
                         }});
        FileOpenDialog dialog(nullptr, leftList_, rightList_, leftX_, rightX_, presets_);
        // The script has to be in place before openModal, which does not return until the dialog
        // has ended.
        ModalScript script(std::move(steps));
        EXPECT_EQ(dialog.openModal(), 0);
        // A dialog that closed early would leave steps undone and the returned text empty; this
        // tells that apart from a field that is really empty.
        EXPECT_TRUE(script.finished());
        return after;
    }

    testing_support::TempFolder folder_;
    HistoryList leftList_{"Left", 30};
    HistoryList rightList_{"Right", 30};
    HistoryList leftX_{"LeftX", 30};
    HistoryList rightX_{"RightX", 30};
    HistoryList presets_{"Preset", 20};
};

// Items are split at semicolons, trimmed, and dropped when empty, in both directions. OK therefore
// tidies a field even without an edit: "*.bak; tmp;;.git" comes back as "*.bak;tmp;.git", while
// Cancel returns the field's text untouched.
TEST_F(ExcludeEditDialogTest, ShowsOnePatternPerLineAndJoinsTheLinesOnOk) {
    const struct {
        const char* what;
        std::string field;
        const char* shown;
        const char* typed;  // null: no edit
        bool ok;
        std::string result;
    } cases[] = {
        {"blanks and an empty item", "*.bak; tmp;;.git", "*.bak\r\ntmp\r\n.git", nullptr, true, "*.bak;tmp;.git"},
        {"a line holding two items and a blank line", "x", "x", "a;b\r\n   \r\n\r\nc", true, "a;b;c"},
        {"text outside the ANSI code page", "\xE6\x97\xA5*.txt", "\xE6\x97\xA5*.txt", "\xC3\x9C*\r\n\xE5\x8F\xB3",
         true, "\xC3\x9C*;\xE5\x8F\xB3"},
        {"cancel leaves the field", "keep;me", "keep\r\nme", "other", false, "keep;me"},
    };
    for (const auto& c : cases) {
        std::string shown;
        std::string title;
        const std::string after = editLeftExcludes(c.field, {[&](HWND editor) {
                                                       // The text is read before anything is typed, so it
                                                       // shows what the editor made of the field.
                                                       shown = text_of(editor, E::kPatternsId);
                                                       wchar_t caption[64]{};
                                                       GetWindowTextW(editor, caption, 64);
                                                       title = str::to_utf8(caption);
                                                       if (c.typed != nullptr)
                                                           SetDlgItemTextW(editor, E::kPatternsId,
                                                                           str::to_utf16(c.typed).c_str());
                                                       click(editor, c.ok ? IDOK : IDCANCEL);
                                                   }});
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(title, "Left Exclude Patterns") << c.what;
        EXPECT_EQ(after, c.result) << c.what;
    }
}

TEST_F(ExcludeEditDialogTest, EnterTypedIntoTheBoxStartsANewLine) {
    const UINT returnScan = MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC);
    // The low word is the repeat count and the scan code starts at bit 16. With scan code 0x1C
    // this gives 0x001C0001.
    const LPARAM down = 1 | (static_cast<LPARAM>(returnScan) << 16);
    // A key release also sets bit 30, the key was down before, and bit 31, it is going up:
    // 0xC01C0001 in the low 32 bits for the same key. The long long operands keep bit 31 clear of
    // an int's sign.
    const LPARAM up = down | (1LL << 30) | (1LL << 31);
    const std::string after = editLeftExcludes(
        "first", {[&](HWND editor) {
                      HWND box = GetDlgItem(editor, E::kPatternsId);
                      SetFocus(box);
                      // Puts the caret behind the five characters of "first", so that the new line
                      // follows them.
                      SendMessageW(box, EM_SETSEL, 5, 5);
                      // Through the dialog's own loop, as the keyboard would deliver it.
                      PostMessageW(box, WM_KEYDOWN, VK_RETURN, down);
                      PostMessageW(box, WM_KEYUP, VK_RETURN, up);
                  },
                  // The next line, typed once the key and its character have been handled.
                  [](HWND editor) {
                      for (wchar_t c : std::wstring(L"second"))
                          PostMessageW(GetDlgItem(editor, E::kPatternsId), WM_CHAR, c, 1);
                  },
                  [](HWND editor) {
                      // Still open: Enter did not press OK.
                      EXPECT_EQ(text_of(editor, E::kPatternsId), "first\r\nsecond");
                      // Had Enter pressed OK, the editor would be gone by now and this step could
                      // not have run.
                      click(editor, IDOK);
                  }});
    EXPECT_EQ(after, "first;second");
}

TEST_F(ExcludeEditDialogTest, TemplateHasASizingBorderAndEveryControlHelpTopic29) {
    std::vector<int> topics;
    // The launcher refers to the local vector, so it must be replaced again before the test
    // returns.
    const HelpLauncher previous = set_help_launcher([&](HWND, int topic) { topics.push_back(topic); });
    editLeftExcludes("", {[](HWND editor) {
                          EXPECT_EQ(GetWindowLongW(editor, GWL_STYLE) & WS_THICKFRAME, WS_THICKFRAME);
                          const LONG box = GetWindowLongW(GetDlgItem(editor, E::kPatternsId), GWL_STYLE);
                          // Both bits are compared, as a multiline box without ES_WANTRETURN would
                          // still leave Enter to the default button.
                          EXPECT_EQ(box & (ES_MULTILINE | ES_WANTRETURN), ES_MULTILINE | ES_WANTRETURN);
                          EXPECT_EQ(text_of(editor, IDOK), "&OK");
                          EXPECT_EQ(text_of(editor, IDCANCEL), "&Cancel");
                          // One edit box and one button stand for the controls, hence the two
                          // equal topics expected below.
                          for (int id : {E::kPatternsId, IDOK}) {
                              SetFocus(GetDlgItem(editor, id));
                              SendMessageW(editor, WM_HELP, 0, 0);
                          }
                          click(editor, IDCANCEL);
                      }});
    set_help_launcher(previous);
    EXPECT_EQ(topics, (std::vector<int>{E::kHelpTopic, E::kHelpTopic}));
    // The comparison above uses the constant on both sides and would hold for any value; this line
    // pins the number.
    EXPECT_EQ(E::kHelpTopic, 29);
}

// The size outlives the editor, so a test that measures the first size must not run after one that
// resizes it.
TEST_F(ExcludeEditDialogTest, GrowsWithItsWindowKeepsItsFirstSizeAsTheLeastAndRemembersTheLast) {
    SIZE first{};
    SIZE grown{};
    SIZE reopened{};
    MINMAXINFO limits{};
    RECT boxBefore{}, boxAfter{}, okBefore{}, okAfter{}, clientBefore{}, clientAfter{};
    editLeftExcludes("a;b", {[&](HWND editor) {
                                 // The size at the first opening; no earlier test resized the editor.
                                 first = window_size(editor);
                                 GetClientRect(editor, &clientBefore);
                                 boxBefore = child_rect(editor, E::kPatternsId);
                                 okBefore = child_rect(editor, IDOK);
                                 // Asked before the resize, so the limits can be compared with the
                                 // size the editor opened at.
                                 SendMessageW(editor, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
                                 // SWP_NOMOVE makes the two zeros meaningless: only the size
                                 // changes, by 120 and 80.
                                 SetWindowPos(editor, nullptr, 0, 0, first.cx + 120, first.cy + 80,
                                              SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                                 // SetWindowPos has delivered the size message when it returns, so
                                 // the children already stand at their new places.
                                 grown = window_size(editor);
                                 GetClientRect(editor, &clientAfter);
                                 boxAfter = child_rect(editor, E::kPatternsId);
                                 okAfter = child_rect(editor, IDOK);
                                 click(editor, IDCANCEL);  // Cancel remembers the size too
                             }});
    EXPECT_EQ(limits.ptMinTrackSize.x, first.cx);
    EXPECT_EQ(limits.ptMinTrackSize.y, first.cy);
    // A client rectangle starts at 0,0, so its right and bottom are its width and height. The
    // frame keeps its thickness, so the client area grows by the same 120 and 80.
    const int dx = clientAfter.right - clientBefore.right;
    const int dy = clientAfter.bottom - clientBefore.bottom;
    EXPECT_EQ(dx, 120);
    EXPECT_EQ(dy, 80);
    // The box grows by as much as the window; OK keeps its size and its distance to the corner.
    EXPECT_EQ(boxAfter.left, boxBefore.left);
    EXPECT_EQ(boxAfter.top, boxBefore.top);
    // With the left edge unmoved, a right edge 120 further on means the box became 120 wider.
    EXPECT_EQ(boxAfter.right - boxBefore.right, dx);
    EXPECT_EQ(boxAfter.bottom - boxBefore.bottom, dy);
    // OK's left edge moves by the full growth and its width stays, so its gap to the right border
    // is unchanged.
    EXPECT_EQ(okAfter.left - okBefore.left, dx);
    EXPECT_EQ(okAfter.top - okBefore.top, dy);
    EXPECT_EQ(okAfter.right - okAfter.left, okBefore.right - okBefore.left);

    MINMAXINFO laterLimits{};
    // This call builds a new selection dialog and a new editor, so the size must have been kept
    // outside both. The first editor was cancelled, which shows that OK is not needed to remember
    // it.
    editLeftExcludes("a;b", {[&](HWND editor) {
                                 reopened = window_size(editor);
                                 SendMessageW(editor, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&laterLimits));
                                 click(editor, IDOK);
                             }});
    EXPECT_EQ(reopened.cx, grown.cx);
    EXPECT_EQ(reopened.cy, grown.cy);
    // The least size stays the template's, not the remembered one.
    EXPECT_EQ(laterLimits.ptMinTrackSize.x, first.cx);
    EXPECT_EQ(laterLimits.ptMinTrackSize.y, first.cy);
}

}  // namespace
