/*
 * Builds and edits the rows of a comparison and keeps the marks for rows near a difference. While
 * rows are appended in order, the marks are set on the fly from the current run flags; after rows
 * have been moved, markContext works them out again from the Different flags. Clearing, writing
 * one side and replacing rows all call renewRowKeys before they touch the rows. The editing calls
 * throw on a range outside the table, while copying and measuring clip it.
 */
#include "compare/diff_table.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace {

// A range past the table is a caller error; fail the way the container's own
// bounds check does instead of writing outside the rows.
void requireRange(const std::vector<DiffRow>& rows, int32_t start, int32_t count) {
    // The signs are tested first, so the casts keep their values, and adding as size_t avoids
    // overflow of the 32-bit sum.
    if (start < 0 || count < 0 || static_cast<size_t>(start) + static_cast<size_t>(count) > rows.size())
        throw std::out_of_range("DiffTable row range");
}

}  // namespace

DiffTable::~DiffTable() {
    // Before the rows go: a worker holding a key must find the gate closed.
    rowGate.close();
}

RowKey DiffTable::rowKey(int32_t index) {
    const std::shared_ptr<RowGate>& gate = rowGate.gateFor(*this);
    return RowKey{gate, gate->generation(), index};
}

void DiffTable::clearRows() {
    renewRowKeys();
    rows.clear();
}

// Takes effect with the next appendRow, which notices the change by comparing with lastRunFlags.
void DiffTable::setRunFlags(uint32_t flags) {
    runFlags = flags;
}

void DiffTable::appendRow(int32_t left, int32_t right) {
    uint32_t flags = runFlags;
    if (runFlags != 0)
        flags |= RowFlags::NearDifference;
    if (trailingMarks > 0) {
        --trailingMarks;
        flags |= RowFlags::NearDifference;
    }
    rows.push_back({left, right, flags});

    // Marks around a difference are set only where the run flags change. With lastRunFlags at 0,
    // equal rows at the top of a table do not count as following a difference.
    if (runFlags == lastRunFlags)
        return;
    lastRunFlags = runFlags;

    if (runFlags & RowFlags::Different) {
        // The walk stops at the first marked row: everything before it was
        // marked by the previous difference already.
        size_t row = rows.size() - 1;
        for (uint32_t walked = 0; walked < contextDistance && row > 0; ++walked) {
            DiffRow& before = rows[--row];
            if (before.flags & (RowFlags::Different | RowFlags::NearDifference))
                break;
            before.flags |= RowFlags::NearDifference;
        }
        trailingMarks = 0;
    } else {
        // This row uses up one of the marks itself: a distance of 3 marks it and leaves 2 for the
        // next rows, and a distance of 0 gives -1 and marks nothing.
        trailingMarks = static_cast<int32_t>(contextDistance) - 1;
        if (trailingMarks >= 0)
            rows.back().flags |= RowFlags::NearDifference;
    }
}

// The forward pass sets or clears every row's mark, the backward pass only adds, so their order
// matters. With distance 2 and a lone difference at row 5 of a long table, the first marks rows 5
// to 7 and the second adds 4 and 3.
void DiffTable::markContext() {
    const int64_t n = rowCount();
    const int64_t distance = contextDistance;
    int64_t sinceDifference = n;
    for (DiffRow& row : rows) {
        if (row.flags & RowFlags::Different) {
            sinceDifference = 0;
            row.flags |= RowFlags::NearDifference;
        } else if (++sinceDifference <= distance) {
            row.flags |= RowFlags::NearDifference;
        } else {
            row.flags &= ~RowFlags::NearDifference;
        }
    }
    sinceDifference = n;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (row->flags & RowFlags::Different)
            sinceDifference = 0;
        else if (++sinceDifference <= distance)
            row->flags |= RowFlags::NearDifference;
    }
}

// Lines keep their order throughout. With start 4, count 2 and five lines, where row 6 is empty on
// this side and row 7 is not, rows 4 to 6 take three lines and two new rows go in before row 7.
// The other side of existing rows is left as it is.
int32_t DiffTable::writeSide(bool right, int32_t start, int32_t count, const DiffTable& lines) {
    requireRange(rows, start, count);
    renewRowKeys();
    auto side = [right](DiffRow& row) -> int32_t& { return right ? row.right : row.left; };
    auto sideOf = [right](const DiffRow& row) { return right ? row.right : row.left; };
    const uint32_t edited = RowFlags::Different | (right ? RowFlags::RightEdited : RowFlags::LeftEdited);

    const size_t lineCount = lines.rows.size();
    size_t cursor = static_cast<size_t>(start);
    size_t written = 0;
    // The range first, then the rows after it that have no line on this side.
    while (written < lineCount) {
        const bool inRange = written < static_cast<size_t>(count);
        if (!inRange && !(cursor < rows.size() && sideOf(rows[cursor]) == -1))
            break;
        DiffRow& target = rows[cursor];
        side(target) = sideOf(lines.rows[written]);
        target.flags |= edited;
        ++cursor;
        ++written;
    }
    // Once a row with a line on this side (or the end) is reached, every further
    // line goes into a new row before it, in order.
    if (written < lineCount) {
        std::vector<DiffRow> added;
        added.reserve(lineCount - written);
        for (; written < lineCount; ++written) {
            DiffRow row{-1, -1, edited};
            side(row) = sideOf(lines.rows[written]);
            added.push_back(row);
        }
        rows.insert(rows.begin() + static_cast<ptrdiff_t>(cursor), added.begin(), added.end());
    }
    // With fewer lines than rows, the rest of the range loses its line on this side but the rows
    // stay, so the other side's lines are kept.
    for (; written < static_cast<size_t>(count); ++written, ++cursor) {
        DiffRow& target = rows[cursor];
        side(target) = -1;
        target.flags |= edited;
    }
    return static_cast<int32_t>(std::max(lineCount, static_cast<size_t>(count)));
}

int32_t DiffTable::replaceRows(int32_t start, int32_t count, const DiffTable& source) {
    requireRange(rows, start, count);
    renewRowKeys();
    const size_t first = static_cast<size_t>(start);
    const size_t overwrite = std::min(source.rows.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < overwrite; ++i)
        rows[first + i] = source.rows[i];
    // The iterator is taken after the overwriting and used for one insert or one erase. Replacing
    // 5 rows by 7 overwrites 5 and inserts 2; by 3, it overwrites 3 and erases 2.
    const auto cursor = rows.begin() + static_cast<ptrdiff_t>(first + overwrite);
    if (source.rows.size() > overwrite) {
        rows.insert(cursor, source.rows.begin() + static_cast<ptrdiff_t>(overwrite), source.rows.end());
    } else {
        rows.erase(cursor, cursor + static_cast<ptrdiff_t>(static_cast<size_t>(count) - overwrite));
    }
    return static_cast<int32_t>(source.rows.size());
}

// A start outside the table gives an empty copy and a count past the end is cut short. Only the
// rows are copied, not settings such as contextDistance.
std::unique_ptr<DiffTable> DiffTable::copyRows(int32_t start, int32_t count) const {
    auto copy = std::make_unique<DiffTable>();
    if (start < 0 || count <= 0 || static_cast<size_t>(start) >= rows.size())
        return copy;
    const size_t first = static_cast<size_t>(start);
    const size_t last = std::min(rows.size(), first + static_cast<size_t>(count));
    copy->rows.assign(rows.begin() + static_cast<ptrdiff_t>(first), rows.begin() + static_cast<ptrdiff_t>(last));
    return copy;
}

int32_t DiffTable::shownDistance(int32_t from, int32_t to, bool hideMatching) const {
    const int32_t count = rowCount();
    if (from >= count)
        return 0;
    from = std::max(from, 0);
    to = std::clamp(to, 0, count);
    if (!hideMatching)
        return to - from;
    constexpr uint32_t shown = RowFlags::Different | RowFlags::NearDifference;
    const int32_t first = std::min(from, to);
    const int32_t end = std::max(from, to);
    int32_t n = 0;
    for (int32_t i = first; i < end; ++i)
        if ((rows[static_cast<size_t>(i)].loadFlags() & shown) != 0)
            ++n;
    // The sign gives the direction: if only rows 3 and 4 are shown between 2 and 6, going from 2
    // to 6 gives 2 and going back gives -2.
    return to >= from ? n : -n;
}
