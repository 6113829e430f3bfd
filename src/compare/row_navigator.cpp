#include "compare/row_navigator.h"

#include <algorithm>
#include <utility>

#include "compare/diff_table.h"

namespace {
constexpr uint32_t ShownMark = RowFlags::Different | RowFlags::NearDifference;
}

RowNavigator::RowNavigator(const DiffTable& table, Visit visit, ShowAll showAll)
    : table_(table), visit_(std::move(visit)), showAll_(std::move(showAll)) {}

bool RowNavigator::isRow(int32_t row) const {
    return row >= 0 && row < table_.rowCount();
}

bool RowNavigator::isMarked(int32_t row) const {
    return isRow(row) && (table_.rows[static_cast<size_t>(row)].loadFlags() & ShownMark) != 0;
}

int32_t RowNavigator::nextDifference(int32_t start, int32_t count, bool visibleOnly) const {
    int32_t s = std::max(start, 0);
    if (!isRow(s))
        return s;
    bool marked = isMarked(s);
    if (count == 0)
        return !visibleOnly || marked ? s : scanForward(s, 0, visibleOnly);
    // A hidden start is not on screen, so the first marked row below it is
    // where the view is; the step goes one beyond.
    if (count > 0 && visibleOnly && !marked)
        count += 1;
    return scanForward(s, count, visibleOnly);
}

int32_t RowNavigator::scanForward(int32_t start, int32_t count, bool visibleOnly) const {
    int32_t i = start + 1;
    if (!isRow(i))
        return -1;
    // Read before the row's visit, so the first row starts a block only when
    // its visit changes its mark.
    bool previous = isMarked(i);
    int32_t result = start;
    while (isRow(i)) {
        visit(i);
        bool current = isMarked(i);
        if (!visibleOnly || current) {
            result = i;
            if (count > 0) {
                if (--count == 0)
                    return i;
            } else if (count == 0 || current != previous) {
                return i;
            }
        }
        previous = current;
        ++i;
    }
    return count != 0 ? result : -1;
}

int32_t RowNavigator::previousDifference(int32_t start, int32_t count, bool visibleOnly) const {
    if (start <= 0)
        return 0;
    if (count != 0)
        return scanBackward(start, count, visibleOnly);
    if (visibleOnly && isRow(start) && !isMarked(start))
        return scanBackward(start, 0, visibleOnly);
    return start;
}

int32_t RowNavigator::scanBackward(int32_t start, int32_t count, bool visibleOnly) const {
    int32_t result = start;
    int32_t i = start - 1;
    if (!isRow(i))
        return 0;
    for (;;) {
        // Up over rows that do not count, stopping after the first that does.
        bool counted = false;
        do {
            visit(i);
            counted = counts(i, visibleOnly);
            if (counted)
                result = i;
            if (i < 1)
                return result;
            --i;
            if (!isRow(i))
                return result;
        } while (!counted);
        if (count > 0) {
            if (--count > 0)
                continue;
            return result;
        }
        if (count == 0)
            return result;
        // Up to the top of the block just reached.
        visit(i);
        if (!counts(i, visibleOnly))
            return result;
    }
}
