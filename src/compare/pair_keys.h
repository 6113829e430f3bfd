#pragma once
// The two pairing orders of folder listings with names and folder paths
// ranked once over both lists, so sorts and look-ups compare numbers instead
// of strings. The exact keys order as compareBySortKey(..., SortKey::PairExact,
// ...) does (name, then folder path, then folders first, by code units); the
// folded keys as SortKey::PairIgnoreCase does (name, then folder path, case
// folded), element for element.
#include <compare>
#include <cstdint>
#include <vector>

#include "file/folder_entry.h"

struct PairKey {
    uint32_t name = 0;
    uint32_t folder = 0;
    bool file = false;  // exact keys: folders come first; always false in folded keys

    auto operator<=>(const PairKey&) const = default;
};

struct PairKeys {
    std::vector<PairKey> left;
    std::vector<PairKey> right;
};

// The key of every entry of both lists, in list order.
PairKeys exactPairKeysOf(const std::vector<FFPtr>& left, const std::vector<FFPtr>& right);
PairKeys foldedPairKeysOf(const std::vector<FFPtr>& left, const std::vector<FFPtr>& right);
