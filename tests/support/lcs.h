#pragma once
// The length of the longest common subsequence by the textbook table: the
// yardstick for the line matching's results.
#include <algorithm>
#include <cstdint>
#include <vector>

template <class T>
int32_t lcsLength(const std::vector<T>& a, const std::vector<T>& b) {
    std::vector<int32_t> row(b.size() + 1, 0);
    for (const T& x : a) {
        int32_t diagonal = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            const int32_t above = row[j + 1];
            row[j + 1] = x == b[j] ? diagonal + 1 : std::max(row[j], above);
            diagonal = above;
        }
    }
    return row[b.size()];
}
