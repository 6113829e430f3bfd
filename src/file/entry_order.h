#pragma once
// The orders of folder entries: the user's sort modes and the two orders the
// matching pairs names by. Every order is a strict weak ordering, which
// std::sort needs to stay inside its range.
#include <array>
#include <cstdint>
#include <string_view>

#include "file/folder_entry.h"

enum class SortKey : int32_t {
    Name = 1,
    Extension = 2,
    Date = 3,
    Size = 4,
    Folder = 5,
    PairExact = 6,
    PairIgnoreCase = 7,
};

// The single comparisons an order chains, each deciding only when the ones
// before it tie.
enum class SortStep : uint8_t {
    End = 0,
    FoldersFirst,
    Stem,
    Extension,
    Folder,
    Date,
    Time,
    Size,
    PairExact,
    PairIgnoreCase,
};
constexpr size_t kMaxSortSteps = 7;
using SortSteps = std::array<SortStep, kMaxSortSteps>;

// The steps of a key (a key outside 1..7 sorts as Name), ending at the
// first End.
const SortSteps& sortSteps(SortKey key);

// <0, 0 or >0 for a against b; a key outside 1..7 sorts as Name.
int compareBySortKey(const FF& a, SortKey key, const FF& b);

// What the Stem, Extension and Folder steps compare: names case-folded first,
// exactly only to break a tie, so only equal names compare equal.
int compareNamesFoldedThenExact(std::wstring_view a, std::wstring_view b);
// What the pairing ignoring case compares names and folder paths by: case
// folded alone, so names equal but for case compare equal.
int compareNamesFolded(std::wstring_view a, std::wstring_view b);
std::wstring_view sortStem(const FF& entry);
std::wstring_view sortExtension(const FF& entry);
// The folder path below the top folder (empty at the top).
std::wstring_view sortFolder(const FF& entry);

// The entry an order by partner reads: the partner, else the entry itself.
const FF& partnerOrSelf(const FFPtr& entry);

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
