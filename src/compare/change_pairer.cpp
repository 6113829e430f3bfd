/*
 * Rebuilds runs of changed rows so that similar lines share a row. Each run goes through pairRun,
 * which gathers its left and right lines, scores every left line against every right one by shared
 * token weight and, in small runs, by characters, then fills a table of best totals and traces it
 * back into rows. Counters for scored pairs and character cells last over all runs of the object,
 * so early runs can use up what later ones would need. The new rows are spliced into the table
 * only after all runs are done.
 */
#include "compare/change_pairer.h"

#include <algorithm>
#include <optional>
#include <string>

#include "compare/line_similarity.h"
#include "item/diff_item.h"
#include "util/status_io.h"

namespace {

// Ask the status whether to stop every this many left lines while scoring,
// and while aligning.
constexpr int32_t kScoreRowsPerPoll = 16;
constexpr int32_t kAlignRowsPerPoll = 64;

// Directions of the alignment's trace back.
constexpr uint8_t kPair = 1;
constexpr uint8_t kLeftAlone = 2;
constexpr uint8_t kRightAlone = 3;

// The lines' records, or none when a text cannot be read.
std::optional<std::vector<TokenRecord>> tokenize(DiffItem& item, const std::vector<int32_t>& lines, bool upperCase) {
    std::vector<TokenRecord> records;
    records.reserve(lines.size());
    for (const int32_t line : lines) {
        const std::optional<std::string> text = item.rowText(line);
        if (!text)
            return std::nullopt;
        records.push_back(tokenizeLine(*text, upperCase));
    }
    return records;
}

}  // namespace

ChangePairer::ChangePairer(DiffTable& table, DiffItem& leftItem, DiffItem& rightItem, bool ignoreCase, StatusIO& status,
                           int64_t limit, PairingBudget budget)
    : table(table),
      leftItem(leftItem),
      rightItem(rightItem),
      ignoreCase(ignoreCase),
      status(status),
      limit(limit),
      budget(budget) {}

bool ChangePairer::run() {
    struct Replacement {
        Run run;
        std::vector<DiffRow> rows;
    };
    // Results are held back until every run is done: an abort then leaves the table as it was, and
    // the row numbers in the collected runs stay valid although a replacement may be longer or
    // shorter than its run.
    std::vector<Replacement> replacements;
    for (const Run run : collectRuns()) {
        std::vector<DiffRow> newRows;
        const RunResult result = pairRun(run, newRows);
        if (result == RunResult::Aborted)
            return false;
        if (result == RunResult::Replace)
            replacements.push_back({run, std::move(newRows)});
    }
    if (replacements.empty())
        return true;

    std::vector<DiffRow> rows;
    rows.reserve(table.rows.size());
    size_t next = 0;
    // Copies the rows between replacements as they are. A run at row 10 of length 3 copies rows up
    // to 9, adds its new rows, however many, and goes on from row 13. This relies on the
    // replacements being in table order.
    for (const Replacement& replacement : replacements) {
        rows.insert(rows.end(), table.rows.begin() + static_cast<ptrdiff_t>(next),
                    table.rows.begin() + replacement.run.start);
        rows.insert(rows.end(), replacement.rows.begin(), replacement.rows.end());
        next = static_cast<size_t>(replacement.run.start) + static_cast<size_t>(replacement.run.length);
    }
    rows.insert(rows.end(), table.rows.begin() + static_cast<ptrdiff_t>(next), table.rows.end());
    table.rows = std::move(rows);
    return true;
}

std::vector<ChangePairer::Run> ChangePairer::collectRuns() const {
    std::vector<Run> runs;
    const int32_t n = table.rowCount();
    int32_t i = 0;
    while (i < n) {
        if ((table.rows[static_cast<size_t>(i)].flags & RowFlags::Different) == 0) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < n && (table.rows[static_cast<size_t>(i)].flags & RowFlags::Different) != 0)
            ++i;
        runs.push_back({start, i - start});
    }
    return runs;
}

ChangePairer::RunResult ChangePairer::pairRun(Run run, std::vector<DiffRow>& newRows) {
    const auto begin = table.rows.begin() + run.start;
    const auto end = begin + run.length;
    const uint32_t flags = begin->flags;
    std::vector<int32_t> leftLines;
    std::vector<int32_t> rightLines;
    for (auto row = begin; row != end; ++row) {
        // A line added by an edit has no place in the line tables.
        if (row->left < -1 || row->right < -1)
            return RunResult::Keep;
        if (row->left >= 0)
            leftLines.push_back(row->left);
        if (row->right >= 0)
            rightLines.push_back(row->right);
    }
    const int64_t nl = static_cast<int64_t>(leftLines.size());
    const int64_t nr = static_cast<int64_t>(rightLines.size());
    if (nl == 0 || nr == 0)
        return RunResult::Keep;
    // Taken in 64 bits, since the product of two line counts can pass 32 bits.
    const int64_t pairs = nl * nr;
    // A run over the limit is turned away before the budget is charged, so it costs nothing and
    // later runs can still be paired.
    if (pairs > limit || budgetSpent_)
        return RunResult::Keep;
    if (scoredPairs_ + pairs > budget.pairScores) {
        budgetSpent_ = true;
        return RunResult::Keep;
    }
    scoredPairs_ += pairs;

    const std::optional<std::vector<TokenRecord>> left = tokenize(leftItem, leftLines, ignoreCase);
    if (!left)
        return RunResult::Keep;
    const std::optional<std::vector<TokenRecord>> right = tokenize(rightItem, rightLines, ignoreCase);
    if (!right)
        return RunResult::Keep;

    // A run of 64 by 64 lines is just within the bound; 64 by 65 is scored by tokens alone.
    const bool characterCompared = pairs <= MaxCharacterComparedPairs;
    const size_t columns = static_cast<size_t>(nr);
    // Every right line's tokens sorted by hash: a left line's common weight
    // with all right lines then costs only the tokens they share, not a walk
    // over both token lists per pair.
    struct Posting {
        uint64_t hash;
        int32_t line;
        int32_t weight;
    };
    std::vector<Posting> postings;
    for (size_t m = 0; m < columns; ++m)
        for (const TokenRecord::Token& token : (*right)[m].tokens)
            postings.push_back({token.hash, static_cast<int32_t>(m), token.weight});
    std::sort(postings.begin(), postings.end(),
              [](const Posting& a, const Posting& b) { return a.hash != b.hash ? a.hash < b.hash : a.line < b.line; });
    std::vector<int64_t> common(columns);
    std::vector<float> similarity(static_cast<size_t>(pairs));
    for (size_t k = 0; k < static_cast<size_t>(nl); ++k) {
        if (k % kScoreRowsPerPoll == 0 && status.step())
            return RunResult::Aborted;
        std::fill(common.begin(), common.end(), 0);
        auto from = postings.begin();
        for (const TokenRecord::Token& token : (*left)[k].tokens) {
            // Both lists are sorted by hash, so each search starts where the
            // last one ended.
            from = std::lower_bound(from, postings.end(), token.hash,
                                    [](const Posting& posting, uint64_t hash) { return posting.hash < hash; });
            // A token adds the smaller of its two weights: 3 on the left and 5 on the right give
            // 3. `from` stays at the first posting of the hash.
            for (auto it = from; it != postings.end() && it->hash == token.hash; ++it)
                common[static_cast<size_t>(it->line)] += std::min(token.weight, it->weight);
        }
        for (size_t m = 0; m < columns; ++m) {
            // The cell count is read again for each pair, so character comparison can end in the
            // middle of a run, and the remaining pairs are still scored by tokens.
            const bool useLcs = characterCompared && lcsCells_ < budget.lcsCells;
            similarity[k * columns + m] =
                static_cast<float>(similarityOfCommonWeight((*left)[k], (*right)[m], common[m], useLcs, &lcsCells_));
        }
    }

    // Best total similarity of the first k left and m right lines, and the
    // step that reached it.
    const size_t width = columns + 1;
    std::vector<double> total(static_cast<size_t>(nl + 1) * width, 0.0);
    // The borders need directions too, since the trace back runs along them: column 0 has only
    // left lines remaining and keeps kLeftAlone, row 0 has only right lines and gets kRightAlone
    // below.
    std::vector<uint8_t> direction(total.size(), kLeftAlone);
    for (size_t m = 1; m < width; ++m)
        direction[m] = kRightAlone;
    for (size_t k = 1; k <= static_cast<size_t>(nl); ++k) {
        if (k % kAlignRowsPerPoll == 0 && status.step())
            return RunResult::Aborted;
        for (size_t m = 1; m < width; ++m) {
            const float score = similarity[(k - 1) * columns + (m - 1)];
            // Totals are never negative, so a pair below MinPairScore, which leaves this at -1,
            // always loses to a line standing alone.
            double best = -1.0;
            uint8_t step = kPair;
            if (score >= static_cast<float>(MinPairScore))
                best = score + total[(k - 1) * width + (m - 1)];
            // Ties keep the pair, then the right line alone.
            if (total[k * width + (m - 1)] > best) {
                best = total[k * width + (m - 1)];
                step = kRightAlone;
            }
            if (total[(k - 1) * width + m] > best) {
                best = total[(k - 1) * width + m];
                step = kLeftAlone;
            }
            total[k * width + m] = best;
            direction[k * width + m] = step;
        }
    }

    newRows.clear();
    size_t k = static_cast<size_t>(nl);
    size_t m = columns;
    // Walks from the last lines back to the first, so rows come out in reverse. For one left and
    // one right line that do not resemble each other, the tie takes the right line first and the
    // left line second; after the reversal the deletion stands above the insertion.
    while (k > 0 || m > 0) {
        const uint8_t step = direction[k * width + m];
        if (step == kPair) {
            newRows.push_back({leftLines[k - 1], rightLines[m - 1], flags});
            --k;
            --m;
        } else if (step == kRightAlone) {
            newRows.push_back({-1, rightLines[m - 1], flags});
            --m;
        } else {
            newRows.push_back({leftLines[k - 1], -1, flags});
            --k;
        }
    }
    std::reverse(newRows.begin(), newRows.end());

    // Only the line numbers are compared. Runs of different length count as unequal, and a run
    // that came out as it was spares the table a rebuild.
    const bool same = std::equal(newRows.begin(), newRows.end(), begin, end, [](const DiffRow& a, const DiffRow& b) {
        return a.left == b.left && a.right == b.right;
    });
    return same ? RunResult::Keep : RunResult::Replace;
}
