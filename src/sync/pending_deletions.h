#pragma once
// Deletions made through a handle whose absence from their folders is still
// to be confirmed. Where the system deletes by path after all (Wine does,
// when the last handle closes), a folder on the path swapped for a link
// meanwhile can redirect a deletion; the entry is then still in its folder.
// Confirming each deletion by looking its name up again costs, under Wine, a
// read of the whole folder (an absent name is searched ignoring case), which
// would make a mirror deleting many files from one folder take time growing
// with the square of their number; the deletions of each folder are
// confirmed together by one listing of it instead. A plan deletes the
// deepest entries first, taking the folders in turn, so deletions wait in
// many folders at once.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "file/handle_facts.h"
#include "sync/sync_action.h"
#include "util/kernel_handle.h"

namespace sync {

// True when nothing of `object` lies at `name` in the folder open as
// `folder` any more: the name is absent or names another object.
bool gone_from(HANDLE folder, std::wstring_view name, const HandleFacts& object);

class PendingDeletions {
public:
    struct Deletion {
        SyncAction step;
        std::wstring path;  // as the run names it
        std::wstring name;  // inside the folder
        HandleFacts object;
    };

    // The most deletions waiting, and the most folders they wait in (each
    // holds a handle); past either, all are confirmed first.
    static constexpr size_t kDeletionLimit = 16384;
    static constexpr size_t kFolderLimit = 4096;

    bool empty() const { return waiting_ == 0 && stillThere_.empty(); }
    bool full() const { return waiting_ >= kDeletionLimit || folders_.size() >= kFolderLimit; }
    // Whether deletions wait in the folder `relative` or below it.
    bool waitIn(std::wstring_view relative) const;

    // Notes a deletion made in the folder `folderRelative`, open as `folder`
    // (a handle of its own is kept until the confirmation).
    void add(std::wstring_view folderRelative, HANDLE folder, Deletion deletion);

    // The deletions whose object is still found in its folder; all are
    // forgotten.
    std::vector<Deletion> confirm();

private:
    struct Batch {
        FileHandle folder;
        std::vector<Deletion> deletions;
    };

    // By the folder's relative path, case folded; ordered, so that the
    // folders below one follow it.
    std::map<std::wstring, Batch> folders_;
    size_t waiting_ = 0;
    // Deletions confirmed at once and found not made, for the next confirm().
    std::vector<Deletion> stillThere_;
};

}  // namespace sync
