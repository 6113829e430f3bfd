/*
 * Counts the rows of a folder comparison whose contents are still to be compared, and sums the
 * sizes of their files.
 */
#include "bench/content_pairs.h"

#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "item/base_item.h"
#include "item/item.h"

namespace bench {

ContentPairs count_content_pairs(ItemSelection& selection) {
    ContentPairs pairs;
    Item& left = selection.item(0);
    Item& right = selection.item(1);
    if (!left.isFolder() || !right.isFolder() || left.isArchive() || right.isArchive())
        return pairs;
    for (const DiffRow& row : selection.table().rows) {
        // A negative index means that side has no entry, so there is no pair to hash.
        if (row.left < 0 || row.right < 0 || row.loadFlags() < RowFlags::ContentPending)
            continue;
        const FFPtr leftEntry = left.baseItem()->entryAt(row.left);
        const FFPtr rightEntry = right.baseItem()->entryAt(row.right);
        if (!leftEntry || !rightEntry)
            continue;
        ++pairs.count;
        // Entries of 300 and 200 bytes add 500 bytes but one pair.
        pairs.bytes += leftEntry->size + rightEntry->size;
    }
    return pairs;
}

}  // namespace bench
