#pragma once
// Turns the partner links the line matcher left in two line tables into the
// rows of a difference table: equal runs, changed pairs on one row, deleted
// and inserted lines.
#include "item/line_cursor.h"

class DiffTable;
class StatusIO;

class RowEmitter {
public:
    RowEmitter(DiffItem& left, DiffItem& right, DiffTable& table, StatusIO& status);

    // Emits the rows for the two lines under the cursors and moves on; false
    // only when the status asked to abort.
    bool step();
    // Appends an equal run from the cursors on, joining the equal lines that
    // follow; false only on abort.
    bool emitEqualRun();

    // True while both cursors stand on lines.
    bool bothInside() const;
    LineCursor& left() { return leftCursor; }
    LineCursor& right() { return rightCursor; }

private:
    // Links the two lines under the cursors, first unlinking partners they
    // had elsewhere so that every link stays mutual.
    void link();

    LineCursor leftCursor;
    LineCursor rightCursor;
    DiffTable& table;
    StatusIO& status;
};
