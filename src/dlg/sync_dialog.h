#pragma once
// The "Synchronize Folders" dialog: the plan that makes one compared folder
// agree with the other, previewed line by line for the chosen mode and
// direction, and run under the progress dialog on Execute.
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "dlg/dialog.h"
#include "dlg/status_owner.h"
#include "file/folder_entry.h"
#include "settings/compare_settings.h"
#include "sync/sync_action.h"
#include "ux/help_topics.h"

class HashCache;

class SyncDialog : public Dialog {
public:
    static constexpr uint16_t kTemplateId = 14;
    static constexpr int kMirrorId = 270;
    static constexpr int kUpdateId = 271;
    static constexpr int kLeftToRightId = 272;
    static constexpr int kRightToLeftId = 273;
    static constexpr int kPermanentId = 274;
    static constexpr int kFromId = 275;
    static constexpr int kToId = 276;
    static constexpr int kPlanListId = 277;
    static constexpr int kSummaryId = 278;
    static constexpr int kExecuteId = 279;
    static constexpr int kHelpTopic = help_topic::Sync;
    // The preview lists at most this many actions; a long list would take
    // the list box minutes to fill.
    static constexpr size_t kPreviewCap = 10000;
    static constexpr int kListExtentPixels = 2000;
    // Execute needs every level scanned: Look In Subfolders with at least this depth.
    static constexpr int32_t kFullDepth = 64;
    // The progress text changes at most this often (first and last always).
    static constexpr std::chrono::milliseconds kProgressTextInterval{250};

    // Opens over the owner's window; Execute runs under a progress dialog over
    // it. The hash cache (may be null) learns of every file a run changes;
    // nothing else may hash files of these trees while the dialog is open.
    SyncDialog(StatusOwner owner, const CompareSettings& settings, const std::vector<FFPtr>& entries,
               std::wstring leftRoot, std::wstring rightRoot, HashCache* cache = nullptr);
    ~SyncDialog() override;

    int onInitDialog() override;
    int onCommand(int id, int notifyCode) override;
    int helpTopic() override { return kHelpTopic; }

    // The options the dialog plans with for a mode and a direction.
    static SyncPlanOptions planOptions(const CompareSettings& settings, bool update, bool rightToLeft);

    void showRoots();
    void rebuildPlan();
    void showPlan();
    void execute();

    const std::vector<SyncAction>& plan() const { return plan_; }
    // The last run changed the file system or was cancelled.
    bool changed() const { return changed_; }
    bool executeBlocked() const { return executeBlocked_; }
    // The two folders are one, or one lies inside the other: Execute stays off.
    bool rootsOverlap() const { return rootsOverlap_; }

private:
    bool checked(int id);

    StatusOwner statusOwner_;
    const CompareSettings* settings_;
    const std::vector<FFPtr>* entries_;
    std::wstring leftRoot_;
    std::wstring rightRoot_;
    HashCache* cache_;
    std::vector<SyncAction> plan_;
    bool changed_ = false;
    bool executeBlocked_;
    bool rootsOverlap_;
    bool viewFiltered_;
    DialogItem mirror_{*this, kMirrorId};
    DialogItem update_{*this, kUpdateId};
    DialogItem leftToRight_{*this, kLeftToRightId};
    DialogItem rightToLeft_{*this, kRightToLeftId};
    DialogItem permanent_{*this, kPermanentId};
    DialogItem execute_{*this, kExecuteId};
    SyncDialog* previousLive_ = nullptr;
};
