// The dialog framework on the probe template of this test program: numbers
// checked when their field really loses the focus, history-backed combo
// boxes, text in any script, help topics and handlers that throw.
#include "dlg/dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dlg/combo_box_item.h"
#include "dlg/help_launcher.h"
#include "dlg/value_items.h"
#include "settings/history_list.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

// The template with this number and the control ids below must agree with the test program's
// resources, since GetDlgItem finds a control only by its id.
constexpr uint16_t kProbeTemplate = 900;
constexpr int kIntField = 101;
constexpr int kShortField = 102;
constexpr int kCombo = 103;
constexpr int kPlainField = 104;
constexpr int kStatusText = 105;
constexpr int kThrowButton = 106;
constexpr int kIntFieldTopic = 500;

class ProbeDialog;
using ProbeDialogClass = DialogClass<ProbeDialog>;

// Records the commands that get past its items and lets a test set the help topic or end the
// dialog as soon as it opens.
class ProbeDialog : public Dialog {
public:
    // The status field is handed to the combo item, so it has to stay declared before it: members
    // are built in declaration order.
    explicit ProbeDialog(HistoryList& list)
        : Dialog(kProbeTemplate, nullptr, &ProbeDialogClass::procedure), combo(*this, kCombo, list, status) {
        // There is one such slot for the class, so a second ProbeDialog would take it over and the
        // destruction of either would clear it. Tests keep one alive at a time.
        ProbeDialogClass::live() = this;
    }
    ~ProbeDialog() override {
        // DestroyWindow sends its messages before it returns, so the window goes while the members
        // still exist and the slot still points here.
        if (hwnd() != nullptr && created())
            DestroyWindow(hwnd());
        ProbeDialogClass::live() = nullptr;
    }

    int onInitDialog() override {
        combo.init();
        // Posted rather than sent, so that the command is handled by the modal loop after
        // initialisation has finished.
        if (endAtOnce)
            PostMessageW(hwnd(), WM_COMMAND, IDOK, 0);
        return 1;
    }
    int onCommand(int id, int notifyCode) override {
        // Recorded before anything can throw, so a test can prove that a failing handler was
        // really entered.
        commands.emplace_back(id, notifyCode);
        if (id == kThrowButton)
            throw std::runtime_error("handler failed");
        if (id == IDOK) {
            EndDialog(hwnd(), IDOK);
            return 1;
        }
        return 0;
    }
    int helpTopic() override { return dialogTopic; }
    // Only the integer field has a topic of its own; the others follow dialogTopic, including a
    // change made during a test.
    int controlHelpTopic(int controlId) override { return controlId == kIntField ? kIntFieldTopic : helpTopic(); }

    // The last two numbers are the accepted range, both ends included: 99 is taken, while 100 and
    // -1 are refused.
    IntValueItem number{*this, kIntField, 42, 0, 99};
    ShortValueItem small{*this, kShortField, 5, 1, 99};
    EditText plain{*this, kPlainField};
    EditText status{*this, kStatusText};
    FileComboBoxItem combo;
    std::vector<std::pair<int, int>> commands;
    int dialogTopic = 77;
    bool endAtOnce = false;
};

class DialogTest : public testing::Test {
protected:
    // The list must be filled before createModeless, because onInitDialog loads the combo box from
    // it. The empty third entry is there to show where loading stops.
    void SetUp() override {
        list_.current = str::path_to_utf8(folder_.path());
        list_.entries = {"C:\\newest", "C:\\older", "", "C:\\after the gap"};
        dialog_ = std::make_unique<ProbeDialog>(list_);
        ASSERT_NE(dialog_->createModeless(), nullptr);
        ShowWindow(dialog_->hwnd(), SW_SHOW);
        previousLauncher_ = set_help_launcher([this](HWND, int topic) { topics_.push_back(topic); });
    }
    // The launcher set in SetUp captures this fixture, so the previous one has to be back before
    // the fixture goes away.
    void TearDown() override {
        set_help_launcher(std::move(previousLauncher_));
        dialog_.reset();
    }

    HWND control(int id) const { return GetDlgItem(dialog_->hwnd(), id); }
    // Types into a field, then moves the focus away as the user would.
    void typeAndLeave(int id, const std::string& text) {
        // SetFocus delivers the focus loss before it returns, so the field has been checked when
        // this function ends. The id must not be kPlainField, or the focus would not move.
        SetFocus(control(id));
        SetWindowTextW(control(id), str::to_utf16(text).c_str());
        SetFocus(control(kPlainField));
    }

    testing_support::TempFolder folder_;
    HistoryList list_{"Left", 30};
    std::unique_ptr<ProbeDialog> dialog_;
    std::vector<int> topics_;
    HelpLauncher previousLauncher_;
};

TEST_F(DialogTest, NumbersAreCheckedWhenTheFieldLosesTheFocus) {
    const struct {
        int field;
        const char* typed;
        int value;
        const char* shown;
    } cases[] = {
        {kIntField, "12abc", 12, "12abc"},  // digits first: read, text kept as typed
        {kIntField, "  7", 7, "  7"},
        {kIntField, "", 42, "42"},
        {kIntField, "abc", 42, "42"},
        {kIntField, "100", 42, "42"},
        {kIntField, "-1", 42, "42"},
        {kIntField, "99999999999", 42, "42"},  // beyond 32 bits
        {kIntField, "99", 99, "99"},
        {kShortField, "65537", 5, "5"},  // its low 16 bits (1) would be in range
        {kShortField, "0", 5, "5"},
        {kShortField, "99", 99, "99"},
    };
    for (const auto& c : cases) {
        // Both items start each row from known values, so a refused text shows 42 or 5 whatever
        // the row before left behind.
        dialog_->number.setValue(42);
        dialog_->small.setValue(5);
        typeAndLeave(c.field, c.typed);
        const int value = c.field == kIntField ? dialog_->number.value : dialog_->small.value;
        EXPECT_EQ(value, c.value) << c.typed;
        EXPECT_EQ(dialog_->getItemText(c.field), c.shown) << c.typed;
    }
    // The fields' notifications end at their items.
    for (const auto& [id, code] : dialog_->commands)
        EXPECT_TRUE(id != kIntField && id != kShortField) << id << " " << code;
}

TEST_F(DialogTest, ComboTakesItsTextOnSelectionAndFocusLossAndCommitPutsItFirst) {
    HWND combo = control(kCombo);
    // The drop-down holds the list newest first, up to the first empty entry.
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(dialog_->getItemText(kCombo), list_.current);

    typeAndLeave(kCombo, "C:\\typed");
    EXPECT_EQ(list_.current, "C:\\typed");

    SetWindowTextW(combo, L"C:\\chosen");
    // Setting the window text announces no selection, so the notification is sent by hand, with
    // the id in the low word and the code in the high word.
    SendMessageW(dialog_->hwnd(), WM_COMMAND, MAKEWPARAM(kCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(list_.current, "C:\\chosen");

    // Codes the item does not take reach the dialog (the focus changes above
    // sent some too); the two it takes do not.
    SendMessageW(dialog_->hwnd(), WM_COMMAND, MAKEWPARAM(kCombo, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(combo));
    std::vector<int> comboCodes;
    for (const auto& [id, code] : dialog_->commands)
        if (id == kCombo)
            comboCodes.push_back(code);
    EXPECT_NE(std::find(comboCodes.begin(), comboCodes.end(), CBN_EDITCHANGE), comboCodes.end());
    for (int taken : {CBN_SELCHANGE, CBN_KILLFOCUS})
        EXPECT_EQ(std::find(comboCodes.begin(), comboCodes.end(), taken), comboCodes.end()) << taken;

    // Neither a selection nor a focus loss is announced after this text, so commit has to fetch it
    // from the control itself.
    SetWindowTextW(combo, L"C:\\committed");
    dialog_->combo.commit();
    EXPECT_EQ(list_.current, "C:\\committed");
    ASSERT_FALSE(list_.entries.empty());
    EXPECT_EQ(list_.entries.front(), "C:\\committed");
    EXPECT_EQ(dialog_->combo.initialText(), "C:\\committed");
}

TEST_F(DialogTest, TextOutsideTheAnsiCodePageSurvivesSetAndGet) {
    const std::string path =
        "C:\\\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\\\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt";
    dialog_->combo.setText(path);
    EXPECT_EQ(dialog_->getItemText(kCombo), path);
    EXPECT_EQ(list_.current, path);
    EXPECT_FALSE(dialog_->combo.takeText());  // nothing lost on the way back
    dialog_->plain.setText(path);
    EXPECT_EQ(dialog_->plain.text(), path);
    // Longer than one read of the text.
    const std::string longText(300, 'x');
    // The non-ASCII path comes last, so a read that stopped early would lose it.
    dialog_->plain.setText(longText + path);
    EXPECT_EQ(dialog_->plain.text(), longText + path);
}

TEST_F(DialogTest, HelpOpensTheFocusedControlsTopicElseTheDialogsElseNothing) {
    SetFocus(control(kIntField));
    // WM_HELP comes without a HELPINFO here, so the topic can only be found through the focus.
    SendMessageW(dialog_->hwnd(), WM_HELP, 0, 0);
    SetFocus(control(kPlainField));
    SendMessageW(dialog_->hwnd(), WM_HELP, 0, 0);
    HWND helpButton = control(Dialog::kHelpButtonId);
    SendMessageW(dialog_->hwnd(), WM_COMMAND, MAKEWPARAM(Dialog::kHelpButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(helpButton));
    dialog_->dialogTopic = -1;
    SetFocus(control(kPlainField));
    EXPECT_EQ(dialog_->showHelp(), 0);
    // The topics come from the integer field, the plain field and the help button. With the topic
    // at -1, showHelp returned 0 and added no fourth entry.
    EXPECT_EQ(topics_, (std::vector<int>{kIntFieldTopic, 77, 77}));
}

TEST_F(DialogTest, AHandlerThatThrowsLeavesTheDialogOpen) {
    HWND button = control(kThrowButton);
    SendMessageW(dialog_->hwnd(), WM_COMMAND, MAKEWPARAM(kThrowButton, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    ASSERT_FALSE(dialog_->commands.empty());
    EXPECT_EQ(dialog_->commands.back().first, kThrowButton);
    EXPECT_TRUE(IsWindow(dialog_->hwnd()));
    // Called directly, the procedure has to swallow the exception itself and report the message as
    // not handled.
    EXPECT_EQ(dialog_->dialogProc(WM_COMMAND, MAKEWPARAM(kThrowButton, BN_CLICKED), 0), 0);
}

TEST_F(DialogTest, AModalDialogReturnsWhatItEndedWith) {
    // The fixture's dialog gives up the class's single slot before the modal one takes it.
    // TearDown then resets an empty pointer, which does nothing.
    dialog_.reset();
    ProbeDialog modal(list_);
    modal.endAtOnce = true;
    EXPECT_EQ(modal.openModal(), IDOK);
    EXPECT_FALSE(IsWindow(modal.hwnd()));
}

// Blanks, one sign and then digits are read, and what follows is ignored. Where stoi would throw,
// the result is empty: 2147483648 is one past the largest value, while -2147483648 just fits.
TEST(ParseLeadingIntTest, ReadsAsStoiDoes) {
    const struct {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {{"12abc", 12}, {" \t-5", -5}, {"+8", 8}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
                 {"-2147483648", INT32_MIN}, {"", std::nullopt}, {"x1", std::nullopt}, {"- 1", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parse_leading_int(c.text), c.value) << c.text;
}

}  // namespace
