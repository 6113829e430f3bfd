#pragma once
// Keeps the hash cache true to what a synchronisation run does in its
// target. A copy keeps its source's size and time, so a row the cache held
// for the file it replaced would match the copy and lend it the old file's
// hash; a rename or a deletion leaves a row under a name that another file
// may take. Before the run every path the plan may change is forgotten (a
// run cut short leaves no row that outlived its file); after it, a file
// written with a known hash gets that hash, a renamed file takes its row
// along, and the rest stays forgotten.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bgd/hash_cache.h"
#include "sync/sync_action.h"
#include "sync/sync_write_listener.h"

namespace sync {

class HashCacheWrites final : public SyncWriteListener {
public:
    // `targetRoot` spelt as the executor is given it.
    HashCacheWrites(HashCache& cache, const std::wstring& targetRoot);
    // Commits what was not committed yet.
    ~HashCacheWrites() override;
    HashCacheWrites(const HashCacheWrites&) = delete;
    HashCacheWrites& operator=(const HashCacheWrites&) = delete;

    // Before the run: forgets the rows of every path a step may write,
    // replace or delete (a rename's present name keeps its row, to move it).
    void forgetPlanned(const std::vector<SyncAction>& plan);
    // After the run: writes what the run told, waiting up to the cache's
    // edit lock bound for another copy's write lock; false when the changes
    // still wait for it (kept beside the cache, so that no copy trusts those
    // paths' rows meanwhile).
    bool commit();

    void fileWritten(const std::wstring& path, uint64_t size, uint64_t writeTime,
                     std::optional<uint64_t> hash) override;
    void fileRenamed(const std::wstring& from, const std::wstring& to) override;
    void fileRemoved(const std::wstring& path) override;
    void fileRead(const std::wstring& path, uint64_t size, uint64_t writeTime, uint64_t hash) override;

    // The cache's key of a path below the target, spelt as the content pass
    // spells it.
    std::string keyOf(const std::wstring& path) const;

private:
    // The part of `path` below `root`; none when it does not lie below it.
    static std::optional<std::wstring> below(const std::wstring& path, const std::wstring& root);

    HashCache& cache_;
    std::wstring givenRoot_;
    std::wstring fullRoot_;  // given, made absolute
    std::wstring keyRoot_;   // as the cache spells it
    std::vector<HashCacheEdit> edits_;
};

}  // namespace sync
