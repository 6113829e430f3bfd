/*
 * Slides a block of one-sided rows through the matched rows beside it and settles it where its two
 * edges score best as seams. The walk takes each stretch of rows flagged Different; if it
 * qualifies, the reach up and down is measured by comparing line hashes, each reachable position
 * is scored from the texts at its edges, and the winner is written into the table. The helpers
 * read the block's side from rightSide and sideItem, so both must be set before they are called.
 * The context marks are renewed once at the end, if a block moved.
 */
#include "compare/block_slider.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "compare/diff_table.h"
#include "item/diff_item.h"
#include "item/line_cursor.h"
#include "util/status_io.h"

namespace {

// Boundary scores: a file end, a blank line above, a closing brace above, a
// comment below, and the most a shallow line below adds.
constexpr int32_t kFileEdgeScore = 10;
constexpr int32_t kBlankAboveScore = 8;
constexpr int32_t kBraceAboveScore = 3;
constexpr int32_t kCommentBelowScore = 6;
constexpr int32_t kShallowBelowScore = 4;
constexpr int32_t kTabWidth = 4;
// The line text cache starts this small: a block rarely needs many lines.
constexpr size_t kTextCacheBuckets = 8;

bool isBlankChar(char c) {
    return c == ' ' || c == '\t';
}

bool isBlankLine(std::string_view text) {
    for (const char c : text)
        if (!isBlankChar(c))
            return false;
    return true;
}

// The line without its leading blanks and tabs.
std::string_view afterIndent(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlankChar(text[i]))
        ++i;
    return text.substr(i);
}

// A tab runs to the next multiple of kTabWidth instead of adding a fixed four: two spaces and a
// tab give (2 / 4 + 1) * 4 = 4 columns.
int32_t indentColumns(std::string_view text) {
    int32_t columns = 0;
    for (const char c : text) {
        if (c == ' ')
            ++columns;
        else if (c == '\t')
            columns = (columns / kTabWidth + 1) * kTabWidth;
        else
            break;
    }
    return columns;
}

uint64_t lineHash(DiffItem& item, int32_t line) {
    LineCursor cursor(item);
    if (!cursor.seek(line))
        throw std::out_of_range("item position");
    return cursor.entry()->hash;
}

}  // namespace

BlockSlider::BlockSlider(DiffTable& table, DiffItem& leftItem, DiffItem& rightItem, StatusIO& status)
    : table(table), leftItem(leftItem), rightItem(rightItem), status(status), textCache(kTextCacheBuckets) {
    textCache.max_load_factor(1.0f);
}

bool BlockSlider::run() {
    const int32_t n = table.rowCount();
    if (n == 0)
        return true;
    bool moved = false;
    int32_t i = 0;
    while (i < n) {
        if ((table.rows[static_cast<size_t>(i)].flags & RowFlags::Different) == 0) {
            ++i;
            continue;
        }
        int32_t end = i;
        while (end < n && (table.rows[static_cast<size_t>(end)].flags & RowFlags::Different) != 0)
            ++end;
        if (status.step())
            return false;
        i = slideBlock({i, end - i}, moved);
    }
    // applyShift carries rows along with their old NearDifference marks, so the marks no longer
    // fit the blocks' places until they are worked out again.
    if (moved)
        table.markContext();
    return true;
}

int32_t BlockSlider::slideBlock(Block block, bool& moved) {
    const int32_t result = block.start + block.length;
    const DiffRow& first = table.rows[static_cast<size_t>(block.start)];
    if (first.left >= 0 && first.right == -1)
        rightSide = false;
    else if (first.left == -1 && first.right >= 0)
        rightSide = true;
    else
        return result;
    const int32_t p = rightSide ? first.right : first.left;
    const uint32_t flags = first.flags;
    // The lines must run on without a hole and carry the same flags, because applyShift writes one
    // flags value over the whole block and leaves this side's indices alone.
    for (int32_t k = 1; k < block.length; ++k) {
        const int32_t at = block.start + k;
        const DiffRow& row = table.rows[static_cast<size_t>(at)];
        const int32_t here = rightSide ? row.right : row.left;
        const int32_t there = rightSide ? row.left : row.right;
        if (here != p + k || there != -1 || row.flags != flags)
            return result;
    }

    sideItem = rightSide ? &rightItem : &leftItem;
    textCache.clear();

    int32_t up = 0;
    while (up < MaxShift && canShift(block.start - 1 - up, p - 1 - up, p + block.length - 1 - up))
        ++up;
    int32_t down = 0;
    while (down < MaxShift && canShift(block.start + block.length + down, p + block.length + down, p + down))
        ++down;
    if (up == 0 && down == 0)
        return result;

    int32_t bestShift = 0;
    // Scores are never negative, so the first position tried always replaces this.
    int32_t bestScore = -1;
    for (int32_t s = -up; s <= down; ++s) {
        const std::optional<int32_t> after = boundaryScore(p + s + block.length);
        const std::optional<int32_t> before = boundaryScore(p + s);
        if (!after || !before)
            return result;
        // Only a strictly better score replaces: among equals the highest
        // position wins.
        if (*after + *before > bestScore) {
            bestScore = *after + *before;
            bestShift = s;
        }
    }
    if (bestShift == 0)
        return result;
    applyShift(block, bestShift);
    moved = true;
    // After a move down the walk must skip the block's new rows, or it would slide the same block
    // again. A block on rows 5 and 6 moved by 3 ends on rows 8 and 9, and the walk goes on at 7 +
    // 3 = 10.
    return bestShift > 0 ? result + bestShift : result;
}

bool BlockSlider::canShift(int32_t row, int32_t expected, int32_t other) const {
    if (row < 0 || row >= table.rowCount())
        return false;
    const DiffRow& at = table.rows[static_cast<size_t>(row)];
    if ((at.flags & RowFlags::Different) != 0)
        return false;
    const int32_t here = rightSide ? at.right : at.left;
    const int32_t there = rightSide ? at.left : at.right;
    if (here != expected || there < 0)
        return false;
    // Comparing two lines of the same side is enough: `expected` is already matched with the other
    // side's line in this row, so an equal `other` can take over that partner.
    return lineHash(*sideItem, expected) == lineHash(*sideItem, other);
}

void BlockSlider::applyShift(Block block, int32_t shift) {
    const int32_t count = std::abs(shift);
    const int32_t from = shift < 0 ? block.start - count : block.start + block.length;
    const uint32_t flags = table.rows[static_cast<size_t>(block.start)].flags;
    struct Saved {
        int32_t there;
        uint32_t flags;
    };
    // The passed rows' other side and flags are set aside first, because the block is about to be
    // written over some or all of them.
    std::vector<Saved> saved;
    saved.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        const int32_t at = from + k;
        const DiffRow& row = table.rows[static_cast<size_t>(at)];
        saved.push_back({rightSide ? row.left : row.right, row.flags});
    }
    for (int32_t k = 0; k < block.length; ++k) {
        const int32_t at = block.start + shift + k;
        DiffRow& row = table.rows[static_cast<size_t>(at)];
        (rightSide ? row.left : row.right) = -1;
        row.flags = flags;
    }
    // This side's indices run on unbroken over the block and the rows it
    // passes, so moving the other side and the flags is the whole move.
    const int32_t to = shift < 0 ? block.start + shift + block.length : block.start;
    // The passed rows close up on the side the block came from. With a block on rows 5 and 6, a
    // shift of 3 moves rows 7 to 9 to 5 to 7, and a shift of -3 moves rows 2 to 4 to 4 to 6.
    for (int32_t k = 0; k < count; ++k) {
        const int32_t at = to + k;
        DiffRow& row = table.rows[static_cast<size_t>(at)];
        (rightSide ? row.left : row.right) = saved[static_cast<size_t>(k)].there;
        row.flags = saved[static_cast<size_t>(k)].flags;
    }
}

std::optional<int32_t> BlockSlider::boundaryScore(int32_t line) {
    const int32_t lines = sideItem->lineCount();
    if (line < 0 || line > lines)
        return kFileEdgeScore;
    int32_t score = line == 0 || line == lines ? kFileEdgeScore : 0;
    if (line >= 1) {
        const std::optional<std::string>& above = lineText(line - 1);
        if (!above)
            return std::nullopt;
        // The blank test comes first because front() needs at least one character left after the
        // indent.
        if (isBlankLine(*above))
            score += kBlankAboveScore;
        else if (afterIndent(*above).front() == '}')
            score += kBraceAboveScore;
    }
    if (line < lines) {
        const std::optional<std::string>& below = lineText(line);
        if (!below)
            return std::nullopt;
        if (!isBlankLine(*below)) {
            const std::string_view start = afterIndent(*below);
            if (start.starts_with("//") || start.starts_with("/*"))
                score += kCommentBelowScore;
            // Each full tab width of indent takes one point off: no indent adds 4, six columns add
            // 3, and sixteen or more add nothing.
            const int32_t shallow = kShallowBelowScore - indentColumns(*below) / kTabWidth;
            if (shallow > 0)
                score += shallow;
        }
    }
    return score;
}

// One line is asked for by several shifts, as the edge below one position and the edge above
// another. A text that could not be read is kept as null too, so it is not tried again for this
// block. The reference holds until the cache is cleared, since adding entries does not move
// existing ones.
const std::optional<std::string>& BlockSlider::lineText(int32_t line) {
    if (line >= sideItem->lineCount())
        throw std::out_of_range("item position");
    auto found = textCache.find(line);
    if (found == textCache.end())
        found = textCache.emplace(line, sideItem->rowText(line)).first;
    return found->second;
}
