/*
 * Turns a sort's comparison count into progress on a per mille scale and passes on the status's
 * wish to stop.
 */
#include "compare/cancellable_sort.h"

#include <cmath>

#include "util/status_io.h"

namespace cancellable_sort_detail {
namespace {

// Comparisons of an introspective sort per n log2 n, for the progress scale.
constexpr double kComparisonsPerNLogN = 1.4;
constexpr int kPermilleScale = 1000;

}  // namespace

int64_t estimatedComparisons(size_t n) {
    const double count = static_cast<double>(n);
    // Treating small counts as 2 and adding 1 keeps the total positive for the division in
    // reportProgress: no elements give 1, two give 2 + 1 = 3.
    return static_cast<int64_t>(std::floor(count * kComparisonsPerNLogN * std::log2(std::max(count, 2.0)))) + 1;
}

bool reportProgress(StatusIO& status, uint64_t count, int64_t total, int start, int width) {
    // The total is an estimate, so a longer sort is held at start + width.
    const int64_t reached = std::min<int64_t>(static_cast<int64_t>(count), total);
    return status.progress(kPermilleScale, start + static_cast<int>(reached * width / total));
}

bool reportDone(StatusIO* status, int start, int width) {
    return status == nullptr || !status->progress(kPermilleScale, start + width);
}

}  // namespace cancellable_sort_detail

bool cancellableSort(std::vector<FFPtr>& range, const EntryOrder& order, StatusIO* status, int start, int width) {
    return cancellableSortBy(range, order, status, start, width);
}
