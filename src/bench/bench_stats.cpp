/*
 * Reduces the timings of repeated runs to a minimum and a median, both taken over the same runs
 * once the warm-up is gone.
 */
#include "bench/bench_stats.h"

#include <algorithm>

namespace bench {
namespace {

// Runs from this count on lose their first, the warm-up.
constexpr size_t kRunsWithWarmup = 3;

}  // namespace

double median(std::vector<double> series) {
    if (series.empty())
        return 0;
    std::sort(series.begin(), series.end());
    const size_t middle = series.size() / 2;
    if (series.size() % 2 == 1)
        return series[middle];
    return (series[middle - 1] + series[middle]) / 2;
}

MinMedian min_median(const std::vector<double>& series) {
    if (series.empty())
        return {};
    // Of 9, 5 and 7 the 9 is dropped, giving minimum 5 and median 6; of two runs both are kept.
    const auto first = series.begin() + (series.size() >= kRunsWithWarmup ? 1 : 0);
    const std::vector<double> kept(first, series.end());
    return {*std::min_element(kept.begin(), kept.end()), median(kept)};
}

}  // namespace bench
