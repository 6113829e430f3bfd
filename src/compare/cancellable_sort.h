#pragma once
// A sort of folder entries that reports progress and can be stopped from its
// status. A stopped sort leaves the range unusable: elements may have been
// moved out into the sort's temporaries, so the caller discards the range
// without reading it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "file/entry_order.h"

class StatusIO;

namespace cancellable_sort_detail {

struct SortAborted {};

// Comparisons between two progress reports.
constexpr uint64_t kComparisonsPerReport = 1024;

int64_t estimatedComparisons(size_t n);
// Reports the progress of `count` comparisons of about `total`; true when the
// status asks to stop.
bool reportProgress(StatusIO& status, uint64_t count, int64_t total, int start, int width);
bool reportDone(StatusIO* status, int start, int width);

}  // namespace cancellable_sort_detail

// Sorts `range` by `less` (unstable). With a status, progress runs from
// `start` to `start + width` per mille of the current step, one report per
// 1024 comparisons. False when the status asked to stop.
template <typename T, typename Less>
bool cancellableSortBy(std::vector<T>& range, const Less& less, StatusIO* status, int start, int width) {
    namespace detail = cancellable_sort_detail;
    const int64_t total = detail::estimatedComparisons(range.size());
    uint64_t count = 0;
    auto counted = [&](const T& a, const T& b) {
        if (++count % detail::kComparisonsPerReport == 0 && status != nullptr &&
            detail::reportProgress(*status, count, total, start, width))
            throw detail::SortAborted{};
        return less(a, b);
    };
    try {
        std::sort(range.begin(), range.end(), counted);
    } catch (const detail::SortAborted&) {
        return false;
    }
    return detail::reportDone(status, start, width);
}

bool cancellableSort(std::vector<FFPtr>& range, const EntryOrder& order, StatusIO* status, int start, int width);
