#include "compare/dir_entry_list.h"

#include <algorithm>

#include "compare/diff_table.h"
#include "util/status_io.h"

namespace {

bool pairByName(std::vector<FFPtr>& entries, const std::vector<FFPtr>& right) {
    const EntryOrder exact{lessAscending, SortKey::PairExact};
    std::sort(entries.begin(), entries.end(), exact);
    std::vector<FFPtr> unpaired;
    for (const FFPtr& r : right) {
        r->resetMatch();
        r->side = 1;
        const auto found = std::lower_bound(entries.begin(), entries.end(), r, exact);
        if (found != entries.end() && !(*found)->partner && compareBySortKey(**found, SortKey::PairExact, *r) == 0) {
            (*found)->partner = r;
            r->partner = *found;
        } else {
            unpaired.push_back(r);
        }
    }
    entries.insert(entries.end(), unpaired.begin(), unpaired.end());
    return true;
}

}  // namespace

bool DirEntryList::build(const DirMatchSettings& s, StatusIO*) {
    const std::vector<FFPtr> none;
    const std::vector<FFPtr>& left = s.leftEntries != nullptr ? *s.leftEntries : none;
    const std::vector<FFPtr>& right = s.rightEntries != nullptr ? *s.rightEntries : none;
    if (left.empty() && (s.pairSides == 0 || right.empty()))
        return true;
    if (entries.empty() || s.ignoreCase != ignoreCase || s.detectRenamed != detectRenamed) {
        ignoreCase = s.ignoreCase;
        detectRenamed = s.detectRenamed;
        entries.clear();
        for (const FFPtr& entry : left) {
            entry->resetMatch();
            entry->side = 0;
            entries.push_back(entry);
        }
        if (s.pairSides == 1)
            pairByName(entries, right);
    }
    std::sort(entries.begin(), entries.end(),
              entryOrder(static_cast<SortKey>(s.sortKey), s.descending != 0, s.byPartner != 0));
    return true;
}

bool DirEntryList::buildTable(DiffTable& table, StatusIO& status) {
    const int16_t flags = settings != nullptr ? settings->dirFlags : 0;
    int32_t leftLine = 0;
    int32_t rightLine = 0;
    int32_t counted = 0;
    for (const FFPtr& e : entries) {
        ++counted;
        const FFPtr p = e->partner;
        const bool skipped = ((flags & dir_flags::NoSingles) != 0 && !p) ||
                             ((flags & dir_flags::NoSubfolderRows) != 0 && e->isFolder());
        if (!skipped) {
            uint32_t rowFlags = RowFlags::Different;
            if (p) {
                const EntryCompareResult result =
                    e->compare(*p, (flags & dir_flags::IgnoreDate) != 0, (flags & dir_flags::IgnoreTime) != 0,
                               (flags & dir_flags::IgnoreSize) != 0,
                               (flags & dir_flags::IgnoreNameCase) != 0 || e->renamed != 0);
                rowFlags = result == EntryCompareResult::ContentNeeded ? RowFlags::ContentPending
                           : result == EntryCompareResult::Different    ? RowFlags::Different
                                                                        : 0;
                if (e->renamed)
                    rowFlags |= RowFlags::RelocatedPair;
            }
            table.setRunFlags(rowFlags);
            const FFPtr leftEntry = e->side == 1 ? nullptr : e;
            const FFPtr rightEntry = e->side == 1 ? e : p;
            int32_t leftNumber = -1;
            int32_t rightNumber = -1;
            if (leftEntry) {
                leftNumber = leftLine;
                entries[static_cast<size_t>(leftLine++)]->leftAt = leftEntry;
            }
            if (rightEntry) {
                rightNumber = rightLine;
                entries[static_cast<size_t>(rightLine++)]->rightAt = rightEntry;
            }
            table.appendRow(leftNumber, rightNumber);
        }
        if (status.progress(static_cast<int>(entries.size()), counted))
            return false;
    }
    return true;
}

FFPtr DirEntryList::at(uint32_t index) const {
    return index < entries.size() ? entries[index] : nullptr;
}
