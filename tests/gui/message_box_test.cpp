/*
 * Checks how a message box type is turned into a plan, and that an installed answerer stands in
 * for the box. The plan tests call the planning function on a table of flag combinations and
 * compare its result, with no box involved. The last test goes through win::message_box itself,
 * with an answerer that records its arguments and returns a fixed button.
 */
#include "gui/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PlanCase {
    UINT type;
    bool taskDialog;
    PCWSTR icon;
    TASKDIALOG_COMMON_BUTTON_FLAGS buttons;
};

class MessageBoxPlanTable : public testing::TestWithParam<PlanCase> {};

TEST_P(MessageBoxPlanTable, ChoosesTheKindOfBox) {
    const PlanCase c = GetParam();
    const win::MessageBoxPlan plan = win::plan_message_box(c.type);
    EXPECT_EQ(plan.useTaskDialog, c.taskDialog);
    // Icon and buttons describe a task dialog only, so for a classic box the table's nullptr and 0
    // are fillers that aren't compared.
    if (c.taskDialog) {
        EXPECT_EQ(plan.mainIcon, c.icon);
        EXPECT_EQ(plan.buttons, c.buttons);
    }
}

constexpr auto kOk = TDCBF_OK_BUTTON;
constexpr auto kCancel = TDCBF_CANCEL_BUTTON;
constexpr auto kYes = TDCBF_YES_BUTTON;
constexpr auto kNo = TDCBF_NO_BUTTON;
constexpr auto kRetry = TDCBF_RETRY_BUTTON;

// MB_OKCANCEL | MB_ICONWARNING, for example, must give the warning icon with OK and Cancel. The
// question row expects a null icon, just like the row with no icon flag.
INSTANTIATE_TEST_SUITE_P(Table, MessageBoxPlanTable, testing::Values(
    PlanCase{MB_OK, true, nullptr, kOk},
    PlanCase{MB_OK | MB_ICONERROR, true, TD_ERROR_ICON, kOk},
    PlanCase{MB_OKCANCEL | MB_ICONWARNING, true, TD_WARNING_ICON, kOk | kCancel},
    PlanCase{MB_YESNO | MB_ICONINFORMATION, true, TD_INFORMATION_ICON, kYes | kNo},
    PlanCase{MB_YESNOCANCEL | MB_ICONQUESTION, true, nullptr, kYes | kNo | kCancel},
    PlanCase{MB_RETRYCANCEL | MB_ICONERROR, true, TD_ERROR_ICON, kRetry | kCancel},
    // Flags outside the icon and button groups do not matter to the task dialog.
    PlanCase{MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_SYSTEMMODAL, true, TD_WARNING_ICON, kYes | kNo},
    PlanCase{MB_ABORTRETRYIGNORE, false, nullptr, 0},
    PlanCase{MB_CANCELTRYCONTINUE | MB_ICONERROR, false, nullptr, 0},
    PlanCase{MB_OK | MB_USERICON, false, nullptr, 0}));

TEST(MessageBoxHelper, AnswererReceivesTheBoxAndAnswersIt) {
    std::string seenText;
    std::string seenCaption;
    UINT seenType = 0;
    auto previous = win::set_message_box_answerer(
        [&](HWND, std::string_view text, std::string_view caption, UINT type) {
            // The views are copied into strings because they need not stay valid after the call.
            seenText = text;
            seenCaption = caption;
            seenType = type;
            return IDNO;
        });
    const int answer = win::message_box(nullptr, "Save \xC3\xA4nderungen?", "Corvanta", MB_YESNOCANCEL | MB_ICONQUESTION);
    // The answerer refers to this test's locals, so the previous one is put back before they go
    // out of scope.
    win::set_message_box_answerer(std::move(previous));
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(seenText, "Save \xC3\xA4nderungen?");
    EXPECT_EQ(seenCaption, "Corvanta");
    EXPECT_EQ(seenType, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
}

}  // namespace
