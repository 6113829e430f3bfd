/*
 * Walks two line tables side by side and appends a row for each line or pair of lines passed. A
 * step compares where each current line's partner lies with where the other cursor stands, and
 * from that picks an equal run, a changed pair or a line on one side only. Links are altered on
 * the way when equal lines meet that were not linked to each other.
 */
#include "compare/row_emitter.h"

#include "compare/diff_table.h"
#include "util/status_io.h"

namespace {

// Clears the link of line `index` when it still points at `partner`.
void dropBackLink(DiffItem& item, int32_t index, int32_t partner) {
    // A cursor of its own leaves the emitter's cursors where they are.
    LineCursor cursor(item);
    if (index >= 0 && cursor.seek(index) && cursor.entry()->link == partner)
        cursor.entry()->link = -1;
}

}  // namespace

RowEmitter::RowEmitter(DiffItem& left, DiffItem& right, DiffTable& table_, StatusIO& status_)
    : leftCursor(left), rightCursor(right), table(table_), status(status_) {
    leftCursor.setRange(0, left.lineCount());
    rightCursor.setRange(0, right.lineCount());
    leftCursor.seek(0);
    rightCursor.seek(0);
}

bool RowEmitter::bothInside() const {
    return leftCursor.insideRange() && rightCursor.insideRange();
}

void RowEmitter::link() {
    LineEntry& l = *leftCursor.entry();
    LineEntry& r = *rightCursor.entry();
    const int32_t i = leftCursor.line();
    const int32_t j = rightCursor.line();
    // If left 3 was linked to right 7 and now meets right 5, right 7 is set back to -1. This must
    // happen before the old links are overwritten.
    if (l.link != j)
        dropBackLink(rightCursor.item(), l.link, i);
    if (r.link != i)
        dropBackLink(leftCursor.item(), r.link, j);
    l.link = j;
    r.link = i;
}

// Both cursors must stand on lines. A link below the other cursor means no partner (-1) or one
// already passed.
bool RowEmitter::step() {
    const int32_t i = leftCursor.line();
    const int32_t j = rightCursor.line();
    const int32_t pl = leftCursor.entry()->link;
    const int32_t pr = rightCursor.entry()->link;

    if (pl == -1 && leftCursor.entry()->hash == rightCursor.entry()->hash) {
        link();
        if (status.step())
            return false;
        return emitEqualRun();
    }
    if (pl < j) {
        // The right line's partner is still ahead on the left, so the left line gets a row alone
        // and the right one waits.
        if (pr >= i) {
            table.appendRow(i, -1);
            leftCursor.next();
        } else if (leftCursor.entry()->hash == rightCursor.entry()->hash) {
            // Partners already passed, but the two lines are equal: a row of
            // equal lines is never a change.
            link();
            if (status.step())
                return false;
            return emitEqualRun();
        } else {
            table.appendRow(i, j);
            leftCursor.next();
            rightCursor.next();
        }
        return true;
    }
    if (pr < i) {
        table.appendRow(-1, j);
        rightCursor.next();
        return true;
    }
    if (pl == j)
        return emitEqualRun();
    // The partners cross: give up the shorter way round.
    if (pl - j > pr - i) {
        // With left 10 linked to right 25 and right 20 linked to left 12, the ways are 5 and 2
        // lines long. Left 10 and 11 get rows alone, then left 12 faces right 20. A tie passes
        // over right lines instead.
        for (int32_t k = i; k < pr; ++k)
            table.appendRow(k, -1);
        leftCursor.seek(pr);
    } else {
        for (int32_t k = j; k < pl; ++k)
            table.appendRow(-1, k);
        rightCursor.seek(pl);
    }
    return true;
}

bool RowEmitter::emitEqualRun() {
    table.setRunFlags(0);
    for (;;) {
        table.appendRow(leftCursor.line(), rightCursor.line());
        leftCursor.next();
        rightCursor.next();
        if (!bothInside())
            break;
        const int32_t next = leftCursor.entry()->link;
        // An unlinked equal line joins the run, but one whose partner is elsewhere ends it and is
        // left to the next step.
        if ((next != -1 && next != rightCursor.line()) || leftCursor.entry()->hash != rightCursor.entry()->hash)
            break;
        link();
        if (status.step()) {
            // Both exits put Different back, since the 0 is meant for this run's rows only.
            table.setRunFlags(RowFlags::Different);
            return false;
        }
    }
    table.setRunFlags(RowFlags::Different);
    return true;
}
