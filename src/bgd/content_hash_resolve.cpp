/*
 * Gets an entry its content hash from the cheapest source that has it: the entry, then the cache,
 * then the file. Reading tries the small-file path first and falls back to streaming. A hash that
 * was read is published into the entry and queued as a cache row, so later lookups can skip the
 * file.
 */
#include "bgd/content_hash_resolve.h"

#include <exception>
#include <optional>

#include "bgd/hash_cache.h"
#include "file/base_file.h"
#include "file/folder_entry.h"
#include "file/long_path.h"
#include "file/small_file_hash.h"
#include "util/logging.h"
#include "util/str.h"

namespace {

struct HashedContent {
    uint64_t value = 0;
    FileStamp stamp;
};

// A null flag means that the caller cannot cancel.
bool cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_acquire);
}

// Block by block through BaseFile; the reason of a failure goes to `whyNot`.
std::optional<HashedContent> hashStreaming(const std::wstring& path, const std::atomic<bool>* cancel,
                                           std::atomic<uint64_t>* counter, std::string& whyNot) {
    std::wstring extended;
    try {
        // An exception from the path conversion becomes an ordinary failure with a reason, so the
        // caller logs and counts it like an unreadable file.
        extended = toExtendedLengthPath(path);
    } catch (const std::exception& error) {
        whyNot = error.what();
        return std::nullopt;
    }
    BaseFile file;
    if (!file.computeContentHash(extended, cancel, counter)) {
        whyNot = file.errorText();
        return std::nullopt;
    }
    return HashedContent{file.contentHash(), file.contentStamp()};
}

}  // namespace

bool resolveContentHash(HashCache* cache, FF& entry, const ContentPath& path, const std::atomic<bool>* cancel,
                        std::atomic<uint64_t>* byteCounter, bool& served, ContentReadCounters* reads) {
    // Set up front for the two early returns below; it turns false once the file has to be read,
    // even if that read then fails.
    served = true;
    if (entry.contentHash.load().valid)
        return true;
    if (cache != nullptr) {
        const ContentHash stored = cache->lookup(path.key, entry.size, entry.writeTime);
        if (stored.valid) {
            entry.contentHash.publish(stored.value);
            return true;
        }
    }
    served = false;

    // Only this call moves the counter now, so what it adds was read here.
    std::atomic<uint64_t> ownCounter{0};
    std::atomic<uint64_t>* counter = byteCounter != nullptr ? byteCounter : &ownCounter;
    // The caller's counter need not start at 0, so the difference is taken: 1000 before and 5096
    // after adds 4096 to the bytes read.
    const uint64_t before = counter->load(std::memory_order_relaxed);
    const auto countReads = [&](bool hashed) {
        if (reads == nullptr)
            return;
        reads->bytes.fetch_add(counter->load(std::memory_order_relaxed) - before, std::memory_order_relaxed);
        if (hashed)
            reads->files.fetch_add(1, std::memory_order_relaxed);
    };

    std::optional<HashedContent> hashed;
    // This path is not given the cancel flag; the size limit is what keeps the wait after a cancel
    // short.
    if (entry.size <= kSmallFileHashLimit) {
        FileStamp stamp;
        const ContentHash small = hashSmallFile(path.read, counter, &stamp);
        if (small.valid)
            hashed = HashedContent{small.value, stamp};
    }
    // Also when the small file could not be read whole: it may have grown, or
    // been written while read, and the streaming read says why it fails.
    if (!hashed) {
        std::string whyNot;
        hashed = hashStreaming(path.read, cancel, counter, whyNot);
        if (!hashed) {
            // Bytes read before a failure or a cancel still count as read, but the file does not
            // count as hashed.
            countReads(false);
            // A cancelled read is no failure of the file, so it is neither logged nor counted as
            // one; the caller just gets false.
            if (!cancelled(cancel)) {
                logging::warn("content hash failed: {} ({})", str::to_utf8(path.key), whyNot);
                if (reads != nullptr)
                    reads->failures.fetch_add(1, std::memory_order_relaxed);
            }
            return false;
        }
    }
    countReads(true);
    entry.contentHash.publish(hashed->value);

    // Without a write time the row could not show later whether the file has changed, so the hash
    // stays in the entry only.
    if (cache != nullptr && cache->isOpen() && hashed->stamp.writeTime != 0) {
        HashCacheRow row{str::to_utf8(path.key), static_cast<int64_t>(hashed->stamp.size),
                         static_cast<int64_t>(hashed->stamp.writeTime), hashed->value, utc_day_now()};
        // Rows are written in batches: the thread whose row brings the pending count to the
        // threshold flushes on the spot, and smaller remainders wait for a later flush.
        if (cache->addPending(std::move(row)) >= HashCache::kFlushAtPendingRows)
            cache->flush();
    }
    return true;
}
