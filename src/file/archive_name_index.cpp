/*
 * Finds an entry by its folder and exact name through a hash table with linear probing. A slot
 * holds an entry's position plus one, with 0 for empty, and names are compared in `entries_`
 * itself. An indexed entry must therefore keep its position, parent and name.
 */
#include "file/archive_name_index.h"

#include <functional>
#include <stdexcept>

ArchiveNameIndex::ArchiveNameIndex(const std::vector<FFPtr>& entries) : entries_(entries), slots_(kFirstCapacity, 0) {
    for (size_t position = 0; position < entries_.size(); ++position)
        if (entries_[position])
            add(position);
}

uint64_t ArchiveNameIndex::keyHash(const FF* parent, std::wstring_view name) {
    // The folder's address only tells names of different folders apart; the
    // finishing mix spreads it and the name's hash over every bit of a slot.
    uint64_t hash = std::hash<std::wstring_view>()(name) ^ reinterpret_cast<uintptr_t>(parent);
    hash ^= hash >> 30;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 27;
    hash *= 0x94D049BB133111EBull;
    hash ^= hash >> 31;
    return hash;
}

// Only a match or an empty slot ends the search, so the table must never be full; `add` grows it
// beforehand. The mask works as a remainder only for a power of two, which doubling preserves.
size_t ArchiveNameIndex::find(const FF* parent, std::wstring_view name) const {
    const size_t mask = slots_.size() - 1;
    for (size_t slot = keyHash(parent, name) & mask;; slot = (slot + 1) & mask) {
        const uint32_t stored = slots_[slot];
        if (stored == 0)
            return kNotFound;
        const FF& entry = *entries_[stored - 1];
        if (entry.parent.get() == parent && entry.name == name)
            return stored - 1;
    }
}

// Does not look for an equal name: a second one takes a slot of its own.
void ArchiveNameIndex::place(uint32_t stored) {
    const FF& entry = *entries_[stored - 1];
    const size_t mask = slots_.size() - 1;
    size_t slot = keyHash(entry.parent.get(), entry.name) & mask;
    while (slots_[slot] != 0)
        slot = (slot + 1) & mask;
    slots_[slot] = stored;
}

void ArchiveNameIndex::grow() {
    std::vector<uint32_t> old(slots_.size() * 2, 0);
    // After the swap `slots_` is the empty, doubled table that `place` fills, and `old` holds the
    // former slots.
    old.swap(slots_);
    for (const uint32_t stored : old)
        if (stored != 0)
            place(stored);
}

void ArchiveNameIndex::add(size_t position) {
    if (position >= kMaxEntries)
        throw std::length_error("the archive lists more entries than can be indexed");
    // Counts the entry about to be added, and grows before it is placed.
    if ((count_ + 1) * 100 > slots_.size() * kMaxLoadPercent)
        grow();
    place(static_cast<uint32_t>(position + 1));
    ++count_;
}
