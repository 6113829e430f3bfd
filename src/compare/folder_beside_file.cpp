/*
 * Fills a table by walking two sides in step, pairing their rows by position alone and not by
 * content. Each side advances through nextShownRow, which may skip folder entries, until both have
 * run out. The folder side is sorted first, since row numbers refer to its display order.
 */
#include "compare/folder_beside_file.h"

#include <algorithm>

#include "compare/diff_table.h"
#include "item/diff_item.h"
#include "item/directory_object.h"
#include "util/status_io.h"

namespace {

constexpr int32_t kMinimumWidth = 40;

// The first row from `from` that the side shows; -1 when none is left.
// Folder rows are passed over when subfolders are not shown.
int32_t nextShownRow(const BaseItem& side, int32_t from, int32_t count, bool hideFolders) {
    if (from < 0)
        return -1;
    for (int32_t row = from; row < count; ++row) {
        if (hideFolders && side.isFolder()) {
            const FFPtr entry = side.entryAt(row);
            if (entry && entry->isFolder())
                continue;
        }
        return row;
    }
    return -1;
}

// A side that is not made of lines reports 0, which leaves the width to the other values in the
// maximum.
int32_t widestLine(const BaseItem& side) {
    const auto* lines = dynamic_cast<const DiffItem*>(&side);
    return lines != nullptr ? lines->widestLine() : 0;
}

}  // namespace

bool listFolderBesideFile(BaseItem& left, BaseItem& right, DiffTable& table, const CompareSettings& settings,
                          StatusIO& status) {
    status.setStep("comparing");
    for (BaseItem* side : {&left, &right})
        if (auto* folder = dynamic_cast<DirectoryObject*>(side))
            folder->sortAlone(settings);

    const int32_t leftCount = left.rowCount();
    const int32_t rightCount = right.rowCount();
    const bool hideFolders = (settings.dirFlags & dir_flags::NoSubfolderRows) != 0;
    table.setRunFlags(RowFlags::Different);
    int32_t l = 0;
    int32_t r = 0;
    for (;;) {
        // A side that has run out stays at -1, because nextShownRow returns -1 for a negative
        // start. With three rows on the left and one on the right, the rows are (0, 0), (1, -1)
        // and (2, -1).
        l = nextShownRow(left, l, leftCount, hideFolders);
        r = nextShownRow(right, r, rightCount, hideFolders);
        if (l < 0 && r < 0)
            break;
        table.appendRow(l, r);
        if (status.progress(leftCount + rightCount, std::max(l, 0) + std::max(r, 0)))
            return false;
        if (l >= 0)
            ++l;
        if (r >= 0)
            ++r;
    }
    table.width = std::max({table.width, kMinimumWidth, widestLine(left), widestLine(right)});
    return true;
}
