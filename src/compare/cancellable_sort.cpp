#include "compare/cancellable_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "util/status_io.h"

namespace {

// Comparisons between two progress reports.
constexpr uint64_t kComparisonsPerReport = 1024;
// Comparisons of an introspective sort per n log2 n, for the progress scale.
constexpr double kComparisonsPerNLogN = 1.4;
constexpr int kPermilleScale = 1000;

struct SortAborted {};

int64_t estimatedComparisons(size_t n) {
    const double count = static_cast<double>(n);
    return static_cast<int64_t>(std::floor(count * kComparisonsPerNLogN * std::log2(std::max(count, 2.0)))) + 1;
}

}  // namespace

bool cancellableSort(std::vector<FFPtr>& range, const EntryOrder& order, StatusIO* status, int start, int width) {
    const int64_t total = estimatedComparisons(range.size());
    uint64_t count = 0;
    auto counted = [&](const FFPtr& a, const FFPtr& b) {
        if (++count % kComparisonsPerReport == 0 && status != nullptr) {
            const int64_t reached = std::min<int64_t>(static_cast<int64_t>(count), total);
            if (status->progress(kPermilleScale, start + static_cast<int>(reached * width / total)))
                throw SortAborted{};
        }
        return order(a, b);
    };
    try {
        std::sort(range.begin(), range.end(), counted);
    } catch (const SortAborted&) {
        return false;
    }
    if (status == nullptr)
        return true;
    return !status->progress(kPermilleScale, start + width);
}
