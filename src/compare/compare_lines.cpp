#include "compare/compare_lines.h"

#include <algorithm>

#include "compare/anchor_matcher.h"
#include "compare/diff_table.h"
#include "compare/line_text_passes.h"
#include "compare/row_emitter.h"
#include "item/diff_item.h"
#include "item/match_writer.h"
#include "util/status_io.h"

// Match the two tables, turn the links into rows, then, for text items, slide
// changed blocks and pair changed lines.
bool compareLines(DiffItem& left, DiffItem& right, DiffTable& table, StatusIO& status, uint16_t levelLimit) {
    const int32_t leftLines = left.lineCount();
    const int32_t rightLines = right.lineCount();
    if (status.isLive())
        status.setStepString("comparing");
    status.total = leftLines + rightLines;
    status.done = 0;

    {
        // The matcher's working memory is given back before the rows come.
        AnchorMatcher matcher(left, right, status, InplaceMatchWriter::shared());
        if (!matcher.run(levelLimit))
            return false;
    }

    // The table may hold an earlier comparison. There are at least as many
    // rows as the longer side has lines, and more only where unmatched lines
    // do not pair up.
    table.clearRows();
    table.rows.reserve(static_cast<size_t>(std::max(leftLines, rightLines)));
    table.width = 0;
    table.lastRunFlags = 0;
    table.trailingMarks = 0;
    table.setRunFlags(RowFlags::Different);

    RowEmitter emitter(left, right, table, status);
    while (emitter.bothInside())
        if (!emitter.step())
            return false;
    for (LineCursor& rest = emitter.left(); rest.insideRange(); rest.next())
        table.appendRow(rest.line(), -1);
    for (LineCursor& rest = emitter.right(); rest.insideRange(); rest.next())
        table.appendRow(-1, rest.line());

    table.width = std::max({table.width, left.widestLine(), right.widestLine()});

    const bool* leftOptions = left.lineTextOptions();
    const bool* rightOptions = right.lineTextOptions();
    if (leftOptions != nullptr && rightOptions != nullptr &&
        !runLineTextPasses(left, right, table, status, *leftOptions))
        return false;
    return !status.progress(1, 1);
}
