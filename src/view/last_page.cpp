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
    // Rows are shown in table order: from a top row past the last page's top
    // fewer shown rows follow than the page holds.
    const int32_t lastTop = last_page_top(model, wholeRows, hideMatching);
    return lastTop >= 0 && top > lastTop ? lastTop : top;
}
