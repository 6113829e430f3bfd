/*
 * Maintains the chunked line table that loaders fill and comparisons read. Lines are only appended
 * or rehashed in place, so every chunk but the last is full and an index maps directly to its
 * chunk and slot.
 */
#include "item/diff_item.h"

#include <algorithm>
#include <stdexcept>

#include "item/line_cursor.h"

int32_t DiffItem::appendLine(int32_t offset, int32_t width, uint64_t hash) {
    if (chunks_.empty() || chunks_.back().count == LineChunk::Capacity)
        chunks_.emplace_back();
    LineChunk& chunk = chunks_.back();
    chunk.entries[static_cast<size_t>(chunk.count)] = LineEntry{hash, -1, offset};
    ++chunk.count;
    ++lineCount_;
    widestLine_ = std::max(widestLine_, width);
    return widestLine_;
}

void DiffItem::replaceLine(int32_t index, int32_t width, uint64_t hash) {
    LineCursor cursor(*this);
    if (!cursor.seek(index))
        throw std::out_of_range("item position");
    cursor.entry()->hash = hash;
    // The width only grows: replacing an 80 wide line by a 20 wide one leaves 80.
    widestLine_ = std::max(widestLine_, width);
}

void DiffItem::clearLines() {
    chunks_.clear();
    lineCount_ = 0;
    widestLine_ = 0;
}

int32_t DiffItem::lineOffset(int32_t index) {
    LineCursor cursor(*this);
    cursor.seek(index);
    if (index > lineCount_)
        throw std::out_of_range("item position");
    if (cursor.entry() != nullptr && cursor.entry()->sourceOffset >= 0)
        return cursor.entry()->sourceOffset;
    if (index == lineCount_)
        return endOffset();
    throw std::out_of_range("item position");
}

int32_t DiffItem::endOffset() {
    return 0;
}

const bool* DiffItem::lineTextOptions() const {
    return nullptr;
}

bool DiffItem::rehashRange(int32_t, int32_t, int16_t) {
    return false;
}
