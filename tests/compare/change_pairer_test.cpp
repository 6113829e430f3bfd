/*
 * Runs ChangePairer over tables of diff rows and checks which deleted and inserted lines end up
 * sharing a row. A test builds two line items and a table whose rows index into them, lets the
 * pairer rewrite the table in place, and compares the rows with a handwritten list or with
 * plainPairing, a slow reference. Other tests check when rows must stay as they are: unreadable
 * lines, runs over a limit, a spent budget, an abort. Some go through compareLines or
 * runLineTextPasses to check the pairing as part of a larger pass.
 */
#include "compare/change_pairer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compare/compare_lines.h"
#include "compare/diff_table.h"
#include "compare/line_similarity.h"
#include "compare/line_text_passes.h"
#include "item/diff_item.h"
#include "support/line_tables.h"
#include "support/scripted_status.h"
#include "support/text_lines_item.h"
#include "util/status_io.h"

namespace {

constexpr uint32_t Diff = RowFlags::Different;
constexpr uint32_t Near = RowFlags::NearDifference;
constexpr uint32_t Shown = Diff | Near;

// rows is the table before the run and expected the table after it. A row holds a left index, a
// right index and flags, with -1 for a side that has no line.
struct PairCase {
    const char* name;
    std::vector<std::string> left;
    std::vector<std::string> right;
    bool ignoreCase;
    std::vector<DiffRow> rows;
    std::vector<DiffRow> expected;
};

TEST(ChangePairer, PutsResemblingLinesOnOneRowAndTheRestAlone) {
    // Seven fillers push the resembling right lines to indexes 7 and 8, so a pair can't come out
    // right merely because both indexes are equal.
    const std::vector<std::string> filler = {"f0", "f1", "f2", "f3", "f4", "f5", "f6"};
    std::vector<std::string> rightWithFiller = filler;
    rightWithFiller.push_back("int total = count + 2;");
    rightWithFiller.push_back("return total * 2;");
    // The input rows are made up, so a changed row such as {0, 0, Shown} may join lines that don't
    // belong together, and the pairer has to split it. In the mountain river case 2 rows become 3,
    // so a run can grow as well as shrink. Pairs keep the order of both sides: of the crossing
    // lines only left 1 and right 0 are joined, and the others stand alone.
    const std::vector<PairCase> cases = {
        {"each deleted line finds the inserted line it resembles",
         {"head", "int total = count + 1;", "return total;"},
         rightWithFiller,
         false,
         {{0, 6, 0}, {1, -1, Shown}, {2, -1, Shown}, {-1, 7, Shown}, {-1, 8, Shown}},
         {{0, 6, 0}, {1, 7, Shown}, {2, 8, Shown}}},
        {"crossing resemblances keep the order: the better pair wins",
         {"alpha beta gamma", "one two three four"},
         {"one two three five", "alpha beta delta"},
         false,
         {{0, -1, Shown}, {1, -1, Shown}, {-1, 0, Shown}, {-1, 1, Shown}},
         {{0, -1, Shown}, {1, 0, Shown}, {-1, 1, Shown}}},
        {"lines resembling nothing stand alone, deleted before inserted",
         {"apples and pears", "mountain river"},
         {"0x1F;"},
         false,
         {{0, 0, Shown}, {1, -1, Shown}},
         {{0, -1, Shown}, {1, -1, Shown}, {-1, 0, Shown}}},
        {"token score 0.3 with equal lengths: the characters decide",
         {"aaa bbbbbbb"},
         {"aaa bbbbbbc"},
         false,
         {{0, -1, Shown}, {-1, 0, Shown}},
         {{0, 0, Shown}}},
        {"two empty lines are alike",
         {""},
         {"", "x"},
         false,
         {{0, -1, Shown}, {-1, 0, Shown}, {-1, 1, Shown}},
         {{0, 0, Shown}, {-1, 1, Shown}}},
        {"an empty line resembles no other",
         {""},
         {"something"},
         false,
         {{0, -1, Shown}, {-1, 0, Shown}},
         {{0, -1, Shown}, {-1, 0, Shown}}},
        {"case ignored: lines differing in case only pair",
         {"Hello World"},
         {"goodbye", "HELLO WORLD"},
         true,
         {{0, 0, Shown}, {-1, 1, Shown}},
         {{-1, 0, Shown}, {0, 1, Shown}}},
        {"case counted: the same lines do not",
         {"Hello World"},
         {"goodbye", "HELLO WORLD"},
         false,
         {{0, 0, Shown}, {-1, 1, Shown}},
         {{0, -1, Shown}, {-1, 0, Shown}, {-1, 1, Shown}}},
        {"a run holding a line added by an edit stays",
         {"int total = count + 1;"},
         {"int total = count + 2;"},
         false,
         {{0, -1, Shown}, {-5, -1, Shown | RowFlags::LeftEdited}, {-1, 0, Shown}},
         {{0, -1, Shown}, {-5, -1, Shown | RowFlags::LeftEdited}, {-1, 0, Shown}}},
        {"new rows take the flags of the run's first row",
         {"int total = count + 1;"},
         {"int total = count + 2;"},
         false,
         {{0, -1, Shown | RowFlags::LeftEdited}, {-1, 0, Shown}},
         {{0, 0, Shown | RowFlags::LeftEdited}}},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextLinesItem left(c.left, c.ignoreCase);
        TextLinesItem right(c.right, c.ignoreCase);
        DiffTable table;
        table.rows = c.rows;
        ChangePairer pairer(table, left, right, c.ignoreCase, NullStatusIO::instance(), kChangePairingLimit);
        ASSERT_TRUE(pairer.run());
        EXPECT_EQ(table.rows, c.expected);
    }
}

// A run of the pair "aaa bbbbbbb" / "aaa bbbbbbc" (0.3 by tokens, 0.6 with
// the characters) among `unrelated` more lines on each side.
struct CloseCallRun {
    TextLinesItem left;
    TextLinesItem right;
    DiffTable table;

    explicit CloseCallRun(int unrelated) {
        std::vector<std::string> leftLines = {"aaa bbbbbbb"};
        std::vector<std::string> rightLines = {"aaa bbbbbbc"};
        for (int i = 0; i < unrelated; ++i) {
            leftLines.push_back("left" + std::to_string(i));
            rightLines.push_back("right" + std::to_string(i));
        }
        left.assign(leftLines);
        right.assign(rightLines);
        for (int32_t i = 0; i <= unrelated; ++i)
            table.rows.push_back({i, -1, Shown});
        for (int32_t i = 0; i <= unrelated; ++i)
            table.rows.push_back({-1, i, Shown});
    }

    bool firstLinesPaired() const {
        for (const DiffRow& row : table.rows)
            if (row.left == 0 || row.right == 0)
                return row.left == 0 && row.right == 0;
        return false;
    }
};

// A pair needs a score of 0.4, so the close pair joins only if its characters were compared. 64 ×
// 64 is 4,096 pairs, still allowed; 65 × 65 is 4,225, where the token score of 0.3 decides.
TEST(ChangePairer, ComparesCharactersOnlyInRunsOfAtMost4096Pairs) {
    struct Case {
        int unrelated;
        bool paired;
    };
    // 64 × 64 pairs, then 65 × 65.
    for (const Case c : {Case{63, true}, Case{64, false}}) {
        SCOPED_TRACE(c.unrelated);
        CloseCallRun run(c.unrelated);
        ChangePairer pairer(run.table, run.left, run.right, false, NullStatusIO::instance(), kChangePairingLimit);
        ASSERT_TRUE(pairer.run());
        EXPECT_EQ(run.firstLinesPaired(), c.paired);
    }
}

TEST(ChangePairer, LeavesRunsItCannotOrMayNotPair) {
    {
        SCOPED_TRACE("a line that cannot be read");
        TextLinesItem left({"int total = count + 1;"});
        TextLinesItem right({"int total = count + 2;"});
        // An unreadable line doesn't fail the run: run() still returns true and the rows stay.
        // With readable text these two lines pair, as in the last case of the first test.
        right.unreadable = {0};
        DiffTable table;
        table.rows = {{0, -1, Shown}, {-1, 0, Shown}};
        ASSERT_TRUE(ChangePairer(table, left, right, false, NullStatusIO::instance(), kChangePairingLimit).run());
        EXPECT_EQ(table.rows, (std::vector<DiffRow>{{0, -1, Shown}, {-1, 0, Shown}}));
    }
    {
        SCOPED_TRACE("1,001 × 1,000 lines pass the limit: nothing is even read");
        // All lines are equal, so scoring would join them. Unchanged rows and a read count of 0
        // show that the size, 1,001,000 pairs, is checked before any text is fetched.
        std::vector<std::string> lines(1001, "same line");
        TextLinesItem left(lines);
        lines.pop_back();
        TextLinesItem right(lines);
        DiffTable table;
        for (int32_t i = 0; i < 1001; ++i)
            table.rows.push_back({i, -1, Shown});
        for (int32_t i = 0; i < 1000; ++i)
            table.rows.push_back({-1, i, Shown});
        const std::vector<DiffRow> before = table.rows;
        ASSERT_TRUE(ChangePairer(table, left, right, false, NullStatusIO::instance(), kChangePairingLimit).run());
        EXPECT_EQ(table.rows, before);
        EXPECT_EQ(left.reads + right.reads, 0);
    }
}

// The equal row {1, 1, 0} separates two runs that could both be paired. Rows of the first must not
// reach the table before the second is finished, or a stop in between would leave it half
// rewritten.
TEST(ChangePairer, AnAbortLeavesTheTableAsItWas) {
    TextLinesItem left({"int total = count + 1;", "x", "return total;"});
    TextLinesItem right({"int total = count + 2;", "x", "return total * 2;"});
    DiffTable table;
    table.rows = {{0, -1, Shown}, {-1, 0, Shown}, {1, 1, 0}, {2, -1, Shown}, {-1, 2, Shown}};
    const std::vector<DiffRow> before = table.rows;
    // The first run is paired, then the second one asks to stop.
    ScriptedStatus stopping(1);
    EXPECT_FALSE(ChangePairer(table, left, right, false, stopping, kChangePairingLimit).run());
    EXPECT_EQ(table.rows, before);
}

// Runs of two deleted and two inserted lines that pair crosswise.
struct ManyRuns {
    TextLinesItem left;
    TextLinesItem right;
    DiffTable table;

    // Each run takes 3 line indexes on both sides: two changed lines and an equal one that ends
    // the run. Its 2 × 2 changed lines cost 4 pair scores.
    explicit ManyRuns(int runs) {
        std::vector<std::string> leftLines;
        std::vector<std::string> rightLines;
        for (int r = 0; r < runs; ++r) {
            const std::string n = std::to_string(r);
            const int32_t at = static_cast<int32_t>(leftLines.size());
            leftLines.insert(leftLines.end(), {"int first" + n + " = 1;", "call(second" + n + ");", "same"});
            rightLines.insert(rightLines.end(), {"int first" + n + " = 2;", "call(second" + n + ", 3);", "same"});
            table.rows.insert(table.rows.end(), {{at, -1, Shown}, {at + 1, -1, Shown}, {-1, at, Shown},
                                                 {-1, at + 1, Shown}, {at + 2, at + 2, 0}});
        }
        left.assign(leftLines);
        right.assign(rightLines);
    }

    // Runs whose lines came out paired, in order.
    std::vector<bool> pairedRuns() const {
        // left % 3 == 0 picks the first deleted line of each run, so the result has one entry per
        // run. An unpaired line has right at -1, which gives false.
        std::vector<bool> paired;
        for (const DiffRow& row : table.rows)
            if ((row.flags & Diff) != 0 && row.left >= 0 && row.left % 3 == 0)
                paired.push_back(row.right == row.left);
        return paired;
    }
};

TEST(ChangePairer, StopsScoringWhereThePassBudgetEnds) {
    {
        SCOPED_TRACE("line pair scores: the third run would pass 8, so it and all later runs stay");
        ManyRuns runs(4);
        // Two runs of 4 scores use up the 8, and a third would bring the sum to 12. That run is
        // left whole and not scored in part, so scoredPairs() ends at 8.
        ChangePairer pairer(runs.table, runs.left, runs.right, false, NullStatusIO::instance(), kChangePairingLimit,
                            {8, PairingBudget::DefaultLcsCells});
        ASSERT_TRUE(pairer.run());
        EXPECT_EQ(runs.pairedRuns(), (std::vector<bool>{true, true, false, false}));
        EXPECT_EQ(pairer.scoredPairs(), 8);
    }
    {
        SCOPED_TRACE("character comparison cells: once spent, close calls are decided by tokens");
        CloseCallRun first(0);
        ChangePairer pairer(first.table, first.left, first.right, false, NullStatusIO::instance(), kChangePairingLimit,
                            {PairingBudget::DefaultPairScores, 0});
        ASSERT_TRUE(pairer.run());
        EXPECT_FALSE(first.firstLinesPaired());
        EXPECT_EQ(pairer.lcsCells(), 0);

        CloseCallRun second(0);
        // A budget of 1 still lets the comparison start and run to its end at 11 × 11 = 121 cells,
        // as both lines have 11 characters. So the cell budget decides whether a comparison may
        // begin, and unlike the pair budget it can be overrun.
        ChangePairer generous(second.table, second.left, second.right, false, NullStatusIO::instance(),
                              kChangePairingLimit, {PairingBudget::DefaultPairScores, 1});
        ASSERT_TRUE(generous.run());
        EXPECT_TRUE(second.firstLinesPaired());
        EXPECT_EQ(generous.lcsCells(), 11 * 11);
    }
}

std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(prefix + std::to_string(i));
    return lines;
}

// 50,000 × 50,000 is 2,500,000,000 pairs, more than an int32_t can hold. The plain items supply
// the rows to expect, and the items with readable text must give the same ones.
TEST(ChangePairer, TwoUnrelated50000LineFilesKeepTheRunAsEmittedWithoutReadingALine) {
    const std::vector<std::string> leftLines = numbered("left line ", 50'000);
    const std::vector<std::string> rightLines = numbered("right line ", 50'000);
    DiffItem plainLeft;
    DiffItem plainRight;
    test_lines::fill(plainLeft, leftLines);
    test_lines::fill(plainRight, rightLines);
    DiffTable emitted;
    ASSERT_TRUE(compareLines(plainLeft, plainRight, emitted, NullStatusIO::instance(), 0));

    TextLinesItem left(leftLines);
    TextLinesItem right(rightLines);
    DiffTable table;
    ASSERT_TRUE(compareLines(left, right, table, NullStatusIO::instance(), 0));
    EXPECT_EQ(table.rows, emitted.rows);
    EXPECT_EQ(left.reads + right.reads, 0);
}

TEST(ChangePairer, ALogWithEveryLineTweakedPairsEachLineWithItsTweak) {
    std::vector<std::string> leftLines;
    std::vector<std::string> rightLines;
    for (int i = 0; i < 400; ++i) {
        // Blank lines at indexes 63, 127 and so on up to 383 are equal on both sides and cut the
        // log into runs of 63 lines, with 16 in the last. 63 × 63 is 3,969 pairs, within the 4,096
        // for which characters are compared.
        if (i % 64 == 63) {
            leftLines.emplace_back();
            rightLines.emplace_back();
            continue;
        }
        const std::string stamp = "2026-12-13 10:" + std::to_string(10 + i % 50) + " worker-" + std::to_string(i % 7);
        leftLines.push_back(stamp + " request " + std::to_string(i) + " took " + std::to_string(i * 3) + " ms");
        rightLines.push_back(stamp + " request " + std::to_string(i) + " took " + std::to_string(i * 3 + 1) + " ms");
    }
    // Deleted and inserted lines in separate rows, as a matcher may leave them.
    TextLinesItem left(leftLines);
    TextLinesItem right(rightLines);
    DiffTable table;
    for (int32_t start = 0; start < 400; start += 64) {
        const int32_t end = std::min(start + 63, 400);
        for (int32_t i = start; i < end; ++i)
            table.rows.push_back({i, -1, Shown});
        for (int32_t i = start; i < end; ++i)
            table.rows.push_back({-1, i, Shown});
        if (end < 400)
            table.rows.push_back({end, end, 0});
    }
    ASSERT_TRUE(runLineTextPasses(left, right, table, NullStatusIO::instance(), false));
    // 794 rows shrink to 400: 394 pairs and the 6 equal blank lines.
    ASSERT_EQ(table.rows.size(), 400u);
    for (int32_t i = 0; i < 400; ++i)
        EXPECT_EQ(table.rows[static_cast<size_t>(i)].right, i) << "row " << i;
}

// Lines from a few words, so that changed lines often resemble several others.
std::string randomLine(std::mt19937& random) {
    static const std::vector<std::string> words = {"int", "x", "=", "y", "+", "1;", "call(a);", "return", "//", "}"};
    std::string line;
    const int count = static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i)
        line += words[random() % words.size()] + " ";
    return line;
}

TEST(ChangePairer, WholeComparisonsKeepEveryLineOnceAndInOrder) {
    std::mt19937 random(1312);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> leftLines;
        const int count = static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i)
            leftLines.push_back(randomLine(random));
        std::vector<std::string> rightLines;
        for (const std::string& line : leftLines) {
            // 0 drops the line, 1 replaces it, 2 keeps it and adds a random one after it, and 3
            // and 4 copy it, so changes lie among untouched lines.
            const auto pick = random() % 5;
            if (pick == 0)
                continue;
            rightLines.push_back(pick == 1 ? randomLine(random) : line);
            if (pick == 2)
                rightLines.push_back(randomLine(random));
        }
        const bool ignoreCase = random() % 2 == 0;
        TextLinesItem left(leftLines, ignoreCase);
        TextLinesItem right(rightLines, ignoreCase);
        DiffTable table;
        table.contextDistance = random() % 3;
        ASSERT_TRUE(compareLines(left, right, table, NullStatusIO::instance(), 0));

        test_lines::expectEveryLineOnceInOrder(table, left.lineCount(), right.lineCount(), [](const DiffRow& row) {
            // A changed row must be marked as near a difference too, even when contextDistance is
            // 0.
            if ((row.flags & Diff) != 0) {
                EXPECT_EQ(row.flags & Near, Near);
            }
        });
    }
}

// The pairing by its plain definition: every pair scored by lineSimilarity,
// then the best order-keeping alignment, pairs first and right lines alone
// next on ties.
std::vector<DiffRow> plainPairing(const std::vector<std::string>& leftLines, const std::vector<std::string>& rightLines,
                                  uint32_t flags) {
    const size_t nl = leftLines.size();
    const size_t nr = rightLines.size();
    const bool useLcs = nl * nr <= 4096;
    // total[k][m] is the best score sum for the first k left and m right lines. step[k][m] tells
    // how it was reached: 1 joins the last line of each side, 2 leaves the left one alone, 3 the
    // right one.
    std::vector<std::vector<double>> total(nl + 1, std::vector<double>(nr + 1, 0.0));
    std::vector<std::vector<int>> step(nl + 1, std::vector<int>(nr + 1, 2));
    // With no left line remaining, only right lines can be taken; a 2 here would make the walk
    // back lower k below 0. Column 0 keeps its 2 for the opposite case.
    for (size_t m = 1; m <= nr; ++m)
        step[0][m] = 3;
    for (size_t k = 1; k <= nl; ++k) {
        for (size_t m = 1; m <= nr; ++m) {
            // The cast matters at the threshold: 0.4 as a double is slightly below 0.4f, about
            // 0.400000006, and would fail the test, while as a float it is equal.
            const float score = static_cast<float>(
                lineSimilarity(tokenizeLine(leftLines[k - 1], false), tokenizeLine(rightLines[m - 1], false), useLcs));
            // Sums never fall below 0, so -1.0 always loses and a pair under 0.4 is not chosen.
            // The strict > in both tests keeps the earlier choice on a tie.
            double best = score >= 0.4f ? score + total[k - 1][m - 1] : -1.0;
            int how = 1;
            if (total[k][m - 1] > best) {
                best = total[k][m - 1];
                how = 3;
            }
            if (total[k - 1][m] > best) {
                best = total[k - 1][m];
                how = 2;
            }
            total[k][m] = best;
            step[k][m] = how;
        }
    }
    std::vector<DiffRow> rows;
    for (size_t k = nl, m = nr; k > 0 || m > 0;) {
        if (step[k][m] == 1) {
            rows.push_back({static_cast<int32_t>(k - 1), static_cast<int32_t>(m - 1), flags});
            --k;
            --m;
        } else if (step[k][m] == 3) {
            rows.push_back({-1, static_cast<int32_t>(m - 1), flags});
            --m;
        } else {
            rows.push_back({static_cast<int32_t>(k - 1), -1, flags});
            --k;
        }
    }
    // The walk starts at the ends, so rows are collected backwards. For two unrelated lines it
    // takes the right one first, and the reversal puts {0, -1} before {-1, 0}.
    return {rows.rbegin(), rows.rend()};
}

TEST(ChangePairer, PairsAsThePlainDefinitionOnRandomRuns) {
    std::mt19937 random(777);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> leftLines;
        std::vector<std::string> rightLines;
        // Small runs get the character comparison, larger ones do not.
        const int size = round % 4 == 0 ? 70 : 12;
        const int nl = 1 + static_cast<int>(random() % size);
        const int nr = 1 + static_cast<int>(random() % size);
        for (int i = 0; i < nl; ++i)
            leftLines.push_back(randomLine(random));
        // About half of the right lines repeat the left line at the same index with an x added,
        // which gives likely pairs; i < nl keeps that index inside leftLines.
        for (int i = 0; i < nr; ++i)
            rightLines.push_back(random() % 2 == 0 && i < nl ? leftLines[static_cast<size_t>(i)] + "x" : randomLine(random));
        TextLinesItem left(leftLines);
        TextLinesItem right(rightLines);
        DiffTable table;
        for (int32_t i = 0; i < nl; ++i)
            table.rows.push_back({i, -1, Shown});
        for (int32_t i = 0; i < nr; ++i)
            table.rows.push_back({-1, i, Shown});
        ASSERT_TRUE(ChangePairer(table, left, right, false, NullStatusIO::instance(), kChangePairingLimit).run());
        EXPECT_EQ(table.rows, plainPairing(leftLines, rightLines, Shown));
    }
}

}  // namespace
