#pragma once
// How the two entries of a folder row compare under the folder flags. The
// table building and every later re-decision of a row go through here, so a
// row is decided one way: a pair found as moved or renamed is never failed
// for its name.
#include <cstdint>

#include "file/folder_entry.h"

// dirFlags: the dir_flags bits of the comparison (ignore date, time, size and
// name case are read).
EntryCompareResult compareEntryPair(const FF& left, const FF& right, int16_t dirFlags);

// The flags of the row showing `entry` with its partner, if any: a lone entry
// is Different; a pair is Different, equal or ContentPending by its
// comparison, and RelocatedPair when found as moved or renamed.
uint32_t folderRowFlags(const FF& entry, int16_t dirFlags);
