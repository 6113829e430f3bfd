#pragma once
// What one reading of an archive may take, so that no input holds the
// program however it is made: the memory libarchive allocates for it, and
// the bytes its members unpack to. Every allocation made inside a call to
// libarchive (within) counts against kMaxArchiveReadingBytes, and one past it
// is refused, with the reading; the bytes handed on, holes of sparse members
// and members read only to pass them included, may be kMaxUnpackRatio times
// the archive's size, or kUnpackedFloor where that is more: a few bytes of an
// archive may stand for terabytes of zeros, and a loop in a decoder for
// endless output.
#include <cstdint>
#include <string>

#include "util/memory_allowance.h"

class ArchiveReadingBound {
public:
    // Beyond the largest dictionary a sound archive asks for (7-Zip's
    // 1.5 GiB LZMA window).
    static constexpr uint64_t kMaxArchiveReadingBytes = uint64_t{2} << 30;
    // Below what compressors reach on long runs of zeros (deflate 1032:1 at
    // most, zlib at level 9 about 1029:1, bzip2 and xz far more): a sound
    // archive of little but zeros that unpacks to more than kUnpackedFloor
    // (a .tar.gz of more than 16 GiB of zeros) is refused too. What sound
    // archives of files, or of a mostly empty disk image within the floor,
    // unpack to lies well inside it.
    static constexpr uint64_t kMaxUnpackRatio = 1024;
    static constexpr uint64_t kUnpackedFloor = uint64_t{16} << 30;

    explicit ArchiveReadingBound(uint64_t archiveSize);
    ArchiveReadingBound(const ArchiveReadingBound&) = delete;
    ArchiveReadingBound& operator=(const ArchiveReadingBound&) = delete;

    // Runs a call into libarchive with its allocations counted.
    template <class Call>
    auto within(const Call& call) {
        const MemoryAllowanceScope scope(allowance_);
        return call();
    }
    // An allocation was refused: the reading cannot be trusted to be whole.
    bool metMemoryBound() const { return allowance_.refused(); }
    // Counts bytes handed on; false once they pass the bound.
    bool unpack(uint64_t bytes);
    bool metUnpackBound() const { return unpackRefused_; }

    uint64_t unpackLimit() const { return unpackLimit_; }
    std::string memoryRefusal() const;
    std::string unpackRefusal() const;

private:
    MemoryAllowance allowance_;
    uint64_t unpackLimit_;
    uint64_t unpacked_ = 0;
    bool unpackRefused_ = false;
};
