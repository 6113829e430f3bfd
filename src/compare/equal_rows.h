#pragma once
// A row whose two lines are equal after normalisation (their hashes agree) is
// no difference. The pairing of changed lines puts the most alike lines of a
// run on one row, and where the matching was not minimal a run holds equal
// lines on both sides.
class DiffItem;
class DiffTable;

// Clears the Different flag of every row whose lines hash alike and marks
// the context rows again when any did; true when a row changed.
bool settleEqualRows(DiffItem& left, DiffItem& right, DiffTable& table);
