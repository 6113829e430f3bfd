#include "report/content_confirmation.h"

#include "bgd/bgd_queue.h"
#include "bgd/hash_cache.h"
#include "bgd/hash_cache_pass.h"
#include "bgd/selection_pass_rows.h"

namespace {

// Until the hashing tasks exist, a pass settles what the metadata and the
// known hashes decide and leaves the rest unverified.
class NoHashingTasks final : public ContentTaskFactory {
public:
    std::optional<RowTasks> tasksFor(int32_t, const RowKey&, bool) override { return std::nullopt; }
};

}  // namespace

namespace report {

std::optional<CacheCounts> confirm_contents(ItemSelection& selection, HashCache* cache, int32_t bgdThreads) {
    std::optional<HashCachePass> cachePass;
    if (cache != nullptr)
        cachePass.emplace(*cache);
    {
        BgdQueue queue;
        // No eviction: a console run leaves the cache's size to the window.
        queue.attachHashCache(cachePass ? &*cachePass : nullptr, 0);
        SelectionPassRows rows(selection);
        NoHashingTasks factory;
        queue.enqueueContentPass(rows, factory, bgdThreads);
        queue.waitIdle();
    }
    if (cache == nullptr)
        return std::nullopt;
    return CacheCounts{cache->hits(), cache->misses()};
}

}  // namespace report
