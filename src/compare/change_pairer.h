#pragma once
// Realigns each run of changed rows so that a deleted and an inserted line
// share a row exactly when they resemble each other: every left line of the
// run is scored against every right line, and the order-keeping alignment of
// greatest total similarity is found by dynamic programming.
#include <cstdint>
#include <vector>

#include "compare/diff_table.h"

class DiffItem;
class StatusIO;

// The work one pairing pass may do over all its runs.
struct PairingBudget {
    // Line pairs scored over the whole pass; a run that would pass it, and
    // every run after it, stays as the row emitter made it.
    static constexpr int64_t DefaultPairScores = 16'000'000;
    // Byte pairs the character comparison may examine over the whole pass;
    // past it, pairs are scored by their tokens only.
    static constexpr int64_t DefaultLcsCells = 1'000'000'000;

    int64_t pairScores = DefaultPairScores;
    int64_t lcsCells = DefaultLcsCells;
};

class ChangePairer {
public:
    // Pairs below this similarity stay on rows of their own.
    static constexpr double MinPairScore = 0.4;
    // Runs of at most this many line pairs also get the character comparison.
    static constexpr int64_t MaxCharacterComparedPairs = 4096;

    struct Run {
        int32_t start = 0;
        int32_t length = 0;
    };
    enum class RunResult { Keep, Replace, Aborted };

    // `limit`: the most line pairs one run may have and still be paired.
    ChangePairer(DiffTable& table, DiffItem& leftItem, DiffItem& rightItem, bool ignoreCase, StatusIO& status,
                 int64_t limit, PairingBudget budget = PairingBudget());

    // False only when the status asked to stop; the table is then unchanged.
    bool run();

    // Maximal stretches of rows flagged Different, in table order.
    std::vector<Run> collectRuns() const;
    // Replace: `newRows` holds the run's rows realigned.
    RunResult pairRun(Run run, std::vector<DiffRow>& newRows);

    // Work done so far, for the budgets.
    int64_t scoredPairs() const { return scoredPairs_; }
    int64_t lcsCells() const { return lcsCells_; }

private:
    DiffTable& table;
    DiffItem& leftItem;
    DiffItem& rightItem;
    bool ignoreCase;
    StatusIO& status;
    int64_t limit;
    PairingBudget budget;
    int64_t scoredPairs_ = 0;
    int64_t lcsCells_ = 0;
    // Set once a run would pass the score budget.
    bool budgetSpent_ = false;
};
