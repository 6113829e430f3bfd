#pragma once
// Compares two loaded sides into a table, by what their base items are: two
// folder sides are paired entry by entry, a folder against a file is listed
// beside its lines, two line tables are matched line by line.
#include "settings/compare_settings.h"

class DiffTable;
class Item;
class StatusIO;

// Fills the table with `left` shown on the left. Throws when a side has no
// base item or one that cannot be compared. False when aborted.
bool compareItems(Item& left, Item& right, DiffTable& table, const CompareSettings& settings, StatusIO& status);
