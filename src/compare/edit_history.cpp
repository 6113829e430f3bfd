/*
 * Snapshots table rows before an edit, swaps them back on undo or redo, and frees added lines that
 * nothing refers to any more. A record enters the undo stack through record and crosses between
 * the stacks through replay. It leaves for good when a new edit empties the redo stack, when the
 * cap pushes it out, or through clear. Departing records are moved into a local list before
 * releaseLines runs, because releaseLines reads both stacks to learn which ids are still needed.
 */
#include "compare/edit_history.h"

#include <unordered_set>
#include <utility>

#include "item/base_item.h"
#include "item/item.h"

namespace {

using IdSet = std::unordered_set<int32_t>;

// Ids below -1 name lines added by an edit.
constexpr int32_t kNoLine = -1;

int32_t sideOf(const DiffRow& row, bool right) {
    return right ? row.right : row.left;
}

// Of rows holding 5, -1 and -4 on this side, only -4 is collected: 5 is not an added line and -1
// is no line at all.
void addIds(const std::vector<DiffRow>& rows, bool right, IdSet& ids) {
    for (const DiffRow& row : rows)
        if (sideOf(row, right) < kNoLine)
            ids.insert(sideOf(row, right));
}

// Drops from `candidates` every id the rows still use; stops once none is left.
void keepUnused(const std::vector<DiffRow>& rows, bool right, IdSet& candidates) {
    for (const DiffRow& row : rows) {
        if (candidates.empty())
            return;
        if (sideOf(row, right) < kNoLine)
            candidates.erase(sideOf(row, right));
    }
}

void keepUnused(const std::vector<EditRecord>& records, bool right, IdSet& candidates) {
    for (const EditRecord& record : records)
        keepUnused(record.rows->rows, right, candidates);
}

}  // namespace

void EditHistory::record(const DiffTable& table, Item& leftItem, Item& rightItem, int32_t start, int32_t count) {
    std::vector<EditRecord> dropped = std::move(redoRecords);
    redoRecords.clear();
    // The stored count equals the number of rows copied, so it holds only while the edit keeps
    // that number; replay later replaces exactly this many rows.
    undoRecords.push_back({table.copyRows(start, count), start, count});
    if (undoRecords.size() > MaxUndoRecords) {
        dropped.push_back(std::move(undoRecords.front()));
        undoRecords.erase(undoRecords.begin());
    }
    // Scanning the table costs a pass over every row: only when something went.
    if (!dropped.empty())
        releaseLines(dropped, leftItem, rightItem, table);
}

bool EditHistory::replay(DiffTable& table, std::vector<EditRecord>& from, std::vector<EditRecord>& to) {
    if (from.empty())
        return false;
    EditRecord popped = std::move(from.back());
    from.pop_back();
    // The copy has to come before replaceRows overwrites the rows. With start 10, count 3 and two
    // saved rows, rows 10 to 12 are copied for the other stack, the two saved rows take their
    // place, and the count replaceRows returns goes with the copy.
    std::unique_ptr<DiffTable> current = table.copyRows(popped.start, popped.count);
    const int32_t written = table.replaceRows(popped.start, popped.count, *popped.rows);
    to.push_back({std::move(current), popped.start, written});
    return true;
}

void EditHistory::clear(Item& leftItem, Item& rightItem, const DiffTable& table) {
    if (undoRecords.empty() && redoRecords.empty())
        return;
    std::vector<EditRecord> dropped = std::move(undoRecords);
    undoRecords.clear();
    for (EditRecord& record : redoRecords)
        dropped.push_back(std::move(record));
    redoRecords.clear();
    releaseLines(dropped, leftItem, rightItem, table);
}

void EditHistory::releaseLines(const std::vector<EditRecord>& dropped, Item& leftItem, Item& rightItem,
                               const DiffTable& table) const {
    for (const bool right : {false, true}) {
        BaseItem* side = (right ? rightItem : leftItem).baseItem();
        if (side == nullptr || side->isFolder())
            continue;
        // One set per side: the dropped ids, losing each one found still in use.
        IdSet unused;
        for (const EditRecord& record : dropped)
            addIds(record.rows->rows, right, unused);
        // The table and both stacks each strike out the ids they hold, so an id survives to
        // removeExtraLine only if all three lack it.
        keepUnused(table.rows, right, unused);
        keepUnused(undoRecords, right, unused);
        keepUnused(redoRecords, right, unused);
        for (const int32_t id : unused)
            side->removeExtraLine(id);
    }
}
