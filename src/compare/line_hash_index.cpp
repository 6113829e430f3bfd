#include "compare/line_hash_index.h"

#include <bit>
#include <cstddef>

namespace {

// 2^64 divided by the golden ratio, odd.
constexpr uint64_t kFibonacciMultiplier = 0x9E3779B97F4A7C15ull;
// Slots of a new index, a power of two; it doubles from there.
constexpr size_t kFirstCapacity = 16;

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

void LineHashIndex::rehash(size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    shift_ = 64 - std::countr_zero(capacity);
    for (const Slot& slot : old) {
        if (slot.count == 0)
            continue;
        const int32_t at = findOrAdd(slot.hash);
        slots_[static_cast<size_t>(at)].count = slot.count;
    }
}

void LineHashIndex::build(const std::vector<Line>& lines) {
    // At most half full, so that probes stay short; the table doubles as
    // distinct hashes come.
    slots_.clear();
    used_ = 0;
    rehash(kFirstCapacity);
    for (const Line& line : lines) {
        if (2 * (used_ + 1) > slots_.size())
            rehash(2 * slots_.size());
        Slot& slot = slots_[static_cast<size_t>(findOrAdd(line.hash))];
        if (slot.count++ == 0)
            ++used_;
    }
    int32_t next = 0;
    for (Slot& slot : slots_) {
        slot.begin = next;
        slot.scan = next;  // used as the fill point below, then reset
        next += slot.count;
    }
    positions_.resize(lines.size());
    for (const Line& line : lines)
        positions_[static_cast<size_t>(slots_[static_cast<size_t>(find(line.hash))].scan++)] = line.position;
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
