/*
 * Keeps the texts of the table rows on screen, and the runs of equal and differing characters
 * within them. A fill walks the diff table from the top row, skips hidden rows and rereads only
 * entries whose row, line or flags changed; shift moves entries along with scrolling so that they
 * can be reused. Inline runs are computed separately, per entry, and last until that entry is
 * refilled or cleared. They count characters of the tab-expanded text, while the comparison behind
 * them works in bytes.
 */
#include "gui/row_cache.h"

#include <algorithm>
#include <cstdlib>

#include "compare/compare_lines.h"
#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "gui/common_line_ends.h"
#include "item/diff_string_item.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

// Token comparisons refine down to this level: folder cells stop at case
// changes, file lines go down to single characters.
constexpr uint16_t folder_level_limit = 2;
constexpr uint16_t file_level_limit = 3;

}  // namespace

// Row -1 equals no table row, so the next fillSide reads the text afresh.
void CachedSide::clear() {
    row = -1;
    line = -1;
    flags = 0;
    text.reset();
    runs.clear();
}

void RowCache::reset(int32_t count) {
    entries.assign(static_cast<size_t>(std::max(count, 0)), CachedRow{});
}

void RowCache::clearAll() {
    for (CachedRow& entry : entries) {
        entry.left.clear();
        entry.right.clear();
    }
}

// fillPass stores the same row in both sides of an entry. The result is -1 for an unfilled entry
// as well as for an index outside the cache.
int32_t RowCache::tableRow(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        return -1;
    const CachedRow& entry = entries[static_cast<size_t>(index)];
    return viewSide == 1 ? entry.left.row : entry.right.row;
}

void RowCache::fillSide(CachedSide& side, IItemSelection& model, int32_t sideIndex, int32_t row, int32_t line,
                        uint32_t flags, bool rewrite) {
    // Row, line and flags form the key. An unchanged side keeps its text and its computed runs;
    // rewrite forces a new read even then.
    if (!rewrite && side.row == row && side.flags == flags && side.line == line)
        return;
    // A side without a line gets no text, which later makes computeInlineRuns leave the entry
    // alone.
    side.text = line != -1 ? model.lineText(row, sideIndex) : std::nullopt;
    side.runs.clear();
    side.row = row;
    side.line = line;
    side.flags = flags;
}

bool RowCache::fillPass(IItemSelection& model, const DiffTable& table, const RowFillOptions& options, bool rewrite,
                        std::vector<int32_t>* queuedRows) {
    if (options.autoAdjust && options.resetFittedWidths)
        options.resetFittedWidths();
    int32_t row = std::max(options.topRow, 0);
    int32_t index = 0;
    const int32_t rowCount = std::min(options.rowCount, table.rowCount());
    // The last index is inclusive: with visibleRows 20 and 30 entries, indexes 0 to 20 are filled,
    // 21 rows in all. An empty cache gives -1 and the loop does not run.
    const int32_t lastIndex = std::min(visibleRows, static_cast<int32_t>(entries.size()) - 1);
    while (index <= lastIndex && row < rowCount) {
        const DiffRow& source = table.rows[static_cast<size_t>(row)];
        const int32_t left = source.left;
        const int32_t right = source.right;
        // One read: hash workers change the flags of folder rows meanwhile.
        uint32_t flags = source.loadFlags();
        // Collected before the filter below, so a queued row is reported even when it is hidden.
        if (options.hashable && left != -1 && right != -1 && (flags & RowFlags::HashQueued) != 0 &&
            queuedRows != nullptr)
            queuedRows->push_back(row);
        // Cleared before the filter, so nearness alone does not keep a folder row visible, and
        // before fillSide, so a change of this bit causes no reread in these views.
        if (options.folderView || options.showMatching)
            flags &= ~RowFlags::NearDifference;
        if (!options.showMatching && !options.imageView &&
            (flags & (RowFlags::Different | RowFlags::NearDifference)) == 0) {
            // Only the table row advances: the cache entry at index waits for the next visible
            // row.
            ++row;
            continue;
        }
        if (options.autoAdjust && options.widenColumns) {
            if (left != -1)
                options.widenColumns(0, left);
            if (right != -1)
                options.widenColumns(1, right);
        }
        CachedRow& entry = entries[static_cast<size_t>(index)];
        fillSide(entry.left, model, 0, row, left, flags, rewrite);
        fillSide(entry.right, model, 1, row, right, flags, rewrite);
        ++index;
        ++row;
    }
    // Entries past the last row would otherwise still report rows from an earlier fill.
    for (size_t i = static_cast<size_t>(index); i < entries.size(); ++i) {
        entries[i].left.clear();
        entries[i].right.clear();
    }
    return options.folderView && options.fitColumns && options.fitColumns();
}

bool RowCache::fill(IItemSelection& model, const DiffTable& table, const RowFillOptions& options,
                    std::vector<int32_t>* queuedRows) {
    bool changed = false;
    // Fitting converges: widths only grow within one fill, so the passes end.
    constexpr int max_passes = 4;
    // The first pass may reuse entries. Once fitColumns reports a change, the following pass
    // rewrites all the entries it fills, since their keys would still match. The queued rows start
    // empty each time, so no row is listed twice.
    for (int pass = 0; pass < max_passes; ++pass) {
        if (queuedRows != nullptr)
            queuedRows->clear();
        if (!fillPass(model, table, options, changed, queuedRows))
            break;
        changed = true;
    }
    return changed;
}

// Positive n scrolls towards the end. With 10 entries and n = 3, entries 3 to 9 move to 0 to 6 and
// 7 to 9 become empty; with n = -3, entries 0 to 6 move to 3 to 9 and 0 to 2 become empty.
void RowCache::shift(int32_t n) {
    if (entries.empty() || n == 0)
        return;
    const size_t count = entries.size();
    // Widened first, because the smallest int32_t has no positive counterpart in 32 bits.
    const auto m = static_cast<size_t>(std::abs(static_cast<int64_t>(n)));
    if (m >= count) {
        clearAll();
        return;
    }
    if (n > 0) {
        std::move(entries.begin() + static_cast<std::ptrdiff_t>(m), entries.end(), entries.begin());
        // A moved-from entry can keep its old row number and would pass for a filled one.
        for (size_t i = count - m; i < count; ++i)
            entries[i] = CachedRow{};
    } else {
        // Source and destination overlap, so the move must run from the back or it would overwrite
        // entries not yet moved.
        std::move_backward(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(m), entries.end());
        for (size_t i = 0; i < m; ++i)
            entries[i] = CachedRow{};
    }
}

namespace {

// Lines this long (both sides together, bytes) skip their equal start and end
// before the token comparison; shorter ones are compared whole.
constexpr size_t trim_common_ends_above = 4096;

struct SideRuns {
    std::vector<InlineRun> left;
    std::vector<InlineRun> right;
};

SideRuns compare_texts(const std::string& leftText, const std::string& rightText, bool ignoreCase,
                       uint16_t levelLimit) {
    // Already tab-expanded: the items keep the texts as they are.
    DiffStringItem left(ignoreCase, 0, leftText, 0);
    DiffStringItem right(ignoreCase, 0, rightText, 0);
    left.tokenize();
    right.tokenize();
    DiffTable table;
    compareLines(left, right, table, NullStatusIO::instance(), levelLimit);
    return {inline_runs_for_side(table, false, left.text()), inline_runs_for_side(table, true, right.text())};
}

// The runs of a line whose first `prefixChars` and last `suffixChars`
// characters are equal, around the runs of its middle.
std::vector<InlineRun> with_equal_ends(int32_t prefixChars, const std::vector<InlineRun>& middle, int32_t middleChars,
                                       int32_t suffixChars) {
    std::vector<InlineRun> runs;
    // Drops empty pieces, including the closing run of the middle, and joins a piece to the
    // previous run when they touch and have the same state.
    auto add = [&runs](int32_t start, int32_t end, uint8_t differs) {
        if (start >= end)
            return;
        if (!runs.empty() && runs.back().differs == differs && runs.back().end == start) {
            runs.back().end = end;
            return;
        }
        runs.push_back({start, end, differs});
    };
    add(0, prefixChars, 0);
    for (const InlineRun& run : middle)
        add(prefixChars + run.start, prefixChars + run.end, run.differs);
    const int32_t total = prefixChars + middleChars + suffixChars;
    add(prefixChars + middleChars, total, 0);
    const uint8_t last = runs.empty() ? 0 : runs.back().differs;
    // The closing run is empty and has the opposite state of the last one. A prefix of 5, a
    // differing middle of 3 and a suffix of 4 give 0-5 equal, 5-8 differing, 8-12 equal and 12-12
    // differing.
    runs.push_back({total, total, static_cast<uint8_t>(last == 0 ? 1 : 0)});
    return runs;
}

int32_t char_count(std::string_view text) {
    return static_cast<int32_t>(str::utf8_char_count(text));
}

// The runs of two long lines that share their first `ends.prefix` and last
// `ends.suffix` bytes: only the middles are compared.
SideRuns runs_around_equal_ends(const std::string& left, const std::string& right, const CommonLineEnds& ends,
                                bool ignoreCase, uint16_t levelLimit) {
    // The ends must not overlap in either line: the lengths are unsigned and would wrap round.
    const std::string leftMiddle = left.substr(ends.prefix, left.size() - ends.prefix - ends.suffix);
    const std::string rightMiddle = right.substr(ends.prefix, right.size() - ends.prefix - ends.suffix);
    const int32_t leftChars = char_count(leftMiddle);
    const int32_t rightChars = char_count(rightMiddle);
    SideRuns middle;
    if (leftMiddle.empty() || rightMiddle.empty()) {
        // Only one side has something between the equal ends: all of it differs.
        if (leftChars > 0)
            middle.left.push_back({0, leftChars, 1});
        if (rightChars > 0)
            middle.right.push_back({0, rightChars, 1});
    } else {
        middle = compare_texts(leftMiddle, rightMiddle, ignoreCase, levelLimit);
    }
    // Counted in the left line but used for both, so the shared ends must hold the same number of
    // characters on each side.
    const int32_t prefixChars = char_count(std::string_view(left).substr(0, ends.prefix));
    const int32_t suffixChars = char_count(std::string_view(left).substr(left.size() - ends.suffix));
    return {with_equal_ends(prefixChars, middle.left, leftChars, suffixChars),
            with_equal_ends(prefixChars, middle.right, rightChars, suffixChars)};
}

// A folder row's text ends with its last cell: the room past it holds no
// text that could differ and keeps the row's own colour.
void end_folder_row_runs(std::vector<InlineRun>& runs) {
    if (!runs.empty() && runs.back().start == runs.back().end)
        runs.back().differs = 0;
}

}  // namespace

void RowCache::computeInlineRuns(int32_t index, const std::optional<std::string>& leftText,
                                 const std::optional<std::string>& rightText, bool folderView) {
    if (!leftText || !rightText || settings == nullptr)
        return;
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        return;
    CachedRow& entry = entries[static_cast<size_t>(index)];
    // Computed runs always include a closing run, so an empty list means not computed yet.
    // fillSide empties the lists when it rereads a side.
    if (!entry.left.runs.empty() && !entry.right.runs.empty())
        return;
    const bool ignoreCase = (settings->flags & compare_flags::IgnoreCase) != 0;
    const uint16_t levelLimit = folderView ? folder_level_limit : file_level_limit;
    // Tabs are expanded before comparing, so the run positions refer to the expanded text and not
    // to the cached one.
    const std::string left = str::expand_tabs(*leftText, settings->tabSize);
    const std::string right = str::expand_tabs(*rightText, settings->tabSize);
    const CommonLineEnds ends = left.size() + right.size() > trim_common_ends_above
                                    ? common_line_ends(left, right, ignoreCase)
                                    : CommonLineEnds{};
    SideRuns runs = ends.prefix == 0 && ends.suffix == 0
                        ? compare_texts(left, right, ignoreCase, levelLimit)
                        : runs_around_equal_ends(left, right, ends, ignoreCase, levelLimit);
    entry.left.runs = std::move(runs.left);
    entry.right.runs = std::move(runs.right);
    if (folderView) {
        end_folder_row_runs(entry.left.runs);
        end_folder_row_runs(entry.right.runs);
    }
}

// Turns the table's byte positions for one side into character runs. For "abcd" with an equal row
// at 0 and a differing row at 2, the runs are 0-2 equal, 2-4 differing and the closing 4-4 equal.
std::vector<InlineRun> inline_runs_for_side(const DiffTable& table, bool right, std::string_view text) {
    std::vector<InlineRun> runs;
    const auto total = static_cast<int32_t>(str::utf8_char_count(text));
    uint8_t state = table.rows.empty() ? 0 : static_cast<uint8_t>(table.rows.front().flags & RowFlags::Different);
    int32_t start = 0;
    // The boundaries grow along the line: characters are counted in one walk.
    size_t byte = 0;
    // Only bytes that start a character count: in "aéb" the b lies at byte 3 but is character 2.
    int32_t characters = 0;
    for (const DiffRow& row : table.rows) {
        // Positions are whole bytes of the line, far beyond 32,767 on long lines.
        const int32_t position = right ? row.right : row.left;
        const auto rowState = static_cast<uint8_t>(row.flags & RowFlags::Different);
        // A negative position means the row has nothing on this side, so it sets no boundary. Rows
        // that repeat the current state extend the open run.
        if (position < 0 || rowState == state)
            continue;
        // A position past the end is cut to the text's length.
        const size_t boundary = std::min(static_cast<size_t>(position), text.size());
        for (; byte < boundary; ++byte) {
            if (str::starts_utf8_char(static_cast<unsigned char>(text[byte])))
                ++characters;
        }
        runs.push_back({start, characters, state});
        state = rowState;
        start = characters;
    }
    if (start < total)
        runs.push_back({start, total, state});
    // Added even for an empty text, so the result is never empty.
    runs.push_back({total, total, static_cast<uint8_t>(state == 0 ? 1 : 0)});
    return runs;
}
