#pragma once
// The hash cache as the queue sees it at the end of a content pass.
#include <cstdint>

#include "bgd/bgd_pass_cache.h"
#include "bgd/hash_cache.h"

class HashCachePass final : public BgdPassCache {
public:
    explicit HashCachePass(HashCache& cache) : cache_(cache) {}
    uint64_t hitCount() const override { return cache_.hits(); }
    uint64_t missCount() const override { return cache_.misses(); }
    // A batch the database refused is logged by the cache; the pass goes on.
    void flush() override { cache_.flush(); }
    // Re-verify lasts one pass: the next one trusts the rows it just wrote.
    void endReverify() override { cache_.setReverify(false); }
    void evict(uint64_t cap) override { cache_.evict(cap); }
    HashCache& cache() const { return cache_; }

private:
    HashCache& cache_;
};
