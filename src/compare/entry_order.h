#pragma once
// The orders of folder entries: the user's sort modes and the two orders the
// matching pairs names by. Every order is a strict weak ordering, which
// std::sort needs to stay inside its range.
#include <cstdint>

#include "compare/folder_entry.h"

enum class SortKey : int32_t {
    Name = 1,
    Extension = 2,
    Date = 3,
    Size = 4,
    Folder = 5,
    PairExact = 6,
    PairIgnoreCase = 7,
};

// <0, 0 or >0 for a against b; a key outside 1..7 sorts as Name.
int compareBySortKey(const FF& a, SortKey key, const FF& b);

bool lessAscending(const FFPtr& a, const FFPtr& b, SortKey key);
// Paired entries sort by their partner (the right side's entry).
bool lessAscendingByPartner(const FFPtr& a, const FFPtr& b, SortKey key);
// Folders stay before files, whatever the key.
bool lessDescending(const FFPtr& a, const FFPtr& b, SortKey key);
bool lessDescendingByPartner(const FFPtr& a, const FFPtr& b, SortKey key);

// One of the four orders with its key bound, as std::sort takes it.
struct EntryOrder {
    using Less = bool (*)(const FFPtr&, const FFPtr&, SortKey);

    Less less = lessAscending;
    SortKey key = SortKey::Name;

    bool operator()(const FFPtr& a, const FFPtr& b) const { return less(a, b, key); }
};

EntryOrder entryOrder(SortKey key, bool descending, bool byPartner);
