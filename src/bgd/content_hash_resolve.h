#pragma once
// Makes sure a folder entry knows its content hash: from the entry itself,
// from the hash cache, or by reading the file.
#include <atomic>
#include <cstdint>
#include <string>

#include "bgd/content_path.h"

struct FF;
class HashCache;

// What the hashing really read from files, apart from the progress counters
// (which a cache hit also completes).
struct ContentReadCounters {
    std::atomic<uint64_t> bytes{0};
    // Files hashed by reading them.
    std::atomic<uint64_t> files{0};
    // Files that could not be hashed (unreadable, or written while read).
    std::atomic<uint64_t> failures{0};
};

// True when the entry has its hash afterwards; `served` tells whether no file
// was read for it. The file is read through `path.read`, the cache keys
// `path.key`. A hash counts only for a file that
// nobody wrote while it was read, and its cache row carries the size and time
// read on the open file around that read, never ones read apart from it.
// A failure logs "content hash failed: {} ({})" unless the cancel flag is set.
bool resolveContentHash(HashCache* cache, FF& entry, const ContentPath& path, const std::atomic<bool>* cancel,
                        std::atomic<uint64_t>* byteCounter, bool& served, ContentReadCounters* reads = nullptr);
