#pragma once
// The content pass of a console mode: the pairs of a folder comparison that
// agree in metadata are hashed on a queue of the mode's own, through the hash
// cache when there is one, and the mode waits until all are settled.
#include <cstdint>
#include <optional>
#include <string>

class HashCache;
class ItemSelection;

struct CacheCounts {
    uint64_t hits = 0;
    uint64_t misses = 0;
};

// `cache` may be null. `bgdThreads` is the BgdThreads setting (0: chosen by
// the machine). The cache's counts when one was used; the queue is gone by
// the time this returns, the cache is left to its owner to flush and close.
std::optional<CacheCounts> runConsoleContentPass(ItemSelection& selection, HashCache* cache, int32_t bgdThreads);

// The same pass through the cache file beside the settings file when the
// settings enable it; `reverify` makes the cache hash every file again. The
// cache is flushed and closed before this returns. A cache that does not open
// is dropped, and `notOpened` gets the log's line that says so and why.
std::optional<CacheCounts> runConsoleContentPassBeside(ItemSelection& selection, const std::string& settingsPath,
                                                       bool cacheEnabled, bool reverify, int32_t bgdThreads,
                                                       std::string& notOpened);
