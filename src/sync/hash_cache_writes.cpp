/*
 * Queues the cache changes of a run as its files are written, renamed, removed or read, and hands
 * them to the hash cache as one batch. forgetPlanned comes before the run and sends its edits at
 * once; the file callbacks then fill the queue until commit or the destructor sends it. Both ways
 * build keys on the same root spelling, so that later edits meet the rows forgotten earlier.
 */
#include "sync/hash_cache_writes.h"

#include <exception>
#include <utility>

#include "bgd/hash_cache_key.h"
#include "file/long_path.h"
#include "sync/target_path_guard.h"
#include "util/logging.h"
#include "util/str.h"

namespace sync {

namespace {

bool separates_names(wchar_t c) {
    return c == L'\\' || c == L'/';
}

std::wstring absolute_spelling(const std::wstring& path) {
    try {
        return toPlainPath(toExtendedLengthPath(path));
    } catch (const std::exception&) {
        // The spelling as given then serves as the full root too.
        return path;
    }
}

}  // namespace

HashCacheWrites::HashCacheWrites(HashCache& cache, const std::wstring& targetRoot)
    : cache_(cache),
      givenRoot_(targetRoot),
      fullRoot_(absolute_spelling(targetRoot)),
      keyRoot_(hash_cache_folder_spelling(targetRoot)) {}

HashCacheWrites::~HashCacheWrites() {
    // After a commit the queue is empty, so nothing is sent twice.
    if (!edits_.empty())
        commit();
}

std::optional<std::wstring> HashCacheWrites::below(const std::wstring& path, const std::wstring& root) {
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0)
        return std::nullopt;
    size_t start = root.size();
    // The match must end at a whole name: root "C:\a" does not contain "C:\ab\x". A root such as
    // "C:\" already ends in a separator.
    if (!separates_names(root.back())) {
        if (!separates_names(path[start]))
            return std::nullopt;
        ++start;
    }
    while (start < path.size() && separates_names(path[start]))
        ++start;
    // Only separators followed, so the path is the root itself.
    if (start == path.size())
        return std::nullopt;
    return path.substr(start);
}

std::string HashCacheWrites::keyOf(const std::wstring& path) const {
    const std::wstring plain = toPlainPath(path);
    // The run may report paths in the root's given or absolute spelling; both lead to the same
    // key. Other paths are spelt on their own.
    std::optional<std::wstring> relative = below(plain, givenRoot_);
    if (!relative)
        relative = below(plain, fullRoot_);
    if (relative && relative_path_well_formed(*relative))
        return str::to_utf8(joinPath(keyRoot_, *relative));
    return str::to_utf8(hash_cache_file_spelling(plain));
}

void HashCacheWrites::forgetPlanned(const std::vector<SyncAction>& plan) {
    std::vector<HashCacheEdit> forgotten;
    for (const SyncAction& step : plan) {
        if (step.kind == SyncActionKind::Skip || !relative_path_well_formed(step.target))
            continue;
        forgotten.push_back(HashCacheEdit::forgotten(str::to_utf8(joinPath(keyRoot_, step.target))));
    }
    // Not waited for: what cannot be written now is kept beside the cache
    // before the run changes a file, and written with the run's own changes.
    if (!forgotten.empty())
        cache_.applyEdits(std::move(forgotten), EditLockWait::Brief);
}

bool HashCacheWrites::commit() {
    // The queue is emptied as it is handed over, so a later call starts with new edits only.
    cache_.applyEdits(std::exchange(edits_, {}), EditLockWait::UpToTheBound);
    if (cache_.waitingEditCount() == 0)
        return true;
    logging::warn(
        "hash cache: the changes of a synchronisation wait for the cache's write lock; they are kept beside the "
        "cache, and their files are hashed again until they are written");
    return false;
}

void HashCacheWrites::fileWritten(const std::wstring& path, uint64_t size, uint64_t writeTime,
                                  std::optional<uint64_t> hash) {
    // A stored row needs both a hash and a write time; without them the path is forgotten, so that
    // no older hash stays under it.
    if (hash && writeTime != 0)
        edits_.push_back(
            HashCacheEdit::stored(keyOf(path), static_cast<int64_t>(size), static_cast<int64_t>(writeTime), *hash));
    else
        edits_.push_back(HashCacheEdit::forgotten(keyOf(path)));
}

void HashCacheWrites::fileRenamed(const std::wstring& from, const std::wstring& to) {
    edits_.push_back(HashCacheEdit::moved(keyOf(from), keyOf(to)));
}

void HashCacheWrites::fileRemoved(const std::wstring& path) {
    edits_.push_back(HashCacheEdit::forgotten(keyOf(path)));
}

void HashCacheWrites::fileRead(const std::wstring& path, uint64_t size, uint64_t writeTime, uint64_t hash) {
    edits_.push_back(
        HashCacheEdit::stored(keyOf(path), static_cast<int64_t>(size), static_cast<int64_t>(writeTime), hash));
}

}  // namespace sync
