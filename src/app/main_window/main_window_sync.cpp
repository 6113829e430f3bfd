// Synchronize: the synchronise dialog over the shown folder comparison; the
// pair is compared again after a run that changed something.
#include "app/main_window/main_window.h"
#include "compare/item_selection.h"
#include "dlg/sync_dialog.h"
#include "gui/disp_window.h"
#include "item/directory_object.h"
#include "settings/norvo_options.h"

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
    SyncDialog dialog(statusOwner(), options_.compare, listing->combined().entries, current.sideFolder(1).wstring(),
                      current.sideFolder(2).wstring(), hashCache_);
    dialog.openModal();
    if (dialog.changed())
        reloadPair(false);
    else
        enqueueContentPass();
}
