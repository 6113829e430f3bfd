#include "compare/minimal_edit_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "support/lcs.h"
#include "support/random_edits.h"

namespace {

std::vector<uint64_t> randomSequence(std::mt19937& random, size_t length, uint64_t alphabet) {
    std::vector<uint64_t> s(length);
    for (uint64_t& v : s)
        v = random() % alphabet;
    return s;
}

// The right side: the left one with random deletions, insertions and
// replacements.
std::vector<uint64_t> edited(std::mt19937& random, const std::vector<uint64_t>& from, uint64_t alphabet, int edits) {
    return editedRandomly(random, from, edits, [&] { return random() % alphabet; });
}

// Pairs sorted by left position; checks that they form a common subsequence
// and that the undecided rectangles lie between them, and returns the sorted
// pairs.
std::vector<MatchedPair> checkValid(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                                    std::vector<MatchedPair> pairs, const std::vector<MatchRect>& undecided) {
    std::sort(pairs.begin(), pairs.end(), [](const MatchedPair& p, const MatchedPair& q) { return p.left < q.left; });
    for (size_t k = 0; k < pairs.size(); ++k) {
        const MatchedPair& p = pairs[k];
        EXPECT_TRUE(p.left >= 0 && p.left < static_cast<int32_t>(a.size()));
        EXPECT_TRUE(p.right >= 0 && p.right < static_cast<int32_t>(b.size()));
        if (testing::Test::HasFailure())
            return pairs;
        EXPECT_EQ(a[static_cast<size_t>(p.left)], b[static_cast<size_t>(p.right)]);
        if (k > 0) {
            EXPECT_GT(p.left, pairs[k - 1].left);
            EXPECT_GT(p.right, pairs[k - 1].right);
        }
    }
    for (size_t k = 0; k < undecided.size(); ++k) {
        const MatchRect& r = undecided[k];
        EXPECT_LT(r.leftBegin, r.leftEnd);
        EXPECT_LT(r.rightBegin, r.rightEnd);
        if (k > 0) {
            EXPECT_LE(undecided[k - 1].leftEnd, r.leftBegin);
            EXPECT_LE(undecided[k - 1].rightEnd, r.rightBegin);
        }
        for (const MatchedPair& p : pairs) {
            // A pair is entirely before or entirely after the rectangle.
            const bool before = p.left < r.leftBegin && p.right < r.rightBegin;
            const bool after = p.left >= r.leftEnd && p.right >= r.rightEnd;
            EXPECT_TRUE(before || after) << p.left << "," << p.right;
        }
    }
    return pairs;
}

// Lines only one side has in a minimal edit script.
int64_t minimalEdits(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b, int32_t commonLength) {
    return static_cast<int64_t>(a.size() + b.size()) - 2 * int64_t{commonLength};
}

// A rectangle whose minimal script has at most twice the cost limit in edits is
// solved exactly: the searches from both ends meet before either passes the
// limit, and every part it is split into needs no more edits than the whole.
bool withinTheCostLimit(const MinimalEditMatcher& matcher, int64_t edits) {
    return edits <= 2 * int64_t{matcher.costLimit};
}

struct RandomCase {
    const char* name;
    uint64_t alphabet;
    size_t maxLength;
    int maxEdits;
};

class MinimalEditMatcherRandom : public testing::TestWithParam<RandomCase> {};

TEST_P(MinimalEditMatcherRandom, FindsALongestCommonSubsequence) {
    const RandomCase& c = GetParam();
    std::mt19937 random(12345);
    MinimalEditMatcher matcher;
    for (int round = 0; round < 1500; ++round) {
        const auto a = randomSequence(random, random() % (c.maxLength + 1), c.alphabet);
        const auto b = round % 4 == 0 ? randomSequence(random, random() % (c.maxLength + 1), c.alphabet)
                                      : edited(random, a, c.alphabet, static_cast<int>(random() % (c.maxEdits + 1)));
        std::vector<MatchedPair> pairs;
        std::vector<MatchRect> undecided;
        matcher.match(a, b, INT64_MAX, pairs, undecided);
        EXPECT_TRUE(undecided.empty());
        const auto sorted = checkValid(a, b, pairs, undecided);
        const int32_t best = lcsLength(a, b);
        ASSERT_TRUE(withinTheCostLimit(matcher, minimalEdits(a, b, best)))
            << "round " << round << " is past the cost limit";
        ASSERT_EQ(static_cast<int32_t>(sorted.size()), best) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Alphabets, MinimalEditMatcherRandom,
                         testing::Values(RandomCase{"binary", 2, 40, 10}, RandomCase{"few", 4, 60, 12},
                                         RandomCase{"many", 50, 80, 8}, RandomCase{"longSparseEdits", 10, 400, 6}),
                         [](const testing::TestParamInfo<RandomCase>& info) { return info.param.name; });

TEST(MinimalEditMatcher, ExactWithinTheCostLimitAndNearlyMinimalPastIt) {
    std::mt19937 random(99);
    MinimalEditMatcher matcher;
    matcher.costLimit = 3;
    int exactCases = 0;
    int64_t matchedPastTheLimit = 0;
    int64_t bestPastTheLimit = 0;
    for (int round = 0; round < 1000; ++round) {
        const auto a = randomSequence(random, random() % 120, 6);
        const auto b = edited(random, a, 6, static_cast<int>(random() % 30));
        std::vector<MatchedPair> pairs;
        std::vector<MatchRect> undecided;
        matcher.match(a, b, INT64_MAX, pairs, undecided);
        EXPECT_TRUE(undecided.empty());
        const auto sorted = checkValid(a, b, pairs, undecided);
        ASSERT_FALSE(testing::Test::HasFailure()) << "round " << round;
        const int32_t best = lcsLength(a, b);
        const int64_t edits = minimalEdits(a, b, best);
        if (withinTheCostLimit(matcher, edits)) {
            ++exactCases;
            ASSERT_EQ(static_cast<int32_t>(sorted.size()), best) << "round " << round << ", " << edits << " edits";
        } else {
            // A split at the furthest points may cost matches in this case;
            // no bound holds for one case, only across many.
            matchedPastTheLimit += static_cast<int64_t>(sorted.size());
            bestPastTheLimit += best;
        }
    }
    ASSERT_GT(exactCases, 0);
    ASSERT_GT(bestPastTheLimit, 0);
    EXPECT_GE(static_cast<double>(matchedPastTheLimit), 0.97 * static_cast<double>(bestPastTheLimit))
        << matchedPastTheLimit << " of " << bestPastTheLimit;
}

TEST(MinimalEditMatcher, ManySpreadEditsOnFewValuesStayCloseToMinimal) {
    // Few distinct values and edits spread over a long sequence: the cost
    // limit is passed many times, and the result must still be close to a
    // minimal one, not drift.
    std::mt19937 random(7);
    const auto a = randomSequence(random, 4000, 20);
    const auto b = edited(random, a, 20, 400);
    MinimalEditMatcher matcher;
    matcher.costLimit = 32;
    std::vector<MatchedPair> pairs;
    std::vector<MatchRect> undecided;
    matcher.match(a, b, INT64_MAX, pairs, undecided);
    const auto sorted = checkValid(a, b, pairs, undecided);
    const int32_t best = lcsLength(a, b);
    EXPECT_GE(static_cast<double>(sorted.size()), 0.99 * best) << sorted.size() << " of " << best;
}

TEST(MinimalEditMatcher, AnExhaustedBudgetLeavesOrderedRectanglesBetweenThePairs) {
    std::mt19937 random(3);
    MinimalEditMatcher matcher;
    matcher.costLimit = 4;
    for (const int64_t budget : {int64_t{0}, int64_t{20}, int64_t{200}, int64_t{2000}}) {
        const auto a = randomSequence(random, 300, 5);
        const auto b = edited(random, a, 5, 60);
        std::vector<MatchedPair> pairs;
        std::vector<MatchRect> undecided;
        matcher.match(a, b, budget, pairs, undecided);
        checkValid(a, b, pairs, undecided);
        if (budget == 0) {
            // The common first and last elements are still taken, the rest
            // is one rectangle.
            EXPECT_EQ(undecided.size(), 1u);
        }
    }
}

TEST(MinimalEditMatcher, EmptyAndIdenticalSides) {
    MinimalEditMatcher matcher;
    std::vector<MatchedPair> pairs;
    std::vector<MatchRect> undecided;
    const std::vector<uint64_t> none;
    const std::vector<uint64_t> some{1, 2, 3};
    matcher.match(none, some, 0, pairs, undecided);
    matcher.match(some, none, 0, pairs, undecided);
    EXPECT_TRUE(pairs.empty());
    EXPECT_TRUE(undecided.empty());
    matcher.match(some, some, 0, pairs, undecided);
    EXPECT_EQ(pairs.size(), 3u);
    EXPECT_TRUE(undecided.empty());
}

}  // namespace
