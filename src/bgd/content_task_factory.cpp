#include "bgd/content_task_factory.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "bgd/hash_cache_key.h"
#include "compare/item_selection.h"
#include "file/long_path.h"
#include "item/base_item.h"

ContentPath sideFolderOf(const Item& side) {
    const std::filesystem::path& path = side.itemPath().path();
    const std::wstring folder = (hasWildcard(path) ? path.parent_path() : path).wstring();
    ContentPath spelt;
    // The listing opened the folder so; a path formed again from the key
    // could name another folder.
    try {
        spelt.read = toExtendedLengthPath(folder);
    } catch (const std::exception&) {
        spelt.read = folder;
    }
    // The cache keys each file by this folder: every spelling of one folder
    // reaches the same rows, also those a synchronisation or a save updated.
    spelt.key = hash_cache_folder_spelling(folder);
    return spelt;
}

bool splitsPair(uint64_t leftSize, uint64_t rightSize, const VolumeInfo& left, const VolumeInfo& right,
                const std::wstring& leftRoot, const std::wstring& rightRoot, uint64_t splitAtBytes) {
    if (std::min(leftSize, rightSize) < splitAtBytes)
        return false;
    const bool devicesKnown = left.deviceNumber != -1 && right.deviceNumber != -1;
    const bool oneDevice = devicesKnown ? left.deviceNumber == right.deviceNumber : leftRoot == rightRoot;
    // Two readers on one spinning disk only make its head seek back and forth.
    return !(oneDevice && (!left.ssd || !right.ssd));
}

namespace {

std::wstring below(const std::wstring& folder, const FF& entry) {
    std::wstring path = folder;
    if (entry.parent && !entry.parent->relPath.empty())
        path = joinPath(path, entry.parent->relPath);
    return joinPath(path, entry.name);
}

}  // namespace

ContentPath entryFilePath(const ContentPath& folder, const FF& entry) {
    return ContentPath{below(folder.read, entry), below(folder.key, entry)};
}

SelectionTaskFactory::SelectionTaskFactory(ItemSelection& selection, ContentHashContext context, VolumeLookup volumes,
                                           uint64_t splitAtBytes)
    : selection_(selection),
      context_(context),
      volumes_(volumes ? std::move(volumes)
                       : VolumeLookup([](const std::wstring& path) { return queryVolumeInfo(path); })),
      splitAtBytes_(splitAtBytes),
      folders_{sideFolderOf(selection.item(0)), sideFolderOf(selection.item(1))},
      archives_{selection.item(0).isArchive(), selection.item(1).isArchive()} {}

std::optional<HashSide> SelectionTaskFactory::sideOf(int32_t side, int32_t line) const {
    const BaseItem* listed = selection_.item(side).baseItem();
    if (listed == nullptr)
        return std::nullopt;
    FFPtr entry = listed->entryAt(line);
    if (!entry || entry->isFolder())
        return std::nullopt;
    HashSide found;
    found.path = entryFilePath(folders_[side], *entry);
    found.size = entry->size;
    found.entry = std::move(entry);
    return found;
}

std::optional<RowTasks> SelectionTaskFactory::tasksFor(int32_t index, const RowKey& row, bool remoteKnown) {
    const DiffRow* shown = selection_.row(index);
    if (shown == nullptr)
        return std::nullopt;
    std::optional<HashSide> left = sideOf(0, shown->left);
    std::optional<HashSide> right = sideOf(1, shown->right);
    if (!left || !right)
        return std::nullopt;

    RowTasks made;
    // A member whose hash the listing could not take has no file to read.
    if ((archives_[0] && !left->entry->contentHash.load().valid) ||
        (archives_[1] && !right->entry->contentHash.load().valid)) {
        made.undecidable = true;
        return made;
    }
    const std::wstring paths[2] = {left->path.key, right->path.key};
    std::optional<VolumeInfo> volumes[2];
    const auto volumeOf = [&](size_t side) -> const VolumeInfo& {
        if (!volumes[side])
            volumes[side] = volumes_(paths[side]);
        return *volumes[side];
    };
    if (!remoteKnown)
        made.remote = volumeOf(0).remote || volumeOf(1).remote;

    auto task = std::make_unique<ContentHashTask>(row, std::move(*left), std::move(*right), context_);
    const uint64_t leftSize = task->size(0);
    const uint64_t rightSize = task->size(1);
    // Volumes are asked only for the pairs large enough to split; a member's
    // hash is known, so only its partner is read.
    if (std::min(leftSize, rightSize) >= splitAtBytes_ && !archives_[0] && !archives_[1] &&
        splitsPair(leftSize, rightSize, volumeOf(0), volumeOf(1), volumeRootOf(paths[0]), volumeRootOf(paths[1]),
                   splitAtBytes_)) {
        auto [leftTask, rightTask] = task->splitIntoSideTasks();
        made.tasks.push_back(std::move(leftTask));
        made.tasks.push_back(std::move(rightTask));
        return made;
    }
    made.tasks.push_back(std::move(task));
    return made;
}
