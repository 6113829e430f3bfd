#include "compare/moved_files.h"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>

#include "util/status_io.h"

namespace {

constexpr int kPermilleScale = 1000;
constexpr int kProgressStart = 560;
constexpr int kProgressWidth = 60;

struct NamedFile {
    std::wstring key;
    const FFPtr* entry;
};

// The unpaired files of a list under their name keys, grouped by key, each
// group in list order.
std::vector<NamedFile> unpairedFilesByName(const std::vector<FFPtr>& list, const FolderKeys& keys) {
    std::vector<NamedFile> files;
    for (const FFPtr& entry : list) {
        if (!entry->partner && !entry->isFolder())
            files.push_back({keys.nameKey(*entry), &entry});
    }
    std::stable_sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) { return a.key < b.key; });
    return files;
}

using Group = std::span<const NamedFile>;

std::vector<Group> groupsOf(const std::vector<NamedFile>& files) {
    std::vector<Group> groups;
    for (size_t start = 0; start < files.size();) {
        size_t end = start + 1;
        while (end < files.size() && files[end].key == files[start].key)
            ++end;
        groups.emplace_back(files.data() + start, end - start);
        start = end;
    }
    return groups;
}

// How many files moved from one folder (left) to another (right).
class MoveVotes {
public:
    void add(uint32_t from, uint32_t to) {
        if (counts_[uint64_t{from} << 32 | to]++ == 0) {
            sources_[to].push_back(from);
            targets_[from].push_back(to);
        }
    }
    bool empty() const { return counts_.empty(); }
    // The left folders that files of right folder `to` came from.
    const std::vector<uint32_t>& sourcesOf(uint32_t to) const { return lookup(sources_, to); }
    // The right folders that files of left folder `from` went to.
    const std::vector<uint32_t>& targetsOf(uint32_t from) const { return lookup(targets_, from); }

private:
    using Folders = std::unordered_map<uint32_t, std::vector<uint32_t>>;
    static const std::vector<uint32_t>& lookup(const Folders& folders, uint32_t key) {
        static const std::vector<uint32_t> none;
        const auto it = folders.find(key);
        return it != folders.end() ? it->second : none;
    }

    std::unordered_map<uint64_t, uint32_t> counts_;
    Folders sources_;
    Folders targets_;
};

// Unpaired left files of one name that share a folder, a size, or both.
struct Bucket {
    uint32_t unpaired = 0;
    std::vector<const FFPtr*> members;

    // The one member still unpaired, when `unpaired` is 1; paired members are
    // dropped on the way, so each is stepped over once.
    const FFPtr* single() {
        std::erase_if(members, [](const FFPtr* entry) { return (*entry)->partner != nullptr; });
        return members.front();
    }
};

struct FolderAndSize {
    uint32_t folder;
    uint64_t size;
    bool operator==(const FolderAndSize&) const = default;
};

struct FolderAndSizeHash {
    size_t operator()(const FolderAndSize& key) const {
        return std::hash<uint64_t>()(key.size * 0x9E3779B97F4A7C15ULL ^ key.folder);
    }
};

// The left files of one name, indexed so that the best candidate of a right
// file is found without scoring every left file. A candidate scores 2 when
// files already moved from its folder to the right file's folder, plus 1 when
// the sizes are equal; the right file is linked only to a candidate that alone
// reaches the highest score above 0.
class NameGroupIndex {
public:
    NameGroupIndex(Group left, FolderKeys& keys) : keys_(keys) {
        for (const NamedFile& file : left) {
            const FF& entry = **file.entry;
            add(byFolder_[keys.folderOf(entry)], file.entry);
            add(bySize_[entry.size], file.entry);
            add(byFolderAndSize_[{keys.folderOf(entry), entry.size}], file.entry);
        }
    }

    const FFPtr* best(const FF& right, const std::vector<uint32_t>& votedFolders) {
        if (const FFPtr* found = onlyOne(votedFolders, [&](uint32_t folder) {
                return find(byFolderAndSize_, FolderAndSize{folder, right.size});
            }))
            return found == &kAmbiguous ? nullptr : found;
        if (const FFPtr* found = onlyOne(votedFolders, [&](uint32_t folder) { return find(byFolder_, folder); }))
            return found == &kAmbiguous ? nullptr : found;
        Bucket* sameSize = find(bySize_, right.size);
        return sameSize != nullptr && sameSize->unpaired == 1 ? sameSize->single() : nullptr;
    }

    void taken(const FF& left) {
        const uint32_t folder = keys_.folderOf(left);
        --byFolder_[folder].unpaired;
        --bySize_[left.size].unpaired;
        --byFolderAndSize_[{folder, left.size}].unpaired;
    }

private:
    static inline const FFPtr kAmbiguous;

    static void add(Bucket& bucket, const FFPtr* entry) {
        ++bucket.unpaired;
        bucket.members.push_back(entry);
    }

    template <typename Map, typename Key>
    static Bucket* find(Map& map, const Key& key) {
        const auto it = map.find(key);
        return it != map.end() ? &it->second : nullptr;
    }

    // Over the buckets of the voted folders: null when none holds an unpaired
    // file, the file when exactly one does, else kAmbiguous.
    template <typename BucketOf>
    static const FFPtr* onlyOne(const std::vector<uint32_t>& folders, BucketOf bucketOf) {
        uint32_t count = 0;
        Bucket* holder = nullptr;
        for (const uint32_t folder : folders) {
            Bucket* bucket = bucketOf(folder);
            if (bucket != nullptr && bucket->unpaired > 0) {
                count += bucket->unpaired;
                holder = bucket;
            }
        }
        if (count == 0)
            return nullptr;
        return count == 1 ? holder->single() : &kAmbiguous;
    }

    FolderKeys& keys_;
    std::unordered_map<uint32_t, Bucket> byFolder_;
    std::unordered_map<uint64_t, Bucket> bySize_;
    std::unordered_map<FolderAndSize, Bucket, FolderAndSizeHash> byFolderAndSize_;
};

bool scoredGroup(size_t leftCount, size_t rightCount) {
    if (leftCount == 0 || rightCount > kMaxMovedGroup)
        return false;
    return (leftCount == 1 && rightCount >= 2) || (leftCount >= 2 && leftCount <= kMaxMovedGroup);
}

// An unpaired left folder all of whose moved files went to one right folder,
// which got moved files from no other folder: the folder was renamed.
bool linkRenamedFolders(const std::vector<FFPtr>& entries, const std::vector<FFPtr>& unpairedRight,
                        const MoveVotes& votes, FolderKeys& keys) {
    // A folder of the last listed level has no path (it was not entered);
    // its empty key would be taken for the top folder's.
    std::unordered_map<uint32_t, const FFPtr*> leftFolders;
    for (const FFPtr& entry : entries) {
        if (!entry->partner && entry->isFolder() && !entry->relPath.empty())
            leftFolders[keys.numberOf(entry->relPath)] = &entry;
    }
    bool linked = false;
    for (const FFPtr& right : unpairedRight) {
        if (right->partner || !right->isFolder() || right->relPath.empty())
            continue;
        uint32_t rightFolder = 0;
        if (!keys.find(right->relPath, rightFolder))
            continue;
        const std::vector<uint32_t>& sources = votes.sourcesOf(rightFolder);
        if (sources.size() != 1 || votes.targetsOf(sources.front()).size() != 1)
            continue;
        const auto left = leftFolders.find(sources.front());
        if (left == leftFolders.end() || (*left->second)->partner)
            continue;
        linkRenamed(*left->second, right);
        linked = true;
    }
    return linked;
}

}  // namespace

bool detectMovedFiles(const std::vector<FFPtr>& entries, std::vector<FFPtr>& unpairedRight, RenamePass& pass) {
    FolderKeys& keys = pass.keys;
    const std::vector<NamedFile> leftFiles = unpairedFilesByName(entries, keys);
    if (leftFiles.empty())
        return true;
    const std::vector<NamedFile> rightFiles = unpairedFilesByName(unpairedRight, keys);

    // Each right name with the left files of that name (none when absent).
    struct NamePair {
        Group left;
        Group right;
    };
    std::vector<NamePair> names;
    {
        const std::vector<Group> leftGroups = groupsOf(leftFiles);
        auto left = leftGroups.begin();
        for (const Group& right : groupsOf(rightFiles)) {
            while (left != leftGroups.end() && left->front().key < right.front().key)
                ++left;
            const bool same = left != leftGroups.end() && left->front().key == right.front().key;
            names.push_back({same ? *left : Group(), right});
        }
    }

    const int64_t total = 2 * static_cast<int64_t>(names.size());
    int64_t handled = 0;
    auto stopRequested = [&] {
        ++handled;
        return pass.status != nullptr && total > 0 &&
               pass.status->progress(kPermilleScale, kProgressStart + static_cast<int>(std::min(handled, total) *
                                                                                       kProgressWidth / total));
    };

    MoveVotes votes;
    bool linked = false;
    auto link = [&](const FFPtr& left, const FFPtr& right) {
        linkRenamed(left, right);
        votes.add(keys.folderOf(*left), keys.folderOf(*right));
        linked = true;
    };

    // A name that only one file on each side still has: moved, whatever its
    // size and date.
    for (const NamePair& name : names) {
        if (stopRequested())
            return false;
        if (name.left.size() == 1 && name.right.size() == 1)
            link(*name.left.front().entry, *name.right.front().entry);
    }

    for (const NamePair& name : names) {
        if (stopRequested())
            return false;
        if (pass.budget.exhausted() || !scoredGroup(name.left.size(), name.right.size()))
            continue;
        NameGroupIndex index(name.left, keys);
        for (const NamedFile& file : name.right) {
            const FFPtr& right = *file.entry;
            if (right->partner)
                continue;
            const std::vector<uint32_t>& voted = votes.sourcesOf(keys.folderOf(*right));
            if (!pass.budget.spend(1 + voted.size()))
                break;
            if (const FFPtr* best = index.best(*right, voted)) {
                link(*best, right);
                index.taken(**best);
            }
        }
    }

    if (!votes.empty() && linkRenamedFolders(entries, unpairedRight, votes, keys))
        linked = true;
    if (linked)
        std::erase_if(unpairedRight, [](const FFPtr& entry) { return entry->partner != nullptr; });
    return true;
}
