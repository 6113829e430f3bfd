/*
 * Finds the rows whose line text on the chosen sides contains a needle. The single-row,
 * collect-all and step-to-next searches share one row test, which checks the table bounds, the
 * mark and the side before it reads any text, and answers with one bit per matching side. The two
 * multi-row searches fold the needle and ask the navigator once whether unmarked rows are skipped,
 * then pass both to that test for each row. One string buffer travels along, overwritten by each
 * line read.
 */
#include "compare/row_search.h"

#include <optional>
#include <string>

#include "compare/diff_table.h"
#include "compare/line_match.h"
#include "compare/row_navigator.h"
#include "item/item.h"

namespace {

// Folded once per search, so lines are matched against it as they are.
std::string searchNeedle(std::string_view needle, bool caseSensitive) {
    std::string copy(needle);
    // Only the bytes a to z change, so "naïve" keeps its two-byte "ï" and the length stays the
    // same.
    if (!caseSensitive)
        for (char& c : copy)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - ('a' - 'A'));
    return copy;
}

// `line` holds the text read; its storage serves every row of a search.
bool lineMatches(Item& item, int32_t index, std::string_view needle, bool caseSensitive, bool wholeWord,
                 std::string& line) {
    // When no text could be read the match is not tried, so what an earlier row left in `line` is
    // not searched.
    return item.rowTextInto(index, line) && foldedLineContains(line, needle, caseSensitive, wholeWord);
}

}  // namespace

bool RowSearch::markedOnly() const {
    return !navigator_.showsAll();
}

int32_t RowSearch::matchRow(int32_t row, std::string_view needle, bool caseSensitive, bool wholeWord, bool markedOnly,
                            int32_t side, Item& left, Item& right) const {
    std::string line;
    return matchRowWith(line, row, needle, caseSensitive, wholeWord, markedOnly, side, left, right);
}

int32_t RowSearch::matchRowWith(std::string& line, int32_t row, std::string_view needle, bool caseSensitive,
                                bool wholeWord, bool markedOnly, int32_t side, Item& left, Item& right) const {
    const DiffTable& table = navigator_.table();
    if (row < 0 || row >= table.rowCount())
        return 0;
    if (markedOnly && !navigator_.isMarked(row))
        return 0;
    // The tests below only exclude the opposite side, so without this check a side of 3 would pass
    // both and search as Both does.
    if (side != search_side::Both && side != search_side::Left && side != search_side::Right)
        return 0;
    const DiffRow shown = table.rows[static_cast<size_t>(row)];
    int32_t found = 0;
    if (side != search_side::Right && lineMatches(left, shown.left, needle, caseSensitive, wholeWord, line))
        found |= found_side::Left;
    if (side != search_side::Left && lineMatches(right, shown.right, needle, caseSensitive, wholeWord, line))
        found |= found_side::Right;
    return found;
}

std::vector<int32_t> RowSearch::findAll(std::string_view needle, bool caseSensitive, bool wholeWord, int32_t side,
                                        Item& left, Item& right) const {
    std::vector<int32_t> rows;
    if (needle.empty())
        return rows;
    std::string folded = searchNeedle(needle, caseSensitive);
    bool hiddenSkipped = markedOnly();
    std::string line;
    // The row count is read at every row, as the navigator does.
    for (int32_t row = 0; row < navigator_.table().rowCount(); ++row)
        if (matchRowWith(line, row, folded, caseSensitive, wholeWord, hiddenSkipped, side, left, right) != 0)
            rows.push_back(row);
    return rows;
}

int32_t RowSearch::findNext(int32_t& row, std::string_view needle, bool forward, bool caseSensitive, bool wholeWord,
                            bool wrap, int32_t side, Item& left, Item& right) const {
    std::string folded = searchNeedle(needle, caseSensitive);
    const DiffTable& table = navigator_.table();
    if (row < 0 || row >= table.rowCount())
        return 0;
    bool hiddenSkipped = markedOnly();
    std::string line;
    int32_t step = forward ? 1 : -1;
    // The start row is left out here, so repeating a search from a match moves on. From row 3 of 5
    // going forward this tries row 4, and the wrap below then tries 0, 1, 2 and 3.
    for (int32_t candidate = row + step; candidate >= 0 && candidate < table.rowCount(); candidate += step)
        if (int32_t found =
                matchRowWith(line, candidate, folded, caseSensitive, wholeWord, hiddenSkipped, side, left, right)) {
            row = candidate;
            return found;
        }
    if (!wrap)
        return 0;
    // From the other end back to the start row, which is the last candidate.
    int32_t candidate = forward ? 0 : table.rowCount() - 1;
    // No bounds test is needed while the row count holds, because `row` was checked to lie in the
    // table and the steps lead to it.
    for (;; candidate += step) {
        if (int32_t found =
                matchRowWith(line, candidate, folded, caseSensitive, wholeWord, hiddenSkipped, side, left, right)) {
            row = candidate;
            return found;
        }
        // Tested after the match, so the start row is searched too; a match there returns its bits
        // with `row` unchanged.
        if (candidate == row)
            return 0;
    }
}
