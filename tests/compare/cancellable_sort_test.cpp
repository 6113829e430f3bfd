/*
 * Sorts shuffled entry lists by size through cancellableSort, then checks the resulting order and
 * the progress reports made on the way. RecordingStatus keeps each report and can turn one of them
 * into a stop request. One run without a stop counts the reports, and later runs then stop at each
 * of them in turn.
 */
#include "compare/cancellable_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "util/status_io.h"

namespace {

// Records every position reported; asks to stop at report `stopAt` (never
// when 0).
class RecordingStatus final : public StatusIO {
public:
    explicit RecordingStatus(size_t stopAt = 0) : stopAt_(stopAt) {}

    bool progress(int total, int done) override {
        totals.push_back(total);
        positions.push_back(done);
        // The push comes first, so the size counts the current report and is at least 1, which a
        // stopAt of 0 can't equal.
        return positions.size() == stopAt_;
    }
    bool poll() override { return false; }
    bool isLive() override { return false; }
    bool aborted() override { return false; }

    std::vector<int> totals;
    std::vector<int> positions;

private:
    size_t stopAt_;
};

std::vector<FFPtr> shuffledEntries(size_t count) {
    std::vector<FFPtr> entries;
    for (size_t i = 0; i < count; ++i) {
        const std::wstring name = L"f" + std::to_wstring(i);
        entries.push_back(std::make_shared<FF>(0x20, 0, packDateWord(2024, 1, 1), 0, name.c_str(), i, 0));
    }
    // The fixed seed gives the same order for the same count, so a report number found in one run
    // means the same point in the next.
    std::shuffle(entries.begin(), entries.end(), std::mt19937(5));
    return entries;
}

TEST(CancellableSort, SortsAndReportsWithinItsShareOfTheStep) {
    const EntryOrder bySize{lessAscending, SortKey::Size};
    std::vector<FFPtr> silent = shuffledEntries(5000);
    EXPECT_TRUE(cancellableSort(silent, bySize, nullptr, 0, 100));
    EXPECT_TRUE(std::is_sorted(silent.begin(), silent.end(), bySize));

    std::vector<FFPtr> entries = shuffledEntries(5000);
    RecordingStatus status;
    ASSERT_TRUE(cancellableSort(entries, bySize, &status, 700, 300));
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), bySize));
    ASSERT_GT(status.positions.size(), 10u);
    EXPECT_TRUE(std::is_sorted(status.positions.begin(), status.positions.end()));
    EXPECT_GE(status.positions.front(), 700);
    // 700 already done plus this sort's share of 300 gives 1000, which is also the total in every
    // report.
    EXPECT_EQ(status.positions.back(), 1000);
    EXPECT_TRUE(std::all_of(status.totals.begin(), status.totals.end(), [](int total) { return total == 1000; }));
}

TEST(CancellableSort, StopsAtAnyReport) {
    const EntryOrder bySize{lessAscending, SortKey::Size};
    RecordingStatus counter;
    std::vector<FFPtr> counted = shuffledEntries(3000);
    ASSERT_TRUE(cancellableSort(counted, bySize, &counter, 0, 180));
    for (size_t stopAt = 1; stopAt <= counter.positions.size(); ++stopAt) {
        std::vector<FFPtr> entries = shuffledEntries(3000);
        RecordingStatus status(stopAt);
        EXPECT_FALSE(cancellableSort(entries, bySize, &status, 0, 180)) << stopAt;
        // Equality also shows that no report follows the one that asked to stop.
        EXPECT_EQ(status.positions.size(), stopAt);
    }
}

}  // namespace
