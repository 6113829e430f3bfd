#pragma once
// "File Comparison Options": white space, tabs, case, tab size, margin lines
// and the backup on save. It edits the opener's copies, and only on OK.
#include <cstdint>

#include "dlg/dialog.h"
#include "dlg/value_items.h"
#include "ux/help_topics.h"

class OptionsDialog : public Dialog {
public:
    static constexpr uint16_t kTemplateId = 3;
    static constexpr int kTrailingBlanksId = 160;
    static constexpr int kSpacesId = 161;
    static constexpr int kExpandTabsId = 162;
    static constexpr int kCaseId = 163;
    static constexpr int kTabSizeId = 164;
    static constexpr int kMarginId = 166;
    static constexpr int kBackupId = 170;
    static constexpr int kHelpTopic = help_topic::Comparison;
    // The flags the check boxes own; the others are kept.
    static constexpr int32_t kOwnedFlags = 0x78;
    // The settings file keeps tab sizes up to this; a larger one would come
    // back smaller after a restart, so the field refuses it.
    static constexpr int16_t kMaxTabSize = 19;
    static constexpr int32_t kMaxMarginLines = 99;

    OptionsDialog(Window* owner, int32_t& flags, int16_t& tabSize, int32_t& marginLines, bool& backup);
    ~OptionsDialog() override;

    int onInitDialog() override;
    int onCommand(int id, int notifyCode) override;
    int helpTopic() override { return kHelpTopic; }
    int controlHelpTopic(int controlId) override;

private:
    bool checked(int id) const;

    int32_t& flags_;
    int16_t& tabSize_;
    int32_t& marginLines_;
    bool& backup_;
    ShortValueItem tabSizeItem_;
    IntValueItem marginItem_;
    DialogItem trailingBlanks_;
    DialogItem spaces_;
    DialogItem expandTabs_;
    DialogItem caseInsensitive_;
    DialogItem backupBox_;
    OptionsDialog* previousLive_ = nullptr;
};
