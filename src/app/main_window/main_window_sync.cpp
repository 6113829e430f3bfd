// Synchronize: the synchronise dialog over the shown folder comparison; the
// pair is compared again after a run that changed something.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/main_window/main_window.h"
#include "bgd/content_task_factory.h"
#include "compare/item_selection.h"
#include "dlg/status_dialog.h"
#include "dlg/sync_dialog.h"
#include "gui/disp_window.h"
#include "item/directory_object.h"
#include "settings/norvo_options.h"
#include "sync/rename_contents.h"
#include "sync/sync_plan.h"

namespace {

// A mirror renames a pair found by rename detection only when both files'
// contents are equal: the pairs it would rename are hashed before the plan
// is shown, through the window's hash cache. Either direction pairs the
// same two files, and an update copies them whatever they hold.
void hash_pairs_to_rename(StatusOwner owner, HashCache* cache, const CompareSettings& settings,
                          const std::vector<FFPtr>& entries, const ContentPath& leftFolder,
                          const ContentPath& rightFolder) {
    const std::vector<FFPtr> pairs = sync::renames_to_confirm(entries, SyncDialog::planOptions(settings, false, false));
    if (pairs.empty())
        return;
    StatusDialog status(owner, 1);
    status.setStep("Comparing the contents of renamed files...");
    sync::hash_renamed_pairs(pairs, leftFolder, rightFolder, cache, [&status](size_t done, size_t total) {
        return !status.progress(static_cast<int>(std::min<size_t>(total, INT32_MAX)),
                                static_cast<int>(std::min<size_t>(done, INT32_MAX)));
    });
}

}  // namespace

void MainWindow::showSynchronize() {
    ItemSelection& current = currentSelection();
    if (options_.readOnlyLeft || options_.readOnlyRight || !current.item(0).isFolder() || !current.item(1).isFolder() ||
        current.item(0).isArchive() || current.item(1).isArchive())
        return;
    const auto* listing = dynamic_cast<const DirectoryObject*>(current.item(0).baseItem());
    if (listing == nullptr)
        return;
    // No worker may hash a file of the trees while a run changes it: a hash
    // of the old bytes stored after the run would outlive them. The plan is
    // made of the entries as they stand now, too.
    view_->resetHashing();
    hash_pairs_to_rename(statusOwner(), hashCache_, options_.compare, listing->combined().entries,
                         sideFolderOf(current.item(0)), sideFolderOf(current.item(1)));
    SyncDialog dialog(statusOwner(), options_.compare, listing->combined().entries, current.sideFolder(1).wstring(),
                      current.sideFolder(2).wstring(), hashCache_);
    dialog.openModal();
    if (dialog.changed())
        reloadPair(false);
    else
        enqueueContentPass();
}
