// The converter rules editor: fields to rules, list lines, the checks on a
// rule, the OK paths with their question, deleting and moving, and the limit
// of what the settings keep, also through the main window's command.
#include "dlg/converters_dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "dlg/modal_script.h"
#include "gui/message_box.h"
#include "app/main_window/main_window_fixture.h"
#include "platform/windows/profile_storage_win.h"
#include "util/str.h"

namespace {

using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::text_of;
using dialog_testing::type_into;
using C = ConvertersDialog;

const auto shown_converters = dialog_testing::shown_dialog<DialogClass<ConvertersDialog>>();

// The defaults make an enabled rule with the dialog's own default timeout of 30. The command holds
// %src%, without which the dialog would refuse the rule.
ConverterRule rule(std::string name, std::string mask, bool enabled = true, int32_t timeout = 30) {
    ConverterRule r;
    r.name = std::move(name);
    r.mask = std::move(mask);
    r.command = "conv.exe %src% %out%";
    r.timeout = timeout;
    r.enabled = enabled;
    return r;
}

// Numbers start at 1: three rules are r1 with *.x1 up to r3 with *.x3. As they all differ, a lost
// or misplaced rule shows in a comparison.
std::vector<ConverterRule> numbered_rules(size_t count) {
    std::vector<ConverterRule> rules;
    for (size_t i = 0; i < count; ++i)
        rules.push_back(rule("r" + std::to_string(i + 1), "*.x" + std::to_string(i + 1)));
    return rules;
}

void set_text(HWND dialog, int id, const std::string& text) {
    SetDlgItemTextW(dialog, id, str::to_utf16(text).c_str());
}

// Leaves the timeout and the enabled box as they are, so those keep the values of the rule last
// shown.
void fill_fields(HWND dialog, const std::string& mask, const std::string& command) {
    set_text(dialog, C::kNameId, "new");
    set_text(dialog, C::kMasksId, mask);
    set_text(dialog, C::kCommandId, command);
}

void select_row(HWND dialog, int index) {
    SendDlgItemMessageW(dialog, C::kListId, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // LB_SETCURSEL does not notify the parent. Without this message the row would change while the
    // fields still showed the old rule.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(C::kListId, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, C::kListId)));
}

// Gives -1, the value of LB_ERR, when no row is selected.
int selected_row(HWND dialog) {
    return static_cast<int>(SendDlgItemMessageW(dialog, C::kListId, LB_GETCURSEL, 0, 0));
}

std::vector<std::string> list_lines(HWND dialog) {
    std::vector<std::string> lines;
    const int count = static_cast<int>(SendDlgItemMessageW(dialog, C::kListId, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETTEXTLEN leaves out the terminator, but LB_GETTEXT writes one. It lands on the
        // string's own terminating zero, so no extra character is needed.
        std::wstring line(static_cast<size_t>(SendDlgItemMessageW(dialog, C::kListId, LB_GETTEXTLEN, i, 0)), L'\0');
        SendDlgItemMessageW(dialog, C::kListId, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        lines.push_back(str::to_utf8(line));
    }
    return lines;
}

// No caption here: the answerer checks it on arrival, as it is the same for every box of this
// dialog.
struct Box {
    std::string text;
    UINT type;
};

class ConvertersDialogTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        previousAnswerer_ = win::set_message_box_answerer(
            [this](HWND, std::string_view text, std::string_view caption, UINT type) {
                EXPECT_EQ(caption, "Converters");
                boxes_.push_back({std::string(text), type});
                // The mask drops the icon bits: a question box has type 0x23, and 0x23 & 0x0F is
                // 3, MB_YESNOCANCEL. Other boxes are answered with OK and use up no answer.
                if ((type & MB_TYPEMASK) == MB_YESNOCANCEL) {
                    // Answers are taken from the front, one for each question. When none is left
                    // the question gets Cancel, which returns to the dialog without changing a
                    // rule.
                    const int answer = answers_.empty() ? IDCANCEL : answers_.front();
                    if (!answers_.empty())
                        answers_.erase(answers_.begin());
                    return answer;
                }
                return IDOK;
            });
    }
    // The answerer holds this pointer and must not outlive the fixture.
    void TearDown() override { win::set_message_box_answerer(std::move(previousAnswerer_)); }

    // Runs the steps in the dialog; its result, and its rules after.
    INT_PTR run(ConvertersDialog& dialog, std::vector<std::function<void(HWND)>> acts) {
        std::vector<dialog_testing::ScriptStep> steps;
        for (auto& act : acts)
            steps.push_back({shown_converters, std::move(act)});
        ModalScript script(std::move(steps));
        const INT_PTR result = dialog.openModal();
        EXPECT_TRUE(script.finished());
        return result;
    }

    std::vector<Box> boxes_;
    std::vector<int> answers_;
    win::MessageBoxAnswerer previousAnswerer_;
};

TEST(ConverterTimeoutTest, FieldTextGivesAClampedTimeout) {
    struct Case {
        const char* typed;
        int32_t timeout;
    };
    // Empty text means the default of 30; other text is clamped to 1 to 3600, with no digits
    // counting as 0. The two long numbers are 2^32 + 1 and 2^64 + 1: cut to 32 or 64 bits they
    // would wrap to 1, so 3600 shows that the overflow is noticed.
    for (const Case& c : {Case{"", 30}, Case{"0", 1}, Case{"-5", 1}, Case{"abc", 1}, Case{"45", 45},
                          Case{"3600", 3600}, Case{"99999", 3600}, Case{"4294967297", 3600},
                          Case{"18446744073709551617", 3600}, Case{"12abc", 12}})
        EXPECT_EQ(parse_converter_timeout(c.typed), c.timeout) << c.typed;
}

TEST_F(ConvertersDialogTest, AddedRulesTakeTheFieldsAndListAsTheyShould) {
    // One rule without a name and one switched off, for the two special forms of a list line.
    ConvertersDialog dialog(nullptr, {rule("", "*.pdf"), rule("Word", "*.docx", false)});
    std::vector<std::string> lines;
    std::string timeoutShown;
    EXPECT_EQ(run(dialog, {[&](HWND d) {
                      // The first rule is shown at start.
                      EXPECT_EQ(text_of(d, C::kMasksId), "*.pdf");
                      EXPECT_EQ(selected_row(d), 0);
                      fill_fields(d, "*.odt", "odt2txt %src%");
                      // Three additions from the same fields with a new timeout each time, giving
                      // rules 2, 3 and 4 in this order.
                      for (const char* typed : {"4294967297", "", "-5"}) {
                          set_text(d, C::kTimeoutId, typed);
                          click(d, C::kAddId);
                      }
                      lines = list_lines(d);
                      // The result is 0, yet the added rules remain in the dialog object, so a
                      // caller has to drop them itself on Cancel.
                      click(d, IDCANCEL);
                  }}),
              0);
    ASSERT_EQ(dialog.rules().size(), 5u);
    EXPECT_EQ(dialog.rules()[2].timeout, 3600);
    EXPECT_EQ(dialog.rules()[3].timeout, 30);
    EXPECT_EQ(dialog.rules()[4].timeout, 1);
    ASSERT_EQ(lines.size(), 5u);
    // Without a name the line starts at the mask; there is no empty name with a colon.
    EXPECT_EQ(lines[0], "*.pdf  \u2192  conv.exe %src% %out%");
    EXPECT_EQ(lines[1], "[off]  Word:  *.docx  \u2192  conv.exe %src% %out%");
    EXPECT_EQ(lines[2], "new:  *.odt  \u2192  odt2txt %src%");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ConvertersDialogTest, InvalidFieldsAreRefusedWithAWarning) {
    ConvertersDialog dialog(nullptr, {});
    run(dialog, {[&](HWND d) {
        // Empty at start, with the default timeout.
        EXPECT_EQ(text_of(d, C::kTimeoutId), "30");
        EXPECT_EQ(IsDlgButtonChecked(d, C::kEnabledId), BST_CHECKED);
        // The placeholder is case-sensitive: %SRC% does not count as %src%.
        fill_fields(d, "*.pdf", "pdftotext %SRC% -");
        click(d, C::kAddId);
        fill_fields(d, "", "pdftotext %src% -");
        click(d, C::kAddId);
        // The mask is still empty here, but the box speaks of the selection: Apply looks for a
        // selected rule before it checks the fields.
        click(d, C::kApplyId);
        click(d, IDCANCEL);
    }});
    EXPECT_TRUE(dialog.rules().empty());
    ASSERT_EQ(boxes_.size(), 3u);
    EXPECT_EQ(boxes_[0].text, "The command line does not contain %src% - the converter would not receive the source file.");
    EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(boxes_[1].text, "A rule needs at least a file mask (e.g. *.pdf) and a command line.");
    EXPECT_EQ(boxes_[2].text, "Select a rule to apply the fields to (or use 'Add as New Rule').");
    EXPECT_EQ(boxes_[2].type, static_cast<UINT>(MB_ICONINFORMATION));
}

// Each case starts from the same two rules with the first selected, edits the fields and presses
// OK. The number of boxes and the order of the masks show what OK did.
TEST_F(ConvertersDialogTest, OkPathsAskOnlyWhenTheFieldsDifferFromTheSelectedRule) {
    struct Case {
        const char* what;
        std::function<void(HWND)> edit;
        std::vector<int> answers;
        INT_PTR result;
        size_t questions;
        std::vector<std::string> masks;
    };
    // Emptied fields count as nothing to save, so they raise no question. Yes changes the rule in
    // place, while No leaves it and puts the new one at the end. The last case edits nothing but
    // the timeout, from 30 to 31, and that is enough to be asked.
    const std::vector<Case> cases = {
        {"untouched", [](HWND) {}, {}, 1, 0, {"*.a", "*.b"}},
        {"empty fields", [](HWND d) { fill_fields(d, "", ""); }, {}, 1, 0, {"*.a", "*.b"}},
        {"edited, Yes", [](HWND d) { set_text(d, C::kMasksId, "*.z"); }, {IDYES}, 1, 1, {"*.z", "*.b"}},
        {"edited, No", [](HWND d) { set_text(d, C::kMasksId, "*.z"); }, {IDNO}, 1, 1, {"*.a", "*.b", "*.z"}},
        {"timeout edited, Cancel then Yes", [](HWND d) { set_text(d, C::kTimeoutId, "31"); }, {IDCANCEL, IDYES}, 1, 2,
         {"*.a", "*.b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture lives through all the cases, so boxes and answers are set anew for each.
        boxes_.clear();
        answers_ = c.answers;
        ConvertersDialog dialog(nullptr, {rule("A", "*.a"), rule("", "*.b")});
        std::vector<std::function<void(HWND)>> acts = {[&](HWND d) {
            c.edit(d);
            click(d, IDOK);
        }};
        // A Cancel in the question keeps the dialog open: OK once more.
        if (c.answers.size() > 1)
            acts.push_back([](HWND d) { click(d, IDOK); });
        EXPECT_EQ(run(dialog, acts), c.result);
        EXPECT_EQ(boxes_.size(), c.questions);
        if (!boxes_.empty()) {
            EXPECT_EQ(boxes_[0].text,
                      "The fields differ from the selected rule \"A\".\n\nYes:\tapply the fields to that rule\n"
                      "No:\tadd them as a new rule\nCancel:\tgo back to the dialog");
            EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_ICONQUESTION | MB_YESNOCANCEL));
        }
        std::vector<std::string> masks;
        for (const ConverterRule& r : dialog.rules())
            masks.push_back(r.mask);
        // The masks show position as well as content: "*.z" comes first after Yes and last after
        // No.
        EXPECT_EQ(masks, c.masks);
    }
}

TEST_F(ConvertersDialogTest, DeleteAndMoveKeepASensibleSelection) {
    // The rows go from r1, r2, r3 to r2, r1, r3 by the one move that has an effect. Deleting the
    // last row then leaves r2, r1, and two more deletions empty the list.
    ConvertersDialog dialog(nullptr, numbered_rules(3));
    run(dialog, {[&](HWND d) {
        select_row(d, 2);
        click(d, C::kMoveDownId);  // at the bottom: nothing
        EXPECT_EQ(selected_row(d), 2);
        select_row(d, 0);
        click(d, C::kMoveUpId);  // at the top: nothing
        click(d, C::kMoveDownId);
        // The selection follows the moved rule to its new row, so a further click would move the
        // same rule on.
        EXPECT_EQ(selected_row(d), 1);
        EXPECT_EQ(list_lines(d)[1], "r1:  *.x1  \u2192  conv.exe %src% %out%");
        select_row(d, 2);
        click(d, C::kDeleteId);  // the last: the new last is shown
        EXPECT_EQ(selected_row(d), 1);
        EXPECT_EQ(text_of(d, C::kMasksId), "*.x1");
        click(d, C::kDeleteId);
        click(d, C::kDeleteId);  // the only one: the fields are cleared
        EXPECT_EQ(selected_row(d), -1);
        EXPECT_EQ(text_of(d, C::kMasksId), "");
        EXPECT_EQ(text_of(d, C::kTimeoutId), "30");
        click(d, IDCANCEL);
    }});
    EXPECT_TRUE(dialog.rules().empty());
}

// The settings keep 64 rules: every way of adding a 65th is refused with a
// warning, the list and the dialog stay, and what is saved is the 64.
TEST_F(ConvertersDialogTest, NoWayOfAddingGoesPastWhatTheSettingsKeep) {
    const char* full = "At most 64 converter rules can be kept. Delete a rule first.";
    options_->converterRules = numbered_rules(64);
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    // One answer is enough: of the three attempts to add, just the first OK asks a question.
    answers_ = {IDNO};
    std::vector<dialog_testing::ScriptStep> steps = {
        {shown_converters,
         [&](HWND d) {
             fill_fields(d, "*.new", "conv %src%");
             click(d, C::kAddId);  // refused
             click(d, IDOK);       // the first rule is selected: No adds, refused
             // Sent without a selection notice, unlike in select_row, so the fields keep the new
             // rule and OK has something to add.
             SendDlgItemMessageW(d, C::kListId, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
             click(d, IDOK);  // no selection: adding, refused
             EXPECT_EQ(list_lines(d).size(), 64u);
             // With the fields empty OK has nothing left to add and can close the dialog.
             // Otherwise it would be refused again and the command would not return.
             fill_fields(d, "", "");
             click(d, IDOK);
         }},
    };
    ModalScript script(std::move(steps));
    SendMessageA(window.hwnd(), WM_COMMAND, IDM_CONVERTERS, 0);
    EXPECT_TRUE(script.finished());
    // In order: the refusal of Add, the question, the refusal after No, and the refusal without a
    // selection. The final OK shows no box.
    ASSERT_EQ(boxes_.size(), 4u);
    EXPECT_EQ(boxes_[0].text, full);
    EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(boxes_[1].type, static_cast<UINT>(MB_ICONQUESTION | MB_YESNOCANCEL));
    EXPECT_EQ(boxes_[2].text, full);
    EXPECT_EQ(boxes_[3].text, full);

    // A separate storage object on the same ini file, so the check covers what was written and not
    // just the rules in memory.
    ProfileStorage stored(NorvoOptions::kSection);
    stored.setPath(options_->iniPath);
    std::vector<ConverterRule> saved;
    loadConverterRules(saved, stored);
    EXPECT_EQ(saved, numbered_rules(64));
    EXPECT_EQ(options_->converterRules, numbered_rules(64));
    DestroyWindow(window.hwnd());
    pump_until_quit();
}

TEST_F(ConvertersDialogTest, With63RulesOneMoreCanBeAdded) {
    ConvertersDialog dialog(nullptr, numbered_rules(63));
    run(dialog, {[&](HWND d) {
        fill_fields(d, "*.new", "conv %src%");
        click(d, C::kAddId);
        // The rule added as the 64th has index 63 and becomes the selected one, so its values are
        // what the fields are compared with on OK.
        EXPECT_EQ(selected_row(d), 63);
        // The list is now full, so the same click is refused and the selection stays on the rule
        // just added.
        click(d, C::kAddId);
        click(d, IDOK);  // the fields equal the added rule: no question
    }});
    EXPECT_EQ(dialog.rules().size(), 64u);
    // The one box is that refusal. A question on OK would have made it two.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "At most 64 converter rules can be kept. Delete a rule first.");
}

}  // namespace
