#pragma once
// How the line matcher records a matched pair of lines: by linking the two
// line entries to each other.
#include <cstdint>

#include "item/line_entry.h"

// The line a cursor stands on: its entry (null when the cursor stands on no
// line) and its index. A line cursor hands this out; the writer needs no more.
struct LinePosition {
    LineEntry* entry = nullptr;
    int32_t line = -1;
};

class MatchWriter {
public:
    virtual ~MatchWriter() = default;
    // Records that the left line matches the right one; either may stand on
    // no line.
    virtual void write(const LinePosition& left, const LinePosition& right) = 0;
};

// Stores each side's partner index in the other side's LineEntry::link.
class InplaceMatchWriter final : public MatchWriter {
public:
    void write(const LinePosition& left, const LinePosition& right) override;

    // The one writer the text comparison uses; it holds no state, so all
    // threads share it.
    static InplaceMatchWriter& shared();
};
