#pragma once
// The undo and redo stacks of a compared pair. A record keeps a copy of the
// rows an edit replaced and how many rows stand in their place now, so undo
// and redo are one operation with the stacks exchanged. Lines that edits added
// to the sides' text items are released once no table row and no record
// refers to them any longer.
#include <cstdint>
#include <memory>
#include <vector>

#include "compare/diff_table.h"

class Item;

// The table rows from `start` on, `count` of them, stand where `rows` stood.
struct EditRecord {
    std::unique_ptr<DiffTable> rows;
    int32_t start = 0;
    int32_t count = 0;
};

class EditHistory {
public:
    // The oldest undo record goes when a new one would exceed this.
    static constexpr size_t MaxUndoRecords = 100;

    EditHistory() = default;
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // Keeps a copy of `count` rows from `start` before an edit changes them.
    // The redo records go, and the oldest undo record past the cap; their
    // lines are released unless still used.
    void record(const DiffTable& table, Item& leftItem, Item& rightItem, int32_t start, int32_t count);
    // Moves the newest record of `from` back into the table and its inverse
    // onto `to`; false when `from` is empty.
    static bool replay(DiffTable& table, std::vector<EditRecord>& from, std::vector<EditRecord>& to);
    bool undo(DiffTable& table) { return replay(table, undoRecords, redoRecords); }
    bool redo(DiffTable& table) { return replay(table, redoRecords, undoRecords); }
    // Drops every record, releasing the lines the table no longer uses.
    void clear(Item& leftItem, Item& rightItem, const DiffTable& table);
    // Releases each added line of the dropped records that neither the table
    // nor a kept record uses.
    void releaseLines(const std::vector<EditRecord>& dropped, Item& leftItem, Item& rightItem,
                      const DiffTable& table) const;

    // The newest undo record; the caller keeps one there.
    EditRecord& newest() { return undoRecords.back(); }

    std::vector<EditRecord> undoRecords;
    std::vector<EditRecord> redoRecords;
};
