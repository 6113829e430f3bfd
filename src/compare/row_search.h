#pragma once
// Finds text in the line texts of a table's rows: on the left, the right or
// both sides, as the view shows them (only marked rows while matching areas
// are hidden).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Item;
class RowNavigator;

// Bits of a search result.
namespace found_side {
constexpr int32_t Left = 0x1;
constexpr int32_t Right = 0x2;
}  // namespace found_side

// Which sides a search reads.
namespace search_side {
constexpr int32_t Both = 0;
constexpr int32_t Left = 1;
constexpr int32_t Right = 2;
}  // namespace search_side

class RowSearch {
public:
    // The navigator (its table and whether matching areas are shown) is not
    // owned.
    explicit RowSearch(const RowNavigator& navigator) : navigator_(navigator) {}

    // The found_side bits of one row; 0 outside the table, for a hidden row
    // when markedOnly, or for an unknown side. The needle is taken as it is:
    // upper-cased by the caller when the case is ignored.
    int32_t matchRow(int32_t row, std::string_view needle, bool caseSensitive, bool wholeWord, bool markedOnly,
                     int32_t side, Item& left, Item& right) const;
    // Every shown row that matches, in order; none for an empty needle.
    std::vector<int32_t> findAll(std::string_view needle, bool caseSensitive, bool wholeWord, int32_t side, Item& left,
                                 Item& right) const;
    // The next shown row after `row` (before it backwards) that matches; with
    // wrap the search goes on from the other end up to `row` itself. On a match
    // `row` moves there and its bits come back; else 0 and `row` stays.
    int32_t findNext(int32_t& row, std::string_view needle, bool forward, bool caseSensitive, bool wholeWord, bool wrap,
                     int32_t side, Item& left, Item& right) const;

private:
    bool markedOnly() const;
    // matchRow reading each line into `line`, which a search reuses for all its rows.
    int32_t matchRowWith(std::string& line, int32_t row, std::string_view needle, bool caseSensitive, bool wholeWord,
                         bool markedOnly, int32_t side, Item& left, Item& right) const;

    const RowNavigator& navigator_;
};
