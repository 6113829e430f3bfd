/*
 * Works out how many bytes an archive may unpack to, counts the bytes handed on against that
 * limit, and words the refusals.
 */
#include "file/archive_reading_bound.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

constexpr int kMebibyteShift = 20;
constexpr int kGibibyteShift = 30;

// A 1 MiB archive gives 1 GiB by ratio, so the 16 GiB floor applies; 100 MiB gives 100 GiB. The
// division test keeps the product from wrapping round to a small limit.
uint64_t unpackLimitOf(uint64_t archiveSize) {
    const uint64_t ratioLimit = archiveSize > UINT64_MAX / ArchiveReadingBound::kMaxUnpackRatio
                                    ? UINT64_MAX
                                    : archiveSize * ArchiveReadingBound::kMaxUnpackRatio;
    return std::max(ratioLimit, ArchiveReadingBound::kUnpackedFloor);
}

}  // namespace

ArchiveReadingBound::ArchiveReadingBound(uint64_t archiveSize)
    : allowance_(kMaxArchiveReadingBytes), unpackLimit_(unpackLimitOf(archiveSize)) {}

bool ArchiveReadingBound::unpack(uint64_t bytes) {
    // unpacked_ never exceeds the limit, so the subtraction cannot wrap, as a sum could. A refusal
    // fills the count, so later nonzero amounts are refused too.
    if (bytes > unpackLimit_ - unpacked_) {
        unpacked_ = unpackLimit_;
        unpackRefused_ = true;
        return false;
    }
    unpacked_ += bytes;
    return true;
}

std::string ArchiveReadingBound::memoryRefusal() const {
    return fmt::format("reading it takes more than {} MiB of memory, the most an archive may take",
                       kMaxArchiveReadingBytes >> kMebibyteShift);
}

std::string ArchiveReadingBound::unpackRefusal() const {
    return fmt::format(
        "its members unpack to more than {} bytes, the most an archive may unpack to ({} times its "
        "size, at least {} GiB)",
        unpackLimit_, kMaxUnpackRatio, kUnpackedFloor >> kGibibyteShift);
}
