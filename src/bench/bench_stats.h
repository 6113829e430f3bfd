#pragma once
// Statistics of the timed runs, in milliseconds.
#include <vector>

namespace bench {

struct MinMedian {
    double min = 0;
    double median = 0;
};

// With three or more runs the first (warm-up) is dropped; an empty series
// gives 0 and 0.
MinMedian min_median(const std::vector<double>& series);

// The median of every value given (the mean of the middle two for an even
// count); 0 for none.
double median(std::vector<double> series);

}  // namespace bench
