#include "compare/line_hash_index.h"

#include <bit>

namespace {

// 2^64 divided by the golden ratio, odd.
constexpr uint64_t kFibonacciMultiplier = 0x9E3779B97F4A7C15ull;

}  // namespace

size_t LineHashIndex::home(uint64_t hash) const {
    // Fibonacci hashing spreads hashes that differ only in their low bits.
    return shift_ >= 64 ? 0 : static_cast<size_t>((hash * kFibonacciMultiplier) >> shift_);
}

int32_t LineHashIndex::findOrAdd(uint64_t hash) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(hash);; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.count == 0) {
            slot.hash = hash;
            return static_cast<int32_t>(i);
        }
        if (slot.hash == hash)
            return static_cast<int32_t>(i);
    }
}

void LineHashIndex::build(const std::vector<Line>& lines) {
    // At most half full, so that probes stay short.
    const size_t capacity = std::bit_ceil(lines.size() * 2 + 2);
    shift_ = 64 - std::countr_zero(capacity);
    slots_.assign(capacity, Slot{});
    slotOfLine_.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t slot = findOrAdd(lines[i].hash);
        ++slots_[static_cast<size_t>(slot)].count;
        slotOfLine_[i] = slot;
    }
    int32_t next = 0;
    for (Slot& slot : slots_) {
        slot.begin = next;
        slot.scan = next;  // used as the fill point below, then reset
        next += slot.count;
    }
    positions_.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        positions_[static_cast<size_t>(slots_[static_cast<size_t>(slotOfLine_[i])].scan++)] = lines[i].position;
    for (Slot& slot : slots_)
        slot.scan = slot.begin;
}

int32_t LineHashIndex::find(uint64_t hash) const {
    if (slots_.empty())
        return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(hash);; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.count == 0)
            return -1;
        if (slot.hash == hash)
            return static_cast<int32_t>(i);
    }
}

int32_t LineHashIndex::nextAtOrAfter(int32_t slotIndex, int32_t from, int32_t limit) {
    Slot& slot = slots_[static_cast<size_t>(slotIndex)];
    const int32_t end = slot.begin + slot.count;
    while (slot.scan < end && positions_[static_cast<size_t>(slot.scan)] < from)
        ++slot.scan;
    if (slot.scan == end)
        return -1;
    const int32_t position = positions_[static_cast<size_t>(slot.scan)];
    return position < limit ? position : -1;
}
