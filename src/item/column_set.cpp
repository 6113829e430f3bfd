/*
 * Formats a listing row as text of fixed-width cells. The builder walks the columns in order, asks
 * its callback for each shown cell and records the widest content on the way, so building a row
 * also changes the column set it points to.
 */
#include "item/column_set.h"

#include <algorithm>

#include "util/str.h"

namespace {

const ColumnDef kFileItemColumn{filling_column_width, 2, {}, 0};
ColumnSet gEmptyColumnSet;

}  // namespace

const ColumnDef& fileItemColumn() {
    return kFileItemColumn;
}

ColumnSet& emptyColumnSet() {
    return gEmptyColumnSet;
}

std::optional<std::string> RowTextBuilder::build(uint32_t row) const {
    std::string text;
    // Returns before columns is touched, so a null set is allowed when there is nothing to show.
    if (count <= 0)
        return text;
    size_t reserved = 8;
    // The limit protects only this size estimate; a count beyond the set still throws at the
    // lookup below.
    const size_t known = std::min<size_t>(static_cast<size_t>(count), columns->size());
    for (size_t i = 0; i < known; ++i)
        reserved += static_cast<size_t>(columns->columns()[i].width);
    text.reserve(reserved);

    bool leadingBlank = false;
    for (int32_t i = 0; i < count; ++i) {
        const auto index = static_cast<uint16_t>(i);
        ColumnDef& column = columns->at(index);
        int32_t width = column.width;
        if (width == 0)
            continue;
        const std::optional<std::string> cell = cellText(row, index);
        if (!cell)
            break;
        // The separating blank is part of the width: a column of width 10 gives one blank and 9
        // characters, a joined one all 10.
        if ((column.flags & column_flags::Joined) == 0) {
            if (text.empty())
                leadingBlank = true;
            text.push_back(' ');
            --width;
        }
        const auto chars = static_cast<int64_t>(str::utf8_char_count(*cell));
        if (chars > 0 && chars > column.maxContentWidth)
            column.maxContentWidth = static_cast<int32_t>(chars);
        str::append_fitted(text, *cell, static_cast<size_t>(width), (column.flags & column_flags::RightAligned) != 0);
    }
    // Only the blank before the first shown column goes: a first column joined
    // to a hidden one starts with its text.
    if (leadingBlank)
        text.erase(0, 1);
    return text;
}
