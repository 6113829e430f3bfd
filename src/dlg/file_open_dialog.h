#pragma once
// The "Select Directories/Files" dialog: the left and right path, an exclude
// pattern list for each, and saved presets of the four fields. The path and
// exclude fields edit the opener's copies of their history lists; presets are
// saved to and deleted from the live Preset list at once, so they stay even
// when the dialog is cancelled.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dlg/combo_box_item.h"
#include "dlg/dialog.h"
#include "settings/path_preset.h"

class HistoryList;
class IFileSystem;

class FileOpenDialog : public Dialog {
public:
    static constexpr uint16_t kTemplateId = 1;
    static constexpr int kLeftPathId = 22;
    static constexpr int kRightPathId = 17;
    static constexpr int kLeftExcludeId = 20;
    static constexpr int kRightExcludeId = 21;
    static constexpr int kLeftExcludeEditId = 36;
    static constexpr int kRightExcludeEditId = 37;
    static constexpr int kLeftStatusId = 25;
    static constexpr int kRightStatusId = 30;
    static constexpr int kLeftFolderPickId = 31;
    static constexpr int kLeftFilePickId = 26;
    static constexpr int kRightFolderPickId = 32;
    static constexpr int kRightFilePickId = 27;
    static constexpr int kPresetListId = 33;
    static constexpr int kPresetNameId = 38;
    static constexpr int kSaveId = 34;
    static constexpr int kDeleteId = 35;
    static constexpr int kPresetStatusId = 39;

    // Reads the process's current directory (std::filesystem::filesystem_error
    // when it cannot), which the pickers may change and closing restores.
    FileOpenDialog(Window* owner, HistoryList& left, HistoryList& right, HistoryList& leftExclude,
                   HistoryList& rightExclude, HistoryList& presets);
    // Folder questions go to `files`.
    FileOpenDialog(Window* owner, HistoryList& left, HistoryList& right, HistoryList& leftExclude,
                   HistoryList& rightExclude, HistoryList& presets, IFileSystem& files);
    ~FileOpenDialog() override;

    int onInitDialog() override;
    int onCommand(int id, int notifyCode) override;

    // Checks both paths (the left first; the first failure stops), commits
    // the four fields to their lists and moves a preset equal to them to the
    // front. False leaves the dialog open with the failure under its field.
    bool accept();
    PathPreset currentPreset(std::string name);
    // Reloads the presets and lists their names, selecting `selection` when valid.
    void fillPresetList(int selection);
    void loadPreset(int index);
    void savePreset();
    void deletePreset();
    // Edits the combo's list one pattern per line; OK puts the result in the combo.
    void editExcludes(ComboBoxItem& item, std::string_view title);
    // Selects the preset equal to the fields, or says the last one was modified.
    void markPreset();

    const std::vector<PathPreset>& presets() const noexcept { return loadedPresets_; }

private:
    // Best effort: a folder that went away must not keep the dialog from closing.
    void restoreCurrentDirectory();
    void end(INT_PTR result);
    int selectedPreset();
    void selectPreset(int index);

    std::filesystem::path savedDirectory_;
    // Bound in this order; the path items only keep their status items' address.
    FileComboBoxItem leftPath_;
    FileComboBoxItem rightPath_;
    ComboBoxItem leftExclude_;
    ComboBoxItem rightExclude_;
    EditText leftStatus_;
    EditText rightStatus_;
    HistoryList* presetHistory_;
    EditText presetList_;
    EditText presetName_;
    EditText presetStatus_;
    std::vector<PathPreset> loadedPresets_;
    std::string rememberedName_;
    FileOpenDialog* previousLive_ = nullptr;
};
