#pragma once
// What BgdQueue does with the hash cache when a content pass has drained:
// log the pass's hits and misses, write the new rows, end a re-verify, and
// once per attached cache evict the oldest rows above the cap.
#include <cstdint>

class BgdPassCache {
public:
    virtual ~BgdPassCache() = default;
    // Lookups since the cache was made.
    virtual uint64_t hitCount() const = 0;
    virtual uint64_t missCount() const = 0;
    virtual void flush() = 0;
    virtual void endReverify() = 0;
    virtual void evict(uint64_t cap) = 0;
};
