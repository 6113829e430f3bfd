#pragma once
// A sort of folder entries that reports progress and can be stopped from its
// status. A stopped sort leaves the range unusable: elements may have been
// moved out into the sort's temporaries, so the caller discards the range
// without reading it.
#include <vector>

#include "compare/entry_order.h"

class StatusIO;

// Sorts `range` by `order` (unstable). With a status, progress runs from
// `start` to `start + width` per mille of the current step, one report per
// 1024 comparisons. False when the status asked to stop.
bool cancellableSort(std::vector<FFPtr>& range, const EntryOrder& order, StatusIO* status, int start, int width);
