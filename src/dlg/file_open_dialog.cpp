/*
 * Lets the user choose two paths with their exclude patterns, and save, load or delete such sets
 * as named presets. loadedPresets_ is a snapshot of the preset history whose indices double as
 * list box rows, so changes go to the history first and fillPresetList then rebuilds both. Edits
 * and browsing lead to markPreset, which finds out whether the fields still match a preset. OK
 * passes through accept, and every close through end, which also restores the current directory.
 */
#include "dlg/file_open_dialog.h"

#include <system_error>
#include <utility>

#include "dlg/exclude_edit_dialog.h"
#include "file/real_file_system.h"
#include "gui/window.h"
#include "settings/history_list.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

using FileOpenDialogClass = DialogClass<FileOpenDialog>;

// Strips spaces and tabs at both ends only. Two spaces, "a b" and a tab give first 2 and last 4,
// hence the three characters "a b"; text of blanks alone gives an empty string.
std::string trim_blanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Delegates to the constructor below with the shared real file system; the other form lets the
// caller supply one.
FileOpenDialog::FileOpenDialog(Window* owner, HistoryList& left, HistoryList& right, HistoryList& leftExclude,
                               HistoryList& rightExclude, HistoryList& presets)
    : FileOpenDialog(owner, left, right, leftExclude, rightExclude, presets, RealFileSystem::shared()) {}

FileOpenDialog::FileOpenDialog(Window* owner, HistoryList& left, HistoryList& right, HistoryList& leftExclude,
                               HistoryList& rightExclude, HistoryList& presets, IFileSystem& files)
    : Dialog(kTemplateId, owner, &FileOpenDialogClass::procedure),
      savedDirectory_(std::filesystem::current_path()),
      leftPath_(*this, kLeftPathId, left, leftStatus_, files),
      rightPath_(*this, kRightPathId, right, rightStatus_, files),
      leftExclude_(*this, kLeftExcludeId, leftExclude),
      rightExclude_(*this, kRightExcludeId, rightExclude),
      leftStatus_(*this, kLeftStatusId),
      rightStatus_(*this, kRightStatusId),
      presetHistory_(&presets),
      presetList_(*this, kPresetListId),
      presetName_(*this, kPresetNameId),
      presetStatus_(*this, kPresetStatusId) {
    // Messages go to this dialog from here on; the destructor gives the slot back to the earlier
    // one.
    previousLive_ = std::exchange(FileOpenDialogClass::live(), this);
}

FileOpenDialog::~FileOpenDialog() {
    if (FileOpenDialogClass::live() == this)
        FileOpenDialogClass::live() = previousLive_;
}

int FileOpenDialog::onInitDialog() {
    leftPath_.init();
    rightPath_.init();
    leftExclude_.init();
    rightExclude_.init();
    // markPreset compares the fields with the loaded presets, so both the combo boxes and the list
    // must be filled before it runs.
    fillPresetList(-1);
    markPreset();
    return 1;
}

int FileOpenDialog::onCommand(int id, int notifyCode) {
    switch (id) {
    case IDOK:
        if (accept())
            end(IDOK);
        return 1;
    case IDCANCEL: end(0); return 1;
    case kLeftPathId:
    case kRightPathId:
    case kLeftExcludeId:
    case kRightExcludeId:
        // The bound combo item sees the notification first, and it comes here only if the item did
        // not claim it. The dialog just checks the fields against the presets.
        if (notifyCode == CBN_EDITCHANGE || notifyCode == CBN_SELENDOK)
            markPreset();
        return 0;
    case kPresetListId: {
        if (notifyCode != LBN_SELCHANGE && notifyCode != LBN_DBLCLK)
            return 0;
        const int selection = selectedPreset();
        if (selection >= 0) {
            loadPreset(selection);
            // A double click loads the preset and then acts like OK; if accept refuses, the dialog
            // stays open with the preset loaded.
            if (notifyCode == LBN_DBLCLK && accept())
                end(IDOK);
        }
        return 1;
    }
    default: break;
    }
    if (notifyCode != BN_CLICKED) {
        // Other notifications from these buttons count as handled without doing anything. The
        // range test depends on the numbering of the ids, so a new control numbered inside it
        // would be treated as a button too.
        const bool button =
            id == kLeftFilePickId || id == kRightFilePickId || (id >= kLeftFolderPickId && id <= kRightExcludeEditId);
        return button ? 1 : 0;
    }
    switch (id) {
    case kLeftFilePickId: leftPath_.browseFile("Select Left File"); break;
    case kRightFilePickId: rightPath_.browseFile("Select Right File"); break;
    case kLeftFolderPickId: leftPath_.browseFolder("Select Left Directory"); break;
    case kRightFolderPickId: rightPath_.browseFolder("Select Right Directory"); break;
    // Saving and deleting return at once: markPreset would replace the status message they have
    // just set.
    case kSaveId: savePreset(); return 1;
    case kDeleteId: deletePreset(); return 1;
    case kLeftExcludeEditId: editExcludes(leftExclude_, "Left Exclude Patterns"); break;
    case kRightExcludeEditId: editExcludes(rightExclude_, "Right Exclude Patterns"); break;
    default: return 0;
    }
    // Browsing or editing patterns may have changed a field, so the preset mark is brought up to
    // date.
    markPreset();
    return 1;
}

bool FileOpenDialog::accept() {
    // A chosen entry followed at once by Enter may not have been taken yet.
    leftPath_.takeText();
    rightPath_.takeText();
    // Both folders must pass before anything is committed, so a refusal on the right side does not
    // leave the left one already committed.
    if (!leftPath_.checkFolder())
        return false;
    if (!rightPath_.checkFolder())
        return false;
    leftPath_.commit();
    rightPath_.commit();
    leftExclude_.commit();
    rightExclude_.commit();
    const PathPreset current = currentPreset({});
    // A preset that was used unchanged is added to the history again. The loop runs over the
    // snapshot, not over the history being changed, and stops at the first match.
    for (const PathPreset& preset : loadedPresets_) {
        if (preset.equals(current)) {
            presetHistory_->add(preset.serialize());
            break;
        }
    }
    return true;
}

PathPreset FileOpenDialog::currentPreset(std::string name) {
    return PathPreset{std::move(name), getItemText(kLeftPathId), getItemText(kRightPathId), getItemText(kLeftExcludeId),
                      getItemText(kRightExcludeId)};
}

void FileOpenDialog::fillPresetList(int selection) {
    // Snapshot and list box are refilled together in the same order; row i must stay
    // loadedPresets_[i] for selecting and deleting to hit the right preset.
    loadedPresets_ = PathPreset::loadAll(*presetHistory_);
    SendMessageW(presetList_.control(), LB_RESETCONTENT, 0, 0);
    for (const PathPreset& preset : loadedPresets_)
        presetList_.sendText(LB_ADDSTRING, preset.name);
    // An index outside the new list clears the selection.
    selectPreset(selection >= 0 && selection < static_cast<int>(loadedPresets_.size()) ? selection : -1);
}

void FileOpenDialog::loadPreset(int index) {
    if (index < 0 || index >= static_cast<int>(loadedPresets_.size()))
        return;
    const PathPreset preset = loadedPresets_[static_cast<size_t>(index)];
    leftPath_.setText(preset.leftPath);
    rightPath_.setText(preset.rightPath);
    leftExclude_.setText(preset.leftExclude);
    rightExclude_.setText(preset.rightExclude);
    leftStatus_.setText(" ");
    rightStatus_.setText(" ");
    // Remembered so that a later edit can be reported as a modification of this preset.
    rememberedName_ = preset.name;
    presetName_.setText(preset.name);
    selectPreset(index);
    presetStatus_.setText("");
}

void FileOpenDialog::savePreset() {
    std::string name = trim_blanks(presetName_.text());
    PathPreset preset = currentPreset(name);
    // One path is enough; exclude patterns alone are not worth a preset.
    if (preset.leftPath.empty() && preset.rightPath.empty()) {
        MessageBeep(MB_OK);
        presetStatus_.setText("Nothing to save (no paths selected)");
        return;
    }
    if (name.empty()) {
        // Builds a name from both sides: short names "old" and "new" give "old <> new". The preset
        // was made with the empty name, so it has to be updated as well.
        name = PathPreset::shortName(preset.leftPath) + " <> " + PathPreset::shortName(preset.rightPath);
        preset.name = name;
    }
    // Saving under an existing name replaces that preset. Names are compared exactly, so a
    // difference in case keeps both. Old entries are removed by their serialized form, the same
    // form in which they are added.
    for (const PathPreset& old : loadedPresets_)
        if (old.name == name)
            presetHistory_->remove(old.serialize());
    presetHistory_->add(preset.serialize());
    rememberedName_ = name;
    // Selecting row 0 relies on the entry just added being loaded first.
    fillPresetList(0);
    // Shows the trimmed or generated name in place of what was typed.
    presetName_.setText(name);
    presetStatus_.setText("Saved '" + name + "'");
}

void FileOpenDialog::deletePreset() {
    const std::string name = trim_blanks(presetName_.text());
    const PathPreset* target = nullptr;
    // The typed name takes precedence over the selected row, which is used only when no preset has
    // that name.
    for (const PathPreset& preset : loadedPresets_) {
        if (preset.name == name) {
            target = &preset;
            break;
        }
    }
    if (target == nullptr) {
        const int selection = selectedPreset();
        if (selection >= 0)
            target = &loadedPresets_[static_cast<size_t>(selection)];
    }
    if (target == nullptr) {
        MessageBeep(MB_OK);
        presetStatus_.setText("Select a configuration to delete");
        return;
    }
    // The copy is needed because target points into loadedPresets_, which fillPresetList replaces,
    // and the name is still used for the message afterwards.
    const PathPreset deleted = *target;
    presetHistory_->remove(deleted.serialize());
    // Without this, the next edit would show the deleted name as modified. The path and exclude
    // fields keep their contents.
    rememberedName_.clear();
    fillPresetList(-1);
    presetName_.setText("");
    presetStatus_.setText("Deleted '" + deleted.name + "'");
}

void FileOpenDialog::editExcludes(ComboBoxItem& item, std::string_view title) {
    ExcludeEditDialog editor(owner(), std::string(title), item.text());
    // The editor opens over this dialog, or over the owner while this dialog has no window.
    HWND parent = hwnd() != nullptr ? hwnd() : (owner() != nullptr ? owner()->hwnd() : nullptr);
    // Cancel returns 0 and a failed opening -1, so in both cases the field keeps its text.
    if (editor.openModal(parent) == IDOK)
        item.setText(editor.text());
}

// Selects the first preset equal to the fields and shows its name. Without a match the name field
// is left as typed, and the status names the last preset used, for example "work (modified)".
void FileOpenDialog::markPreset() {
    const PathPreset current = currentPreset({});
    for (size_t i = 0; i < loadedPresets_.size(); ++i) {
        if (loadedPresets_[i].equals(current)) {
            selectPreset(static_cast<int>(i));
            rememberedName_ = loadedPresets_[i].name;
            presetName_.setText(rememberedName_);
            presetStatus_.setText("");
            return;
        }
    }
    selectPreset(-1);
    presetStatus_.setText(rememberedName_.empty() ? std::string() : rememberedName_ + " (modified)");
}

int FileOpenDialog::selectedPreset() {
    const LRESULT selection = SendMessageW(presetList_.control(), LB_GETCURSEL, 0, 0);
    // Also rejects a row beyond the snapshot, so callers may index loadedPresets_ with any result
    // that is not negative.
    if (selection == LB_ERR || selection >= static_cast<LRESULT>(loadedPresets_.size()))
        return -1;
    return static_cast<int>(selection);
}

void FileOpenDialog::selectPreset(int index) {
    // An index of -1 removes the selection.
    SendMessageW(presetList_.control(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void FileOpenDialog::restoreCurrentDirectory() {
    std::error_code error;
    // The form with an error code does not throw, so a folder that has since vanished is only
    // logged and the dialog can still close.
    std::filesystem::current_path(savedDirectory_, error);
    if (error)
        logging::warn("cannot go back to the folder {}: {}", str::path_to_utf8(savedDirectory_), system_message(error));
}

// OK and Cancel both close through here, so neither leaves the process in another directory while
// the saved one can be reached.
void FileOpenDialog::end(INT_PTR result) {
    restoreCurrentDirectory();
    EndDialog(hwnd(), result);
}
