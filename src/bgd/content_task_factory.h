#pragma once
// The content-hash tasks of the rows of a compared folder pair: each side's
// entry of the row, the file's paths below the side's folder, and, for
// a large pair, the choice between one task and two side tasks.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bgd/content_hash_task.h"
#include "bgd/content_pass.h"
#include "bgd/content_path.h"
#include "bgd/volume_info.h"

class Item;
class ItemSelection;

// Pairs whose smaller file has at least this many bytes may be read by two
// workers at once.
constexpr uint64_t kSplitPairBytes = 0x4000000;

// The volume facts the split rule and the network check ask of a path.
using VolumeLookup = std::function<VolumeInfo(const std::wstring& path)>;

// Two side tasks read a large pair in parallel, except when a volume has a
// seek penalty and both files lie on one device: then one task reads them
// one after the other. One device: both device numbers known and equal, or,
// when either is unknown, the same volume root name.
bool splitsPair(uint64_t leftSize, uint64_t rightSize, const VolumeInfo& left, const VolumeInfo& right,
                const std::wstring& leftRoot, const std::wstring& rightRoot, uint64_t splitAtBytes = kSplitPairBytes);

// The folder whose files a side's entries name: its path without the mask,
// as the listing opened it, and spelt as the hash cache keys it
// (hash_cache_folder_spelling). Whatever reads a listed file, or looks it up
// in the cache, forms its paths from this.
ContentPath sideFolderOf(const Item& side);

// `folder` (a side's folder) joined with the entry's folder below it and its
// name, in both spellings.
ContentPath entryFilePath(const ContentPath& folder, const FF& entry);

class SelectionTaskFactory final : public ContentTaskFactory {
public:
    // Volumes default to the system's answers.
    SelectionTaskFactory(ItemSelection& selection, ContentHashContext context, VolumeLookup volumes = {},
                         uint64_t splitAtBytes = kSplitPairBytes);

    std::optional<RowTasks> tasksFor(int32_t index, const RowKey& row, bool remoteKnown) override;

private:
    std::optional<HashSide> sideOf(int32_t side, int32_t line) const;

    ItemSelection& selection_;
    ContentHashContext context_;
    VolumeLookup volumes_;
    uint64_t splitAtBytes_;
    ContentPath folders_[2];
    // An archive side is never read here: its members carry the hashes the
    // listing took.
    bool archives_[2];
};
