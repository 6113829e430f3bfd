/*
 * Decides how two folder entries compare and turns the outcome into row flags, with folderRowFlags
 * relying on compareEntryPair for the verdict.
 */
#include "compare/entry_pair_compare.h"

#include "compare/diff_table.h"
#include "settings/compare_settings.h"

EntryCompareResult compareEntryPair(const FF& left, const FF& right, int16_t dirFlags) {
    // A rename mark on either entry is enough to ignore the name, even when the flags ask for name
    // case to count.
    const bool ignoreName = (dirFlags & dir_flags::IgnoreNameCase) != 0 || left.renamed != 0 || right.renamed != 0;
    return left.compare(right, (dirFlags & dir_flags::IgnoreDate) != 0, (dirFlags & dir_flags::IgnoreTime) != 0,
                        (dirFlags & dir_flags::IgnoreSize) != 0, ignoreName);
}

uint32_t folderRowFlags(const FF& entry, int16_t dirFlags) {
    if (!entry.partner)
        return RowFlags::Different;
    uint32_t flags = 0;
    switch (compareEntryPair(entry, *entry.partner, dirFlags)) {
    case EntryCompareResult::Different: flags = RowFlags::Different; break;
    case EntryCompareResult::ContentNeeded: flags = RowFlags::ContentPending; break;
    case EntryCompareResult::Equal: break;
    }
    // Added to the verdict rather than replacing it: a moved pair with different content carries
    // both Different and RelocatedPair.
    if (entry.renamed)
        flags |= RowFlags::RelocatedPair;
    return flags;
}
