#pragma once
// The synchronisation planner: a folder comparison's entry list becomes the
// ordered steps that make the target tree agree with the source tree. Pure:
// it reads the entries and nothing else.
#include <string>
#include <vector>

#include "file/folder_entry.h"
#include "sync/sync_action.h"

namespace sync {

// The entries are the combined list of one comparison: each pair once
// through its listed entry, each unpaired entry alone, in display order.
// Folders are created shallow first, deletions run deep first, and two
// entries whose target paths differ only in case are taken as one object.
// A folder not entered on either side is skipped with all it holds, and a
// folder holding one is not deleted.
std::vector<SyncAction> build_plan(const std::vector<FFPtr>& entries, const SyncPlanOptions& options);

// The entry's path below its root: folder names and its name joined by
// backslashes.
std::wstring entry_path(const FF& entry);

// The Skip steps of folders that were listed but not entered, for any reason.
size_t folders_not_entered(const std::vector<SyncAction>& plan);
// Those of them not entered because the scan went no deeper.
size_t folders_at_level_limit(const std::vector<SyncAction>& plan);

// One line for the preview and the log: the kind in 7 characters, then the
// quoted path(s), the byte count of a copy, or why a step is skipped.
std::string describe_action(const SyncAction& action);

}  // namespace sync
