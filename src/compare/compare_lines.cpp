// The text comparison's driver: match two line tables, turn the links into
// rows, then, for text items, slide changed blocks and pair changed lines.
#include <algorithm>

#include "compare/anchor_matcher.h"
#include "compare/diff_table.h"
#include "compare/line_text_passes.h"
#include "compare/row_emitter.h"
#include "item/diff_item.h"
#include "item/match_writer.h"
#include "util/status_io.h"

bool DiffItem::compareLines(DiffItem& right, DiffTable& table, StatusIO& status, uint16_t levelLimit) {
    const int32_t leftLines = lineCount();
    const int32_t rightLines = right.lineCount();
    if (status.isLive())
        status.setStepString("comparing");
    status.total = leftLines + rightLines;
    status.done = 0;

    AnchorMatcher matcher(*this, right, status, InplaceMatchWriter::shared());
    if (!matcher.run(levelLimit))
        return false;

    // The table may hold an earlier comparison.
    table.clearRows();
    table.rows.reserve(static_cast<size_t>(leftLines) + static_cast<size_t>(rightLines));
    table.width = 0;
    table.lastRunFlags = 0;
    table.trailingMarks = 0;
    table.setRunFlags(RowFlags::Different);

    RowEmitter emitter(*this, right, table, status);
    while (emitter.bothInside())
        if (!emitter.step())
            return false;
    for (LineCursor& rest = emitter.left(); rest.insideRange(); rest.next())
        table.appendRow(rest.line(), -1);
    for (LineCursor& rest = emitter.right(); rest.insideRange(); rest.next())
        table.appendRow(-1, rest.line());

    table.width = std::max({table.width, widestLine(), right.widestLine()});

    const bool* leftOptions = lineTextOptions();
    const bool* rightOptions = right.lineTextOptions();
    if (leftOptions != nullptr && rightOptions != nullptr &&
        !runLineTextPasses(*this, right, table, status, *leftOptions))
        return false;
    return !status.progress(1, 1);
}
