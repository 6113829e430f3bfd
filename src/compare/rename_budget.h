#pragma once
// The bound on the work of finding moved and renamed entries in one build:
// every name score (and every candidate folder looked up for a moved file)
// costs one unit. Once a piece of work does not fit, no further piece is
// started, and that is logged once.
#include <cstdint>

class RenameBudget {
public:
    static constexpr uint64_t kScoresPerListedEntry = 64;
    static constexpr uint64_t kMinimumScores = 4'000'000;

    // The budget of a build over this many entries of both sides.
    static uint64_t forListedEntries(uint64_t listedEntries);

    explicit RenameBudget(uint64_t scores) : left_(scores) {}

    // True when `scores` more fit, and they are then spent.
    bool spend(uint64_t scores);
    bool exhausted() const { return exhausted_; }
    uint64_t left() const { return left_; }

private:
    uint64_t left_;
    bool exhausted_ = false;
};
