/*
 * Fills in the missing content hashes of file pairs whose equal sizes leave open whether their
 * contents match.
 */
#include "sync/content_confirm.h"

#include "file/base_file.h"
#include "sync/sync_plan.h"

namespace sync {

namespace {

void hash_into(FF& entry, const std::filesystem::path& root) {
    // When the list holds both halves of a pair, the second visit does not read again what the
    // first one hashed.
    if (entry.contentHash.valid)
        return;
    BaseFile file;
    if (file.computeContentHash(root / entry_path(entry)))
        entry.contentHash = ContentHash{file.contentHash(), 1};
}

}  // namespace

void confirm_contents(const std::vector<FFPtr>& entries, const std::filesystem::path& leftRoot,
                      const std::filesystem::path& rightRoot) {
    for (const FFPtr& entry : entries) {
        FF* partner = entry ? entry->partner.get() : nullptr;
        if (partner == nullptr || entry->isFolder() || partner->isFolder() || entry->size != partner->size ||
            entry->size == 0)
            continue;
        // The list may hold either half, so the side decides which root each path is joined to.
        FF& left = entry->side == 0 ? *entry : *partner;
        FF& right = entry->side == 0 ? *partner : *entry;
        hash_into(left, leftRoot);
        hash_into(right, rightRoot);
    }
}

}  // namespace sync
