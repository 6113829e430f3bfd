#pragma once
// The text comparison's driver: matches two line tables and writes the rows
// of their comparison.
#include <cstdint>

class DiffItem;
class DiffTable;
class StatusIO;

// Matches `left` with `right` and fills `table` with the rows: equal runs,
// changed pairs, deletions and insertions, each line once and in order. The
// table's contextDistance is set by the caller. `levelLimit` 0 lets string
// items re-hash at every level. False when `status` asked to abort; the table
// then holds the rows appended so far.
bool compareLines(DiffItem& left, DiffItem& right, DiffTable& table, StatusIO& status, uint16_t levelLimit);
