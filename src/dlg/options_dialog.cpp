#include "dlg/options_dialog.h"

#include <utility>

#include "settings/compare_settings.h"

namespace {

using OptionsDialogClass = DialogClass<OptionsDialog>;

struct FlagBox {
    int id;
    int32_t flag;
};
constexpr FlagBox kFlagBoxes[] = {
    {OptionsDialog::kTrailingBlanksId, compare_flags::IgnoreTrailingBlanks},
    {OptionsDialog::kSpacesId, compare_flags::IgnoreBlanks},
    {OptionsDialog::kExpandTabsId, compare_flags::ExpandTabs},
    {OptionsDialog::kCaseId, compare_flags::IgnoreCase},
};

struct ControlTopic {
    int id;
    int topic;
};
constexpr ControlTopic kControlTopics[] = {
    {OptionsDialog::kTrailingBlanksId, help_topic::IgnoreBlanks},
    {OptionsDialog::kSpacesId, help_topic::IgnoreSpaces},
    {OptionsDialog::kExpandTabsId, help_topic::ExpandTabs},
    {OptionsDialog::kCaseId, help_topic::CaseInsensitive},
    {OptionsDialog::kTabSizeId, help_topic::TabSize},
    {OptionsDialog::kMarginId, help_topic::MarginLines},
    {OptionsDialog::kBackupId, help_topic::SaveModifications},
};

}  // namespace

OptionsDialog::OptionsDialog(Window* owner, int32_t& flags, int16_t& tabSize, int32_t& marginLines, bool& backup)
    : Dialog(kTemplateId, owner, &OptionsDialogClass::procedure),
      flags_(flags),
      tabSize_(tabSize),
      marginLines_(marginLines),
      backup_(backup),
      tabSizeItem_(*this, kTabSizeId, tabSize, 1, kMaxTabSize),
      marginItem_(*this, kMarginId, marginLines, 0, kMaxMarginLines),
      trailingBlanks_(*this, kTrailingBlanksId),
      spaces_(*this, kSpacesId),
      expandTabs_(*this, kExpandTabsId),
      caseInsensitive_(*this, kCaseId),
      backupBox_(*this, kBackupId) {
    previousLive_ = std::exchange(OptionsDialogClass::live(), this);
}

OptionsDialog::~OptionsDialog() {
    if (OptionsDialogClass::live() == this)
        OptionsDialogClass::live() = previousLive_;
}

bool OptionsDialog::checked(int id) const {
    return IsDlgButtonChecked(hwnd(), id) == BST_CHECKED;
}

int OptionsDialog::onInitDialog() {
    tabSizeItem_.setValue(tabSize_);
    marginItem_.setValue(marginLines_);
    for (const FlagBox& box : kFlagBoxes)
        CheckDlgButton(hwnd(), box.id, (flags_ & box.flag) != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd(), kBackupId, backup_ ? BST_CHECKED : BST_UNCHECKED);
    return 1;
}

int OptionsDialog::onCommand(int id, int) {
    switch (id) {
    case IDOK: {
        tabSize_ = tabSizeItem_.validate();
        marginLines_ = marginItem_.validate();
        backup_ = checked(kBackupId);
        int32_t flags = flags_ & ~kOwnedFlags;
        for (const FlagBox& box : kFlagBoxes)
            if (checked(box.id))
                flags |= box.flag;
        flags_ = flags;
        EndDialog(hwnd(), 1);
        return 1;
    }
    case IDCANCEL: EndDialog(hwnd(), 0); return 1;
    default: return 0;
    }
}

int OptionsDialog::controlHelpTopic(int controlId) {
    for (const ControlTopic& entry : kControlTopics)
        if (entry.id == controlId)
            return entry.topic;
    return helpTopic();
}
