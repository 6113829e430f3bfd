/*
 * Walks the pending rows, gathers a query for each file that has no hash yet, has the cache answer
 * them in a single call and publishes what it found into the entries. Queries and entries sit in
 * two vectors, tied together by the query's tag.
 */
#include "bgd/cached_hash_prefill.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "bgd/content_task_factory.h"
#include "bgd/hash_cache.h"
#include "bgd/selection_pass_rows.h"
#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "file/long_path.h"
#include "item/base_item.h"
#include "util/str.h"

namespace {

// The cache keys of one side's files: the UTF-8 folder part is made once per
// folder, as the files of a folder share it.
class SideKeys {
public:
    explicit SideKeys(std::wstring folder) : folder_(std::move(folder)) {}

    // The key entryFilePath gives for the entry's file.
    std::string keyOf(const FF& entry) {
        const FF* parent = entry.parent && !entry.parent->relPath.empty() ? entry.parent.get() : nullptr;
        // Null stands for the side's top folder, so files directly in it share one key too.
        auto [it, added] = folderKeys_.try_emplace(parent);
        if (added)
            it->second = str::to_utf8(joinPath(parent != nullptr ? joinPath(folder_, parent->relPath) : folder_, L""));
        return it->second + str::to_utf8(entry.name);
    }

private:
    std::wstring folder_;
    std::unordered_map<const FF*, std::string> folderKeys_;
};

}  // namespace

void prefillCachedHashes(ItemSelection& selection, HashCache& cache) {
    // Under reverify every file has to be hashed again, so no stored hash may reach an entry
    // beforehand.
    if (!cache.isOpen() || cache.reverify())
        return;
    SelectionPassRows rows(selection);
    if (!rows.eligible())
        return;
    const BaseItem* listed[2] = {selection.item(0).baseItem(), selection.item(1).baseItem()};
    SideKeys keys[2] = {SideKeys(sideFolderOf(selection.item(0)).key), SideKeys(sideFolderOf(selection.item(1)).key)};

    std::vector<FFPtr> waiting;
    std::vector<StoredHashQuery> queries;
    // At most both sides of every row.
    waiting.reserve(2 * rows.table().rows.size());
    queries.reserve(2 * rows.table().rows.size());
    for (const DiffRow& row : rows.table().rows) {
        // A negative index means the row has no file on that side, so there is no pair to compare.
        if (row.left < 0 || row.right < 0 || (row.loadFlags() & RowFlags::ContentPending) == 0)
            continue;
        const int32_t lines[2] = {row.left, row.right};
        for (size_t side = 0; side < 2; ++side) {
            FFPtr entry = listed[side]->entryAt(lines[side]);
            // A hash is looked up by size and write time, so an entry with no time could not be
            // matched reliably.
            if (!entry || entry->isFolder() || entry->writeTime == 0 || entry->contentHash.load().valid)
                continue;
            StoredHashQuery& query = queries.emplace_back();
            query.key = keys[side].keyOf(*entry);
            query.size = entry->size;
            query.mtime = entry->writeTime;
            // Taken before the push_back, so it is the index this entry is about to get; results
            // find their entry by it, whatever order the queries end up in.
            query.tag = waiting.size();
            waiting.push_back(std::move(entry));
        }
    }
    cache.findStored(queries);
    for (const StoredHashQuery& query : queries) {
        if (query.found.valid)
            waiting[query.tag]->contentHash.publish(query.found.value);
    }
}
