#include "sync/pending_deletions.h"

#include <unordered_map>
#include <utility>

#include "file/folder_listing.h"
#include "file/long_path.h"
#include "file/open_below.h"
#include "sync/path_case.h"

namespace sync {

namespace {

constexpr uint32_t kGoneLookAccess = FILE_READ_ATTRIBUTES;
constexpr uint32_t kGoneLookShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The most entries of one folder listed to confirm deletions; a larger
// folder has each deletion confirmed by its name.
constexpr size_t kConfirmListingLimit = 1 << 20;

// The deletions of one folder still found there.
void confirm_batch(HANDLE folder, std::vector<PendingDeletions::Deletion>& deletions,
                   std::vector<PendingDeletions::Deletion>& stillThere) {
    std::unordered_map<std::wstring, ListedEntry> listed;
    const bool whole = list_folder(folder, kConfirmListingLimit, [&](std::wstring_view name, const ListedEntry& entry) {
        listed.emplace(fold_case(name), entry);
    });
    for (PendingDeletions::Deletion& deletion : deletions) {
        bool gone = false;
        if (whole) {
            const auto found = listed.find(fold_case(deletion.name));
            // An entry the listing gives no index is asked by its name.
            gone =
                found == listed.end() || (found->second.index != 0 ? found->second.index != deletion.object.fileIndex
                                                                   : gone_from(folder, deletion.name, deletion.object));
        } else {
            gone = gone_from(folder, deletion.name, deletion.object);
        }
        if (!gone)
            stillThere.push_back(std::move(deletion));
    }
}

}  // namespace

bool gone_from(HANDLE folder, std::wstring_view name, const HandleFacts& object) {
    const BelowOpen again =
        open_below(folder, name, kGoneLookAccess, kGoneLookShare, BelowDisposition::Open, BelowKind::Any);
    if (!again.handle)
        return again.error == ERROR_FILE_NOT_FOUND || again.deletePending;
    uint32_t error = 0;
    const std::optional<HandleFacts> facts = handle_facts(again.handle.get(), error);
    return facts && !facts->sameObject(object);
}

bool PendingDeletions::waitIn(std::wstring_view relative) const {
    const std::wstring key = fold_case(relative);
    // The folders below come among those whose key begins with the folder's,
    // with siblings whose name goes on ("a b" after "a") between them.
    for (auto held = folders_.lower_bound(key); held != folders_.end() && held->first.compare(0, key.size(), key) == 0;
         ++held) {
        if (key.empty() || held->first.size() == key.size() || isPathSeparator(held->first[key.size()]))
            return true;
    }
    return false;
}

void PendingDeletions::add(std::wstring_view folderRelative, HANDLE folder, Deletion deletion) {
    Batch& batch = folders_[fold_case(folderRelative)];
    if (!batch.folder) {
        uint32_t error = 0;
        batch.folder = reopen_folder(folder, error);
    }
    // Without a handle of its own the deletion is confirmed at once, through
    // the folder's.
    if (!batch.folder) {
        if (!gone_from(folder, deletion.name, deletion.object))
            stillThere_.push_back(std::move(deletion));
        if (batch.deletions.empty())
            folders_.erase(fold_case(folderRelative));
        return;
    }
    batch.deletions.push_back(std::move(deletion));
    ++waiting_;
}

std::vector<PendingDeletions::Deletion> PendingDeletions::confirm() {
    std::vector<Deletion> stillThere = std::exchange(stillThere_, {});
    for (auto& [key, batch] : folders_)
        confirm_batch(batch.folder.get(), batch.deletions, stillThere);
    folders_.clear();
    waiting_ = 0;
    return stillThere;
}

}  // namespace sync
