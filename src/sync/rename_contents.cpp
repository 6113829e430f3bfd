/*
 * Gets the content hashes of paired files and counts the pairs whose contents match.
 * equal_contents reads no file: it goes by the hashes the entries hold at that moment, so a
 * nonempty pair without both hashes is not counted.
 */
#include "sync/rename_contents.h"

#include "bgd/content_hash_resolve.h"
#include "bgd/content_task_factory.h"

namespace sync {

namespace {

bool hash_known(HashCache* cache, FF& entry, const ContentPath& folder) {
    bool served = false;
    return resolveContentHash(cache, entry, entryFilePath(folder, entry), nullptr, nullptr, served);
}

}  // namespace

void hash_renamed_pairs(const std::vector<FFPtr>& pairs, const ContentPath& leftFolder, const ContentPath& rightFolder,
                        HashCache* cache, const RenameHashProgress& progress) {
    for (size_t done = 0; done < pairs.size(); ++done) {
        // Asked before the null check, so skipped pairs count as done too: three pairs give (0,
        // 3), (1, 3), (2, 3) and, unless stopped, a closing (3, 3).
        if (progress && !progress(done, pairs.size()))
            return;
        const FFPtr& listed = pairs[done];
        if (!listed || !listed->partner)
            continue;
        FF& left = listed->side == 0 ? *listed : *listed->partner;
        FF& right = listed->side == 0 ? *listed->partner : *listed;
        // The second file is read only when the first could be.
        if (left.size == right.size && hash_known(cache, left, leftFolder))
            hash_known(cache, right, rightFolder);
    }
    if (progress)
        progress(pairs.size(), pairs.size());
}

size_t equal_contents(const std::vector<FFPtr>& pairs) {
    size_t equal = 0;
    for (const FFPtr& listed : pairs) {
        if (!listed || !listed->partner || listed->size != listed->partner->size)
            continue;
        const ContentHash a = listed->contentHash.load();
        const ContentHash b = listed->partner->contentHash.load();
        // The sizes are equal by now, so two empty files match without any hash.
        if (listed->size == 0 || (a.valid && b.valid && a.value == b.value))
            ++equal;
    }
    return equal;
}

}  // namespace sync
