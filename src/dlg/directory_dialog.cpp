/*
 * Shows the folder comparison settings as radio buttons and check boxes, and writes back what
 * differs when OK is pressed. Tables tie control ids to sort modes, flag bits and help topics, so
 * filling the dialog and reading it walk the same entries. The constructor copies the sort mode
 * and flags for display, whereas OK compares the controls with the live settings. Changes to
 * sorting or flags ask for a new comparison; changes to depth or recursion ask for a new listing.
 */
#include "dlg/directory_dialog.h"

#include <utility>

#include "settings/compare_settings.h"

namespace {

using DirectoryDialogClass = DialogClass<DirectoryDialog>;
using D = DirectoryDialog;

// Ties one sort button to the mode it stands for.
struct SortRadio {
    int id;
    int32_t mode;
};
// In the order OK looks for the checked one.
constexpr SortRadio kSortRadios[] = {
    {D::kSortNameId, sort_mode::Name}, {D::kSortExtId, sort_mode::Extension}, {D::kSortDateId, sort_mode::Date},
    {D::kSortSizeId, sort_mode::Size}, {D::kSortDirId, sort_mode::Folder},
};

// Ties one check box to the single bit it shows in the flags.
struct FlagBox {
    int id;
    int16_t flag;
};
// In the order OK compares them; any change among them compares again.
constexpr FlagBox kFlagBoxes[] = {
    {D::kDescendingId, dir_flags::Descending},         {D::kIgnoreSizeId, dir_flags::IgnoreSize},
    {D::kIgnoreDateId, dir_flags::IgnoreDate},         {D::kIgnoreTimeId, dir_flags::IgnoreTime},
    {D::kIgnoreCaseId, dir_flags::IgnoreNameCase},     {D::kIgnoreSinglesId, dir_flags::NoSingles},
    {D::kIgnoreSubdirsId, dir_flags::NoSubfolderRows}, {D::kDetectRenamesId, dir_flags::DetectRenames},
    {D::kSortRightId, dir_flags::SortByRight},
};

// Ties a control to its own help topic; several controls may share one.
struct ControlTopic {
    int id;
    int topic;
};
constexpr ControlTopic kControlTopics[] = {
    {D::kIgnoreDateId, help_topic::IgnoreDate},        {D::kIgnoreTimeId, help_topic::IgnoreTime},
    {D::kIgnoreCaseId, help_topic::IgnoreCase},        {D::kIgnoreSizeId, help_topic::IgnoreSize},
    {D::kIgnoreSinglesId, help_topic::IgnoreSingles},  {D::kIgnoreSubdirsId, help_topic::IgnoreDir},
    {D::kSubfoldersId, help_topic::LookInSubfolders},  {D::kLevelId, help_topic::MaxSubfolderLevel},
    {D::kLevelLabelId, help_topic::MaxSubfolderLevel}, {D::kSortLeftId, help_topic::DirectorySorting},
    {D::kSortRightId, help_topic::DirectorySorting},   {D::kDescendingId, help_topic::DirectorySorting},
    {D::kSortDateId, help_topic::SortByTime},          {D::kSortNameId, help_topic::SortByName},
    {D::kSortExtId, help_topic::SortByType},           {D::kSortDirId, help_topic::SortByDir},
    {D::kSortSizeId, help_topic::SortBySize},          {D::kDetectRenamesId, help_topic::DetectRenames},
};

}  // namespace

DirectoryDialog::DirectoryDialog(Window* owner, CompareSettings& settings)
    : Dialog(kTemplateId, owner, &DirectoryDialogClass::procedure),
      settings_(settings),
      sortMode_(settings.sortMode),
      dirFlags_(settings.dirFlags),
      sortDate_(*this, kSortDateId),
      sortSize_(*this, kSortSizeId),
      sortName_(*this, kSortNameId),
      sortExt_(*this, kSortExtId),
      sortDir_(*this, kSortDirId),
      ignoreDate_(*this, kIgnoreDateId),
      ignoreTime_(*this, kIgnoreTimeId),
      ignoreCase_(*this, kIgnoreCaseId),
      ignoreSize_(*this, kIgnoreSizeId),
      ignoreSingles_(*this, kIgnoreSinglesId),
      ignoreSubdirs_(*this, kIgnoreSubdirsId),
      sortLeft_(*this, kSortLeftId),
      sortRight_(*this, kSortRightId),
      descending_(*this, kDescendingId),
      level_(*this, kLevelId, settings.subDirLevel, 0, kMaxLevel),
      levelLabel_(*this, kLevelLabelId),
      subfolders_(*this, kSubfoldersId),
      detectRenames_(*this, kDetectRenamesId) {
    // The previous live dialog is kept so that it can receive messages again once this one is
    // gone.
    previousLive_ = std::exchange(DirectoryDialogClass::live(), this);
}

DirectoryDialog::~DirectoryDialog() {
    // If a newer dialog has taken the slot, it is left in place.
    if (DirectoryDialogClass::live() == this)
        DirectoryDialogClass::live() = previousLive_;
}

bool DirectoryDialog::checked(int id) const {
    // An indeterminate box counts as not checked.
    return IsDlgButtonChecked(hwnd(), id) == BST_CHECKED;
}

// The label is greyed together with its field.
void DirectoryDialog::enableLevel(bool on) {
    EnableWindow(level_.control(), on);
    EnableWindow(levelLabel_.control(), on);
}

int DirectoryDialog::onInitDialog() {
    // A stored mode outside the table leaves all five buttons unchecked; OK then falls back on
    // that same mode.
    for (const SortRadio& radio : kSortRadios)
        CheckDlgButton(hwnd(), radio.id, radio.mode == sortMode_ ? BST_CHECKED : BST_UNCHECKED);
    for (const FlagBox& box : kFlagBoxes)
        CheckDlgButton(hwnd(), box.id, (dirFlags_ & box.flag) != 0 ? BST_CHECKED : BST_UNCHECKED);
    // The left button has no bit of its own: it is the absence of SortByRight. That is why it is
    // set here and not through the flag table, and OK reads only the right button.
    CheckDlgButton(hwnd(), kSortLeftId, (dirFlags_ & dir_flags::SortByRight) == 0 ? BST_CHECKED : BST_UNCHECKED);
    level_.setValue(settings_.subDirLevel);
    const bool recursive = (dirFlags_ & dir_flags::Recursive) != 0;
    CheckDlgButton(hwnd(), kSubfoldersId, recursive ? BST_CHECKED : BST_UNCHECKED);
    enableLevel(recursive);
    return 1;
}

int DirectoryDialog::onCommand(int id, int notifyCode) {
    // Each command starts with both results down, so leaving through Cancel reports no work to do.
    refreshNeeded = false;
    compareAgainNeeded = false;
    switch (id) {
    case kSortDateId:
    case kSortSizeId:
    case kSortNameId:
    case kSortExtId:
    case kSortDirId:
        if (notifyCode != BN_CLICKED)
            return 0;
        // Picking a sort key also presets the direction: date and size start descending, name,
        // extension and folder ascending. The box can still be changed afterwards, since OK reads
        // whatever it shows then.
        CheckDlgButton(hwnd(), kDescendingId, id == kSortDateId || id == kSortSizeId ? BST_CHECKED : BST_UNCHECKED);
        return 1;
    case kSubfoldersId: enableLevel(checked(kSubfoldersId)); return 1;
    case IDOK: {
        // This value stands when no sort button is checked.
        int32_t mode = sortMode_;
        for (const SortRadio& radio : kSortRadios) {
            if (checked(radio.id)) {
                mode = radio.mode;
                break;
            }
        }
        if (mode != settings_.sortMode) {
            settings_.sortMode = mode;
            compareAgainNeeded = true;
        }
        for (const FlagBox& box : kFlagBoxes) {
            const bool on = checked(box.id);
            // Box and stored bit agree, so this flag asks for nothing. If the box is on and the
            // bit is clear, the bit is set below; in the opposite case it is masked out, leaving
            // the other bits as they were.
            if (on == ((settings_.dirFlags & box.flag) != 0))
                continue;
            // The bit operations yield an int, hence the cast back to the stored width.
            settings_.dirFlags =
                static_cast<int16_t>(on ? settings_.dirFlags | box.flag : settings_.dirFlags & ~box.flag);
            compareAgainNeeded = true;
        }
        const int32_t level = level_.validate();
        // The level counts as changed even while the subfolder box is off, because it is stored in
        // either case.
        if (level != settings_.subDirLevel)
            refreshNeeded = true;
        settings_.subDirLevel = level;
        const bool recursive = checked(kSubfoldersId);
        // Recursive is kept out of the flag table because it changes which folders are read, so it
        // must raise refreshNeeded and not compareAgainNeeded.
        if (recursive != ((settings_.dirFlags & dir_flags::Recursive) != 0)) {
            settings_.dirFlags = static_cast<int16_t>(recursive ? settings_.dirFlags | dir_flags::Recursive
                                                                : settings_.dirFlags & ~dir_flags::Recursive);
            refreshNeeded = true;
        }
        // The opener gets 1 after OK and 0 after Cancel, even if OK changed nothing.
        EndDialog(hwnd(), 1);
        return 1;
    }
    case IDCANCEL: EndDialog(hwnd(), 0); return 1;
    default: return 0;
    }
}

int DirectoryDialog::controlHelpTopic(int controlId) {
    for (const ControlTopic& entry : kControlTopics)
        if (entry.id == controlId)
            return entry.topic;
    // Controls without an entry, and the -1 passed when no control has the focus, get the topic of
    // the whole dialog.
    return helpTopic();
}
