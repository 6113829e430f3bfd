// The edits of a compared pair's text sides and their undo and redo.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "compare/item_selection.h"
#include "item/base_item.h"
#include "item/diff_file.h"

namespace {

constexpr int32_t kNoLine = -1;
constexpr std::string_view kLineBreak = "\r\n";

int32_t& sideOf(DiffRow& row, bool right) {
    return right ? row.right : row.left;
}

// The lines of a pasted text: split at each CR LF, a lone CR or LF staying in
// its line; a CR LF at the end closes the last line instead of starting one.
std::vector<std::string_view> pastedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find(kLineBreak, begin);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(begin));
            break;
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + kLineBreak.size();
    }
    return lines;
}

bool editable(const Item& side) {
    const BaseItem* item = side.baseItem();
    return item != nullptr && item->isEditable() && !side.pathIsTemporary() && !side.converted();
}

}  // namespace

int32_t pasted_line_count(std::string_view text) {
    return static_cast<int32_t>(pastedLines(text).size());
}

uint32_t ItemSelection::editedSideFlags() const {
    constexpr uint32_t both = RowFlags::LeftEdited | RowFlags::RightEdited;
    uint32_t found = 0;
    for (const DiffRow& row : table_.rows) {
        found |= row.loadFlags() & both;
        if (found == both)
            break;
    }
    return found;
}

int32_t ItemSelection::editableSides() {
    if (!editable(leftItem_) || !editable(rightItem_))
        return 0;
    const int32_t readOnly = services_.readOnlySides ? services_.readOnlySides() : 0;
    int32_t sides = marked_side::Left | marked_side::Right;
    if ((readOnly & marked_side::Left) != 0 || !leftItem_.baseItem()->isWritable())
        sides &= ~marked_side::Left;
    if ((readOnly & marked_side::Right) != 0 || !rightItem_.baseItem()->isWritable())
        sides &= ~marked_side::Right;
    return sides;
}

bool ItemSelection::replaceLines(bool right, int32_t start, int32_t count, const std::string& text) {
    if ((editableSides() & (right ? marked_side::Right : marked_side::Left)) == 0)
        return false;
    // The window keeps marks that an undo left past the table.
    if (start < 0 || count < 0 || start > table_.rowCount() - count)
        return false;
    auto* side = dynamic_cast<DiffFile*>((right ? rightItem_ : leftItem_).baseItem());
    if (side == nullptr)
        return false;

    DiffTable lines;
    for (const std::string_view line : pastedLines(text)) {
        const int32_t id = side->addExtraLine(line);
        if (id >= kNoLine)
            break;
        DiffRow row;
        sideOf(row, right) = id;
        lines.rows.push_back(row);
    }

    // Lines past the range fill the rows below that have no line on this
    // side; those rows change too, so the record keeps them.
    int32_t changed = count;
    const int32_t spill = static_cast<int32_t>(lines.rows.size()) - count;
    while (changed - count < spill && start + changed < table_.rowCount()) {
        const int32_t below = start + changed;
        if (sideOf(table_.rows[static_cast<size_t>(below)], right) != kNoLine)
            break;
        ++changed;
    }

    history_.record(table_, leftItem_, rightItem_, start, changed);
    history_.newest().count = table_.writeSide(right, start, count, lines);
    invalidateCaches();
    return true;
}

bool ItemSelection::clearMarked() {
    const int32_t sides = markedSides_ & editableSides();
    if (sides == 0)
        return false;
    const int32_t first = firstMarkedRow();
    if (first < 0 || first >= table_.rowCount())
        return false;
    const int32_t last = std::min(std::max(markStart_, markEnd_), table_.rowCount() - 1);
    const int32_t count = last - first + 1;
    history_.record(table_, leftItem_, rightItem_, first, count);

    const bool showAll = navigator_.showsAll();
    for (int32_t index = first; index <= last; ++index) {
        DiffRow& cleared = table_.rows[static_cast<size_t>(index)];
        // Rows hidden from view were not seen by the user.
        if (!showAll && !navigator_.isMarked(index))
            continue;
        // A row that loses a line is a difference now, as writeSide makes the
        // rows a shorter paste empties.
        if ((sides & marked_side::Left) != 0 && cleared.left != kNoLine) {
            cleared.left = kNoLine;
            cleared.flags |= RowFlags::Different | RowFlags::LeftEdited;
        }
        if ((sides & marked_side::Right) != 0 && cleared.right != kNoLine) {
            cleared.right = kNoLine;
            cleared.flags |= RowFlags::Different | RowFlags::RightEdited;
        }
    }

    markedSides_ = 0;
    markStart_ = markEnd_ = -1;
    invalidateCaches();
    return true;
}

bool ItemSelection::undo() {
    if (!history_.undo(table_))
        return false;
    invalidateCaches();
    return true;
}

bool ItemSelection::redo() {
    if (!history_.redo(table_))
        return false;
    invalidateCaches();
    return true;
}

void ItemSelection::clearHistory() {
    history_.clear(leftItem_, rightItem_, table_);
}
