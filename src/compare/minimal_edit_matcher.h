#pragma once
// Matches two sequences of line hashes by a minimal edit script: the longest
// common subsequence, found by the forward and backward search for the middle
// of an optimal path and splitting there, in linear memory.
//
// Two limits keep it from going quadratic on inputs with many differences:
// a rectangle whose search passes `costLimit` edits from each end is split at
// the furthest points reached instead of at an optimal one (the result is then
// close to minimal, not minimal), and once the total work passes the budget
// the rectangles still open are handed back undecided.
#include <cstdint>
#include <span>
#include <vector>

struct MatchedPair {
    int32_t left;
    int32_t right;
};

// A rectangle of positions, end exclusive.
struct MatchRect {
    int32_t leftBegin;
    int32_t leftEnd;
    int32_t rightBegin;
    int32_t rightEnd;
};

class MinimalEditMatcher {
public:
    // Appends the matched pairs (in no particular order) to `pairs` and the
    // rectangles left undecided when `workBudget` ran out (ordered, disjoint,
    // and ordered with the pairs) to `undecided`. Work is counted in
    // compared elements and searched diagonals.
    void match(std::span<const uint64_t> left, std::span<const uint64_t> right, int64_t workBudget,
               std::vector<MatchedPair>& pairs, std::vector<MatchRect>& undecided);

    // Edits searched from each end of one rectangle before it is split at
    // the furthest points instead.
    int32_t costLimit = 1024;

private:
    struct Point {
        int32_t x;
        int32_t y;
    };
    enum class Split { Found, Heuristic, OverBudget };

    // Searches `r` (both sides non-empty, no common first or last element)
    // for split points; Found gives one point on an optimal path, Heuristic
    // one or two points from the cost limit.
    Split findSplit(const MatchRect& r, Point& first, Point& second, bool& two);

    std::span<const uint64_t> a_;
    std::span<const uint64_t> b_;
    int64_t work_ = 0;
    int64_t budget_ = 0;
    // Furthest x reached on each diagonal, forward and backward.
    std::vector<int32_t> forward_;
    std::vector<int32_t> backward_;
    std::vector<MatchRect> stack_;
};
