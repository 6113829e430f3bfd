#pragma once
// The sort of a folder listing by the user's sort mode with what each entry
// is compared by worked out once per entry: stems, extensions and folder
// paths become ranks, so the sort compares numbers instead of folding names
// in every comparison. It gives the order the comparators of entryOrder()
// give, element for element.
#include <vector>

#include "file/entry_order.h"

class StatusIO;

// Sorts `entries` as cancellableSort(entries, entryOrder(key, descending,
// byPartner), ...) does, progress and stop included. False when the status
// asked to stop; the entries are then left as they were.
bool sortEntriesByKey(std::vector<FFPtr>& entries, SortKey key, bool descending, bool byPartner, StatusIO* status,
                      int start, int width);
