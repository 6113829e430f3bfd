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
// A folder not entered on either side (a folder link included) is skipped
// with all it holds, and a folder holding one is not deleted. A renamed pair
// is renamed only when both files' contents are known equal.
std::vector<SyncAction> build_plan(const std::vector<FFPtr>& entries, const SyncPlanOptions& options);

// The entry's path below its root: folder names and its name joined by
// backslashes.
std::wstring entry_path(const FF& entry);

// A mirror renames a pair found by rename detection only when both files'
// contents were found equal, else it copies and deletes. These are the
// listed entries (the other file is the partner) of the pairs the plan
// would rename once their contents are known equal: hashing them first
// spares the copies of files that were only renamed.
std::vector<FFPtr> renames_to_confirm(const std::vector<FFPtr>& entries, const SyncPlanOptions& options);

// The Skip steps of folders that were listed but not entered, by why.
struct NotEnteredCounts {
    size_t hiddenOrSystem = 0;
    size_t atLevelLimit = 0;  // the scan went no deeper
    size_t links = 0;         // a synchronisation never follows a link
    size_t total() const { return hiddenOrSystem + atLevelLimit + links; }
};
NotEnteredCounts folders_not_entered(const std::vector<SyncAction>& plan);

// The Skip steps, for any reason: what they leave alone was not made to
// agree, so a plan holding one is never "nothing to do".
size_t skipped(const std::vector<SyncAction>& plan);

// One line for the preview and the log: the kind in 7 characters, then the
// quoted path(s), the byte count of a copy, or why a step is skipped.
std::string describe_action(const SyncAction& action);

}  // namespace sync
