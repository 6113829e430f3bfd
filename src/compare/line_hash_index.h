#pragma once
// Where each line hash occurs on one side of a range: its positions in
// increasing order, with a scan index per hash that only moves forward, so
// that matching lines in order passes each position at most once.
#include <cstddef>
#include <cstdint>
#include <vector>

class LineHashIndex {
public:
    struct Line {
        uint64_t hash;
        int32_t position;
    };

    // Indexes `lines`, given in increasing position; forgets the last index.
    void build(const std::vector<Line>& lines);

    // The slot of `hash`, or -1 when no line has it.
    int32_t find(uint64_t hash) const;
    // The first position of the slot's hash at or after `from` and below
    // `limit`, or -1. Positions below `from` are passed for good.
    int32_t nextAtOrAfter(int32_t slot, int32_t from, int32_t limit);

    // A flag per hash for the caller, cleared by build().
    void mark(int32_t slot) { slots_[static_cast<size_t>(slot)].marked = true; }
    bool marked(int32_t slot) const { return slots_[static_cast<size_t>(slot)].marked; }

private:
    struct Slot {
        uint64_t hash = 0;
        int32_t begin = 0;
        int32_t count = 0;  // 0: free
        int32_t scan = 0;
        bool marked = false;
    };

    size_t home(uint64_t hash) const;
    int32_t findOrAdd(uint64_t hash);
    // A table of `capacity` slots (a power of two) holding the hashes and
    // counts of the slots in use.
    void rehash(size_t capacity);

    // Sized by the distinct hashes, not the lines: a range of a million equal
    // lines takes one slot.
    std::vector<Slot> slots_;
    size_t used_ = 0;
    std::vector<int32_t> positions_;
    int shift_ = 64;
};
