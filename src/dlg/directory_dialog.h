#pragma once
// "Directory Comparison Options": ignored attributes, sort order, subfolder
// depth and rename detection. It writes the live compare settings in its OK
// handler and tells the opener whether to list the folders again (refresh)
// or only to compare the listed entries again.
#include <cstdint>

#include "dlg/dialog.h"
#include "dlg/value_items.h"
#include "ux/help_topics.h"

struct CompareSettings;

class DirectoryDialog : public Dialog {
public:
    static constexpr uint16_t kTemplateId = 4;
    static constexpr int kIgnoreDateId = 196;
    static constexpr int kIgnoreTimeId = 198;
    static constexpr int kIgnoreCaseId = 197;
    static constexpr int kIgnoreSizeId = 195;
    static constexpr int kIgnoreSinglesId = 200;
    static constexpr int kIgnoreSubdirsId = 199;
    static constexpr int kSortDateId = 191;
    static constexpr int kSortSizeId = 194;
    static constexpr int kSortNameId = 192;
    static constexpr int kSortExtId = 193;
    static constexpr int kSortDirId = 185;
    static constexpr int kSortLeftId = 240;
    static constexpr int kSortRightId = 241;
    static constexpr int kDescendingId = 242;
    static constexpr int kLevelId = 247;
    static constexpr int kLevelLabelId = 248;
    static constexpr int kSubfoldersId = 249;
    static constexpr int kDetectRenamesId = 250;
    static constexpr int kHelpTopic = help_topic::DirectoryOptions;
    static constexpr int32_t kMaxLevel = 99;

    DirectoryDialog(Window* owner, CompareSettings& settings);
    ~DirectoryDialog() override;

    int onInitDialog() override;
    int onCommand(int id, int notifyCode) override;
    int helpTopic() override { return kHelpTopic; }
    int controlHelpTopic(int controlId) override;

    // Set by OK: the folders must be listed again, or their entries compared again.
    bool refreshNeeded = false;
    bool compareAgainNeeded = false;

private:
    bool checked(int id) const;
    void enableLevel(bool on);

    CompareSettings& settings_;
    int32_t sortMode_;
    int16_t dirFlags_;
    DialogItem sortDate_;
    DialogItem sortSize_;
    DialogItem sortName_;
    DialogItem sortExt_;
    DialogItem sortDir_;
    DialogItem ignoreDate_;
    DialogItem ignoreTime_;
    DialogItem ignoreCase_;
    DialogItem ignoreSize_;
    DialogItem ignoreSingles_;
    DialogItem ignoreSubdirs_;
    DialogItem sortLeft_;
    DialogItem sortRight_;
    DialogItem descending_;
    IntValueItem level_;
    DialogItem levelLabel_;
    DialogItem subfolders_;
    DialogItem detectRenames_;
    DirectoryDialog* previousLive_ = nullptr;
};
