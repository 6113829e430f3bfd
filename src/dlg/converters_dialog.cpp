/*
 * Edits a list of converter rules held in rules_, with the list box showing one line per rule at
 * the same index. The input fields are a scratch area: their content reaches rules_ through Add,
 * Apply or, on OK, commitPending. Changes go into rules_ first and fillList then rebuilds the
 * lines. OK ends the dialog with 1 and Cancel with 0; rules_ is not rolled back on Cancel, so the
 * result tells the caller whether to use it.
 */
#include "dlg/converters_dialog.h"

#include <limits>
#include <utility>

#include "gui/message_box.h"
#include "util/leading_number.h"
#include "util/str.h"

namespace {

using ConvertersDialogClass = DialogClass<ConvertersDialog>;

constexpr char kCaption[] = "Converters";

}  // namespace

// Empty text means the default; other values are pulled into the permitted range. The number is
// first clamped to 32 bits, so an entry like 99999999999 ends up as kMaxConverterTimeout instead
// of wrapping around.
int32_t parse_converter_timeout(std::string_view text) {
    if (text.empty())
        return ConvertersDialog::kDefaultTimeout;
    const int64_t number =
        str::leading_number_clamped(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (number < kMinConverterTimeout)
        return kMinConverterTimeout;
    if (number > kMaxConverterTimeout)
        return kMaxConverterTimeout;
    return static_cast<int32_t>(number);
}

// A disabled rule named Pdf with mask *.pdf and command conv %src% reads "[off]  Pdf:  *.pdf  →
// conv %src%". Without a name, the part up to the colon is left out.
std::string converter_rule_line(const ConverterRule& rule) {
    std::string line;
    if (!rule.enabled)
        line += "[off]  ";
    if (!rule.name.empty())
        line += rule.name + ":  ";
    line += rule.mask;
    line += "  \u2192  ";
    line += rule.command;
    return line;
}

ConvertersDialog::ConvertersDialog(Window* owner, std::vector<ConverterRule> rules)
    : Dialog(kTemplateId, owner, &ConvertersDialogClass::procedure), rules_(std::move(rules)) {
    previousLive_ = std::exchange(ConvertersDialogClass::live(), this);
}

ConvertersDialog::~ConvertersDialog() {
    if (ConvertersDialogClass::live() == this)
        ConvertersDialogClass::live() = previousLive_;
}

// Returns -1 when nothing is selected; callers test for that before using the value as an index
// into rules_.
int ConvertersDialog::selection() const {
    const LRESULT index = SendDlgItemMessageW(hwnd(), kListId, LB_GETCURSEL, 0, 0);
    return index == LB_ERR ? -1 : static_cast<int>(index);
}

// Takes the fields as they stand. Mask and command still have to pass validateRule before the rule
// is stored; the timeout is already in range.
ConverterRule ConvertersDialog::readFields() const {
    ConverterRule rule;
    rule.name = getItemText(kNameId);
    rule.mask = getItemText(kMasksId);
    rule.command = getItemText(kCommandId);
    rule.enabled = IsDlgButtonChecked(hwnd(), kEnabledId) == BST_CHECKED;
    rule.timeout = parse_converter_timeout(getItemText(kTimeoutId));
    return rule;
}

bool ConvertersDialog::validateRule(const ConverterRule& rule) {
    if (rule.mask.empty() || rule.command.empty()) {
        win::message_box(hwnd(), "A rule needs at least a file mask (e.g. *.pdf) and a command line.", kCaption,
                         MB_ICONWARNING);
        return false;
    }
    // The placeholder is matched exactly, in lower case: %SRC% is refused.
    if (rule.command.find("%src%") == std::string::npos) {
        win::message_box(hwnd(),
                         "The command line does not contain %src% - the converter would not receive the source file.",
                         kCaption, MB_ICONWARNING);
        return false;
    }
    return true;
}

// Asked after validateRule wherever a rule is added, so the user sees one message at a time.
bool ConvertersDialog::roomForAnother() {
    if (rules_.size() < kMaxConverterRules)
        return true;
    win::message_box(hwnd(), "At most 64 converter rules can be kept. Delete a rule first.", kCaption, MB_ICONWARNING);
    return false;
}

void ConvertersDialog::clearFields() {
    SetDlgItemTextW(hwnd(), kNameId, L"");
    SetDlgItemTextW(hwnd(), kMasksId, L"");
    SetDlgItemTextW(hwnd(), kCommandId, L"");
    SetDlgItemTextW(hwnd(), kTimeoutId, L"30");
    CheckDlgButton(hwnd(), kEnabledId, BST_CHECKED);
}

void ConvertersDialog::showRule(int index) {
    // The -1 of an empty selection ends here too and leaves the fields unchanged.
    if (index < 0 || static_cast<size_t>(index) >= rules_.size())
        return;
    const ConverterRule& rule = rules_[static_cast<size_t>(index)];
    SetDlgItemTextW(hwnd(), kNameId, str::to_utf16(rule.name).c_str());
    SetDlgItemTextW(hwnd(), kMasksId, str::to_utf16(rule.mask).c_str());
    SetDlgItemTextW(hwnd(), kCommandId, str::to_utf16(rule.command).c_str());
    SetDlgItemTextW(hwnd(), kTimeoutId, std::to_wstring(rule.timeout).c_str());
    CheckDlgButton(hwnd(), kEnabledId, rule.enabled ? BST_CHECKED : BST_UNCHECKED);
}

void ConvertersDialog::fillList(int selectionIndex) {
    SendDlgItemMessageW(hwnd(), kListId, LB_RESETCONTENT, 0, 0);
    for (const ConverterRule& rule : rules_) {
        const std::wstring line = str::to_utf16(converter_rule_line(rule));
        // Rules and lines are matched by position, so the list box must not sort its entries.
        SendDlgItemMessageW(hwnd(), kListId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    // Resetting the content dropped the selection. An index of -1 clears it, and because
    // LB_SETCURSEL sends no LBN_SELCHANGE, callers that need other field contents call showRule
    // themselves.
    SendDlgItemMessageW(hwnd(), kListId, LB_SETCURSEL, static_cast<WPARAM>(selectionIndex), 0);
}

void ConvertersDialog::moveSelected(int delta) {
    const int from = selection();
    const int to = from + delta;
    // Moves past either end are ignored: with three rules and index 2 selected, +1 gives 3 and
    // nothing happens. No selection is caught by from, since -1 + 1 would be a valid target.
    if (from < 0 || to < 0 || static_cast<size_t>(to) >= rules_.size())
        return;
    std::swap(rules_[static_cast<size_t>(from)], rules_[static_cast<size_t>(to)]);
    // The selection follows the moved rule, so the fields still belong to the selected line.
    fillList(to);
}

// Settles what is left in the fields when OK is pressed. True means the dialog may close; false
// keeps it open after a refused rule, a full list or a cancelled question.
bool ConvertersDialog::commitPending() {
    const ConverterRule fields = readFields();
    // With mask and command both empty there is nothing to store, even if a name was typed or a
    // rule is selected.
    if (fields.mask.empty() && fields.command.empty())
        return true;
    const int selected = selection();
    if (selected < 0) {
        if (!validateRule(fields) || !roomForAnother())
            return false;
        rules_.push_back(fields);
        return true;
    }
    // This reference must not be used after the push_back below, which can move the vector's
    // storage.
    ConverterRule& rule = rules_[static_cast<size_t>(selected)];
    if (fields == rule)
        return true;
    const std::string shownName = rule.name.empty() ? rule.mask : rule.name;
    const int answer = win::message_box(hwnd(),
                                        "The fields differ from the selected rule \"" + shownName +
                                            "\".\n\nYes:\tapply the fields to that rule\nNo:\tadd them as a new "
                                            "rule\nCancel:\tgo back to the dialog",
                                        kCaption, MB_ICONQUESTION | MB_YESNOCANCEL);
    // Anything but Yes or No, including a message box that failed to open, goes back to the
    // dialog.
    if (answer != IDYES && answer != IDNO)
        return false;
    // Checked after the question, so that someone who cancels is not told about mistakes in the
    // fields.
    if (!validateRule(fields))
        return false;
    if (answer == IDYES) {
        rule = fields;
        return true;
    }
    // Only a new rule needs room; replacing one leaves the count as it is.
    if (!roomForAnother())
        return false;
    rules_.push_back(fields);
    return true;
}

int ConvertersDialog::onInitDialog() {
    fillList(rules_.empty() ? -1 : 0);
    if (rules_.empty())
        clearFields();
    else
        showRule(0);
    return 1;
}

int ConvertersDialog::onCommand(int id, int notifyCode) {
    switch (id) {
    case IDOK:
        if (commitPending())
            EndDialog(hwnd(), 1);
        return 1;
    case IDCANCEL: EndDialog(hwnd(), 0); return 1;
    case kListId:
        if (notifyCode != LBN_SELCHANGE)
            return 0;
        showRule(selection());
        return 1;
    case kAddId: {
        const ConverterRule rule = readFields();
        if (validateRule(rule) && roomForAnother()) {
            rules_.push_back(rule);
            // Selects the new last line; the fields already hold that rule.
            fillList(static_cast<int>(rules_.size()) - 1);
        }
        return 1;
    }
    case kApplyId: {
        const int selected = selection();
        if (selected < 0) {
            win::message_box(hwnd(), "Select a rule to apply the fields to (or use 'Add as New Rule').", kCaption,
                             MB_ICONINFORMATION);
            return 1;
        }
        const ConverterRule rule = readFields();
        if (validateRule(rule)) {
            rules_[static_cast<size_t>(selected)] = rule;
            fillList(selected);
        }
        return 1;
    }
    case kDeleteId: {
        const int selected = selection();
        if (selected < 0)
            return 1;
        rules_.erase(rules_.begin() + selected);
        // The rule that moved up into the gap is selected, or the new last one if the end was
        // deleted. Of three rules, deleting index 1 selects the former third, now at 1; deleting
        // index 2 also selects index 1.
        if (static_cast<size_t>(selected) < rules_.size()) {
            fillList(selected);
            showRule(selected);
        } else if (!rules_.empty()) {
            const int last = static_cast<int>(rules_.size()) - 1;
            fillList(last);
            showRule(last);
        } else {
            fillList(-1);
            clearFields();
        }
        return 1;
    }
    case kMoveUpId: moveSelected(-1); return 1;
    case kMoveDownId: moveSelected(+1); return 1;
    default: return 0;
    }
}
