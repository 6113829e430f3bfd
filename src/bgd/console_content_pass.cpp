/*
 * Runs a whole content pass synchronously: the cache answers what it can, a local queue hashes the
 * rest, and the caller blocks until that queue is idle. The second function adds opening the cache
 * and closing it around the same pass.
 */
#include "bgd/console_content_pass.h"

#include <memory>
#include <optional>

#include "bgd/bgd_queue.h"
#include "bgd/cached_hash_prefill.h"
#include "bgd/hash_cache.h"
#include "bgd/hash_cache_file.h"
#include "bgd/hash_cache_pass.h"
#include "bgd/selection_content_pass.h"

std::optional<CacheCounts> runConsoleContentPass(ItemSelection& selection, HashCache* cache, int32_t bgdThreads) {
    std::optional<HashCachePass> cachePass;
    if (cache != nullptr) {
        // Begun before the prefill and declared outside the queue's block, so it covers the
        // lookups of both and outlives the workers that use it.
        cachePass.emplace(*cache);
        prefillCachedHashes(selection, *cache);
    }
    {
        BgdQueue queue;
        // No eviction: a console run leaves the cache's size to the window.
        queue.attachHashCache(cachePass ? &*cachePass : nullptr, 0);
        // Nobody waits for row messages: the mode reads the rows once the queue is idle.
        enqueueSelectionContentPass(queue, selection, ContentHashContext{nullptr, cache, nullptr}, bgdThreads);
        // Leaving the block destroys the queue, so no worker can still change the counts read
        // below.
        queue.waitIdle();
    }
    if (cache == nullptr)
        return std::nullopt;
    return CacheCounts{cache->hits(), cache->misses()};
}

std::optional<CacheCounts> runConsoleContentPassBeside(ItemSelection& selection, const std::string& settingsPath,
                                                       bool cacheEnabled, bool reverify, int32_t bgdThreads,
                                                       std::string& notOpened) {
    std::unique_ptr<HashCache> cache = open_hash_cache_beside(settingsPath, cacheEnabled, &notOpened);
    // Has to precede the pass, because the prefill asks reverify() first and would otherwise
    // publish stored hashes.
    if (cache && reverify)
        cache->setReverify(true);
    // The counts are copied into the result before the local cache is destroyed.
    return runConsoleContentPass(selection, cache.get(), bgdThreads);
}
