#pragma once
// The entries of an archive listing found again by their folder and name. A
// name in a folder holds one entry, a file or a folder, as on a disk. The
// table keeps positions in the listing, not names, so an archive of many
// members costs a few bytes a member here.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "file/folder_entry.h"

class ArchiveNameIndex {
public:
    static constexpr size_t kNotFound = std::numeric_limits<size_t>::max();
    // Positions are kept in 32 bits: a listing this long would take far
    // more memory than its entries could ever have.
    static constexpr size_t kMaxEntries = std::numeric_limits<uint32_t>::max() - 1;
    // The table doubles before more than half its slots are taken, so it
    // holds two to four slots (8 to 16 bytes) for each entry of the listing,
    // however many members the archive has.
    static constexpr size_t kMaxLoadPercent = 50;

    // Indexes the entries `entries` already holds.
    explicit ArchiveNameIndex(const std::vector<FFPtr>& entries);

    // The position of the entry named `name` in the folder `parent` (null
    // for the top), or kNotFound.
    size_t find(const FF* parent, std::wstring_view name) const;
    // Indexes the entry at `position` under its parent and name, which no
    // other indexed entry has. An entry put in its place later keeps both.
    // Throws std::length_error past kMaxEntries.
    void add(size_t position);

private:
    // Slots of an empty table, enough for a small archive without growing.
    static constexpr size_t kFirstCapacity = 64;

    static uint64_t keyHash(const FF* parent, std::wstring_view name);
    void grow();
    void place(uint32_t stored);

    const std::vector<FFPtr>& entries_;
    // Position + 1 of an entry; 0 marks a free slot. The size is a power of two.
    std::vector<uint32_t> slots_;
    size_t count_ = 0;
};
