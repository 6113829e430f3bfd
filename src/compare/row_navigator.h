#pragma once
// Steps through a difference table the way the view scrolls it: n rows down or
// up counting only shown rows, and to the edges of blocks of marked rows.
// A row is marked when it is shown with matching areas hidden (Different or
// NearDifference), in both directions, so stepping down stops at every row
// stepping up stops at, rows changed by an edit included.
#include <cstdint>
#include <functional>

class DiffTable;

class RowNavigator {
public:
    // Called before a row's mark is read; it may change the row's flags (a
    // folder row whose contents are settled on the way).
    using Visit = std::function<void(int32_t row)>;
    // Whether matching areas are shown; read at each call.
    using ShowAll = std::function<bool()>;

    // The table is not owned; its row count is read again at every step, since
    // edits and visits change it between and during calls.
    explicit RowNavigator(const DiffTable& table, Visit visit = {}, ShowAll showAll = {});

    // From max(start, 0): `count` counted rows down (from a hidden row with
    // visibleOnly, the first marked row is not counted as a step), or, for 0,
    // the start when it counts, else the first counted row below it (-1 when
    // none). A start past the end comes back unchanged.
    int32_t nextDifference(int32_t start, int32_t count, bool visibleOnly) const;
    // The count-th counted row below start (the last one there is, or start
    // when none); for 0 the first counted row or -1; below 0 the first counted
    // row whose mark differs from the row above it, or the last counted row.
    int32_t scanForward(int32_t start, int32_t count, bool visibleOnly) const;
    // 0 for a start of 0 or less; `count` counted rows up; for 0, with
    // visibleOnly and a hidden start, the first marked row above it.
    int32_t previousDifference(int32_t start, int32_t count, bool visibleOnly) const;
    // The count-th counted row above start (the topmost one there is); for 0
    // the first counted row above start; below 0 the top of the nearest marked
    // block above start. Start when no row above counts.
    int32_t scanBackward(int32_t start, int32_t count, bool visibleOnly) const;

    const DiffTable& table() const { return table_; }
    // False when matching areas are hidden, so only marked rows are shown.
    bool showsAll() const { return !showAll_ || showAll_(); }
    // Whether the row is shown while matching areas are hidden; false outside
    // the table.
    bool isMarked(int32_t row) const;

private:
    bool isRow(int32_t row) const;
    bool counts(int32_t row, bool visibleOnly) const { return isRow(row) && (!visibleOnly || isMarked(row)); }
    void visit(int32_t row) const {
        if (visit_)
            visit_(row);
    }

    const DiffTable& table_;
    Visit visit_;
    ShowAll showAll_;
};
