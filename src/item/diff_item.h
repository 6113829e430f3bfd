#pragma once
// An item compared line by line: a table of one LineEntry per line, stored in
// chunks of 512 so that a line is found by a shift and a mask. The chunks
// lie apart, so the table grows without ever being copied: a copy would hold
// the old and the new table at once.
#include <array>
#include <cstdint>
#include <deque>

#include "file/line_sink.h"
#include "item/base_item.h"
#include "item/line_entry.h"

struct LineChunk {
    static constexpr int32_t Capacity = 512;
    static constexpr int32_t Shift = 9;
    static constexpr int32_t Mask = Capacity - 1;

    std::array<LineEntry, Capacity> entries{};
    int16_t count = 0;
};

class DiffItem : public BaseItem {
public:
    // Appends {hash, link -1, offset}; answers the widest line so far.
    int32_t appendLine(int32_t offset, int32_t width, uint64_t hash);
    // Line `index` gets another hash, and the widest line counts its width.
    // Throws std::out_of_range for a line the table does not hold.
    void replaceLine(int32_t index, int32_t width, uint64_t hash);
    // Every load starts here.
    void clearLines();

    // The source offset of line `index`; the line count gives endOffset().
    // Throws std::out_of_range for any other index without an offset.
    virtual int32_t lineOffset(int32_t index);
    // The offset just after the last line.
    virtual int32_t endOffset();
    // The ignore-case byte of the line texts, for items whose texts the line
    // comparison may read; null when it may not.
    virtual const bool* lineTextOptions() const;
    // Recomputes the hashes of [from, to) at a granularity level; false when
    // the item cannot.
    virtual bool rehashRange(int32_t from, int32_t to, int16_t level);

    int32_t lineCount() const override { return lineCount_; }
    int32_t rowCount() const override { return lineCount(); }

    int32_t widestLine() const { return widestLine_; }
    // Entry pointers into these stay valid across an append.
    std::deque<LineChunk>& chunks() { return chunks_; }
    const std::deque<LineChunk>& chunks() const { return chunks_; }

private:
    std::deque<LineChunk> chunks_;
    int32_t lineCount_ = 0;
    int32_t widestLine_ = 0;
};

// An item's line table as a loader fills it.
class DiffItemLines final : public LineSink {
public:
    explicit DiffItemLines(DiffItem& item) : item_(item) {}

    int32_t lineCount() const override { return item_.lineCount(); }
    void appendLine(int32_t offset, int32_t width, uint64_t hash) override { item_.appendLine(offset, width, hash); }
    int32_t lineOffset(int32_t index) override { return item_.lineOffset(index); }
    void replaceLine(int32_t index, int32_t width, uint64_t hash) override { item_.replaceLine(index, width, hash); }

private:
    DiffItem& item_;
};
