#include "view/last_page.h"

#include <algorithm>

#include "compare/diff_table.h"
#include "compare/scroll_model.h"

int32_t last_page_top(IScrollModel& model, int32_t wholeRows, bool hideMatching) {
    const int32_t count = model.table().rowCount();
    if (count <= 0)
        return -1;
    const int32_t last = hideMatching ? model.previousDifference(count, 1, true) : count - 1;
    if (last < 0 || last >= count)
        return -1;
    const int32_t above = std::max(wholeRows, 1) - 1;
    return above > 0 ? model.previousDifference(last, above, hideMatching) : last;
}

int32_t page_filling_top(IScrollModel& model, int32_t wholeRows, bool hideMatching) {
    const int32_t top = model.topRow();
    const int32_t count = model.table().rowCount();
    if (count <= 0)
        return top;
    const int32_t above = std::max(wholeRows, 1) - 1;
    // Down the page's rows from the top row, as filling the page walks them:
    // a shown row below them means the page is full.
    const int32_t first = model.nextDifference(top, 0, hideMatching);
    if (first < 0 || first >= count) {
        const int32_t lastTop = last_page_top(model, wholeRows, hideMatching);
        return lastTop >= 0 ? std::min(top, lastTop) : top;
    }
    // No row below the first one gives -1.
    const int32_t bottom = std::max(above > 0 ? model.nextDifference(first, above, hideMatching) : first, first);
    if (model.nextDifference(bottom, 1, hideMatching) > bottom)
        return top;
    // The page ends with the last shown row: it starts as many shown rows up.
    const int32_t lastTop = above > 0 ? model.previousDifference(bottom, above, hideMatching) : bottom;
    return std::min(top, lastTop);
}
