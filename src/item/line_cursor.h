#pragma once
// A position in a line table, used by every walk over lines. Moving within a
// chunk is a pointer increment; only a chunk change seeks.
#include <cstdint>

#include "item/diff_item.h"
#include "item/match_writer.h"

class LineCursor {
public:
    // The chunk index is 16 bits wide: no line at or past this is reachable.
    static constexpr int64_t MaxLines = int64_t{65536} << LineChunk::Shift;

    explicit LineCursor(DiffItem& item) : item_(&item) {}

    // Stands on line `index`; false (and no entry) when there is none.
    bool seek(int32_t index) {
        entry_ = nullptr;
        line_ = index;
        if (index < 0 || index >= MaxLines)
            return false;
        std::deque<LineChunk>& chunks = item_->chunks();
        const uint32_t chunk = static_cast<uint32_t>(index) >> LineChunk::Shift;
        if (chunk >= chunks.size())
            return false;
        chunk_ = static_cast<uint16_t>(chunk);
        chunkCount_ = static_cast<uint16_t>(chunks[chunk].count);
        inChunk_ = static_cast<uint16_t>(index & LineChunk::Mask);
        if (inChunk_ >= chunkCount_)
            return false;
        entry_ = &chunks[chunk].entries[inChunk_];
        return true;
    }

    // Moves to the following line; true while it exists and is below the
    // range end.
    bool next() {
        if (entry_ == nullptr || line_ >= rangeEnd_)
            return false;
        if (++inChunk_ < chunkCount_) {
            ++entry_;
            ++line_;
        } else if (!seek(line_ + 1)) {
            // Past the table's end: a range end beyond it must not hand out
            // a missing entry as a line.
            return false;
        }
        return line_ < rangeEnd_;
    }

    void setRange(int32_t begin, int32_t end) {
        rangeBegin_ = begin;
        rangeEnd_ = end;
    }
    void setRangeEnd(int32_t end) { rangeEnd_ = end; }

    // Stands on a line of its range.
    bool insideRange() const { return entry_ != nullptr && line_ >= rangeBegin_ && line_ < rangeEnd_; }

    LineEntry* entry() const { return entry_; }
    int32_t line() const { return line_; }
    int32_t rangeBegin() const { return rangeBegin_; }
    int32_t rangeEnd() const { return rangeEnd_; }
    DiffItem& item() const { return *item_; }
    LinePosition position() const { return LinePosition{entry_, line_}; }

private:
    LineEntry* entry_ = nullptr;
    uint16_t chunk_ = 0;
    uint16_t chunkCount_ = 0;
    uint16_t inChunk_ = 0;
    int32_t rangeBegin_ = 0;
    int32_t line_ = -1;
    int32_t rangeEnd_ = 0;
    DiffItem* item_;
};
