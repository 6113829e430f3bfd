#include "compare/anchor_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "item/diff_item.h"
#include "item/diff_string_item.h"
#include "item/match_writer.h"
#include "support/line_tables.h"
#include "support/random_edits.h"
#include "support/scripted_status.h"
#include "util/status_io.h"

namespace {

using test_lines::chars;
using test_lines::fill;
using test_lines::links;

struct Matched {
    std::vector<int32_t> left;
    std::vector<int32_t> right;
};

Matched match(const std::vector<std::string>& left, const std::vector<std::string>& right,
              AnchorMatchLimits limits = {}) {
    DiffItem l;
    DiffItem r;
    fill(l, left);
    fill(r, right);
    AnchorMatcher matcher(l, r, NullStatusIO::instance(), InplaceMatchWriter::shared(), limits);
    EXPECT_TRUE(matcher.run(0));
    return {links(l), links(r)};
}

// Every link is mutual, joins equal lines and keeps both sides in order.
void expectValidMatching(const std::vector<std::string>& left, const std::vector<std::string>& right,
                         const Matched& m) {
    int32_t lastRight = -1;
    for (size_t i = 0; i < m.left.size(); ++i) {
        const int32_t j = m.left[i];
        if (j < 0)
            continue;
        ASSERT_LT(static_cast<size_t>(j), m.right.size());
        EXPECT_EQ(left[i], right[static_cast<size_t>(j)]);
        EXPECT_GT(j, lastRight) << "left line " << i << " crosses an earlier match";
        lastRight = j;
    }
    test_lines::expectMutualLinks(m.left, m.right);
}

struct ExampleCase {
    const char* name;
    const char* left;
    const char* right;
    std::vector<int32_t> leftLinks;
};

class AnchorMatcherExample : public testing::TestWithParam<ExampleCase> {};

TEST_P(AnchorMatcherExample, LinksTheExpectedLines) {
    const ExampleCase& c = GetParam();
    const Matched m = match(chars(c.left), chars(c.right));
    EXPECT_EQ(m.left, c.leftLinks);
    expectValidMatching(chars(c.left), chars(c.right), m);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnchorMatcherExample,
    testing::Values(
        ExampleCase{"identical", "abcdef", "abcdef", {0, 1, 2, 3, 4, 5}},
        ExampleCase{"oneChangedLine", "abcXef", "abcYef", {0, 1, 2, -1, 4, 5}},
        // A line moved far down is an anchor: it shows as deleted and
        // inserted around matched context.
        ExampleCase{"lineMovedDown", "abcdefgh", "bcdefgah", {-1, 0, 1, 2, 3, 4, 5, 7}},
        // Anchors behind what the right side has passed are ignored.
        ExampleCase{"crossingAnchors", "abcdXYZ", "XYZabcd", {3, 4, 5, 6, -1, -1, -1}},
        // Equal lines X, blank, Y before the anchor A: the run starts at the
        // blank line and X is matched in the gap before it.
        ExampleCase{"blankBeforeAnchor", "PX_YAXY_", "QX_YA", {-1, 1, 2, 3, 4, -1, -1, -1}},
        // A mismatch at the last left line with no anchor ahead ends the
        // walk; that line is matched in the gap it leaves.
        ExampleCase{"mismatchAtLastLine", "XABC", "YABDCCZ", {-1, 1, 2, 4}},
        // What both sides share at their start and end is matched before
        // any anchor is sought, repeated lines too.
        ExampleCase{"commonEnds", "aabXccd", "aabYYccd", {0, 1, 2, -1, 5, 6, 7}},
        // No line occurs once on each side: the repeated lines are matched by
        // a minimal edit script, not by drifting greedily.
        ExampleCase{"noAnchors", "abababab", "ababbabab", {0, 1, 2, 3, 5, 6, 7, 8}},
        ExampleCase{"commonTailWithoutAnchor", "xxQyy", "xxRRyy", {0, 1, -1, 4, 5}}),
    [](const testing::TestParamInfo<ExampleCase>& info) { return info.param.name; });

TEST(AnchorMatcher, AnEmptySideMatchesNothing) {
    for (const auto& [left, right] : {std::pair{"", "abc"}, std::pair{"abc", ""}, std::pair{"", ""}}) {
        const Matched m = match(chars(left), chars(right));
        for (const int32_t link : m.left)
            EXPECT_EQ(link, -1);
        for (const int32_t link : m.right)
            EXPECT_EQ(link, -1);
    }
}

TEST(AnchorMatcher, RepeatedValuesWithOneDeletedLineMatchEverythingElse) {
    // Ten thousand lines of ten values, one line deleted: there is no anchor
    // at all, and every other line must still be matched to its own copy.
    std::mt19937 random(2024);
    std::vector<std::string> left;
    for (int i = 0; i < 10000; ++i)
        left.push_back("value " + std::to_string(random() % 10));
    std::vector<std::string> right = left;
    right.erase(right.begin() + 4321);

    const Matched m = match(left, right);
    expectValidMatching(left, right, m);
    int32_t matched = 0;
    for (const int32_t link : m.left)
        matched += link >= 0;
    EXPECT_EQ(matched, 9999);
}

TEST(AnchorMatcher, TheFallbackLeavesBlankLinesToTheRowEmitter) {
    // No anchors here, nor common ends. Matching blank lines on their own
    // would cut a change into pieces; the row emitter joins them where they
    // meet instead.
    const Matched m = match(chars("xab_cd_aby"), chars("zab_ef_abw"));
    EXPECT_EQ(m.left, (std::vector<int32_t>{-1, 1, 2, -1, -1, -1, -1, 7, 8, -1}));
}

TEST(AnchorMatcher, AGapSentToTheFallbackByTheBudgetIgnoresAnotherGapsLeftOnlyLines) {
    // The later gap (h against y) is processed first and finds h only on the
    // left; the earlier gap (z h against h w), sent straight to the fallback,
    // must still match its h.
    const Matched m = match(chars("AzhBhD"), chars("AhwByD"), AnchorMatchLimits{0, 13});
    EXPECT_EQ(m.left, (std::vector<int32_t>{0, -1, 1, 3, -1, 5}));
}

TEST(AnchorMatcher, AnExhaustedSortBudgetSendsGapsToTheFallbackAndStaysValid) {
    std::mt19937 random(77);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> left;
        for (int i = 0; i < 60; ++i)
            left.push_back(std::string(1, static_cast<char>('a' + random() % 8)) +
                           (random() % 3 == 0 ? std::to_string(i) : ""));
        int added = 0;
        const std::vector<std::string> right =
            editedRandomly(random, left, 6, [&] { return "new" + std::to_string(added++); });
        const Matched generous = match(left, right);
        const Matched starved = match(left, right, AnchorMatchLimits{0, 0});
        expectValidMatching(left, right, generous);
        expectValidMatching(left, right, starved);
        ASSERT_FALSE(testing::Test::HasFailure()) << "round " << round;
    }
}

TEST(AnchorMatcher, AnAbortStopsAtOnceAndKeepsTheLinksSoFar) {
    DiffItem l;
    DiffItem r;
    fill(l, chars("abcdefghij"));
    fill(r, chars("abcdefghij"));
    ScriptedStatus status(3);
    AnchorMatcher matcher(l, r, status, InplaceMatchWriter::shared());
    EXPECT_FALSE(matcher.run(0));
    EXPECT_EQ(links(l), (std::vector<int32_t>{0, 1, 2, 3, -1, -1, -1, -1, -1, -1}));
}

TEST(AnchorMatcher, StringItemsAreRehashedLevelByLevelUntilAnchorsAppear) {
    // At level 0 "count1" and "count2" are single different tokens; level 1
    // splits letters from digits and "count" becomes an anchor.
    DiffStringItem left(false, 4, "count1", 0);
    DiffStringItem right(false, 4, "count2", 0);
    left.tokenize();
    right.tokenize();
    AnchorMatcher matcher(left, right, NullStatusIO::instance(), InplaceMatchWriter::shared());
    EXPECT_TRUE(matcher.run(3));
    EXPECT_EQ(links(left), (std::vector<int32_t>{0, 1, 2, 3, 4, -1}));
    EXPECT_EQ(links(right), (std::vector<int32_t>{0, 1, 2, 3, 4, -1}));
}

TEST(AnchorMatcher, TheLevelLimitStopsTheRehashing) {
    DiffStringItem left(false, 4, "count1", 0);
    DiffStringItem right(false, 4, "count2", 0);
    left.tokenize();
    right.tokenize();
    AnchorMatcher matcher(left, right, NullStatusIO::instance(), InplaceMatchWriter::shared());
    // Limit 1: only level 0 is searched for anchors, and the fallback works
    // at level 1, where "count" is one token on each side.
    EXPECT_TRUE(matcher.run(1));
    EXPECT_EQ(links(left), (std::vector<int32_t>{0, 1, 2, 3, 4, -1}));

    DiffStringItem a(false, 4, "fooBar", 0);
    DiffStringItem b(false, 4, "fooBaz", 0);
    a.tokenize();
    b.tokenize();
    // Limit 2 stops before the level that splits at case changes, and level 2
    // is only used by the fallback, which finds "foo" and "B".
    AnchorMatcher inline2(a, b, NullStatusIO::instance(), InplaceMatchWriter::shared());
    EXPECT_TRUE(inline2.run(2));
    EXPECT_EQ(links(a), (std::vector<int32_t>{0, 1, 2, 3, -1, -1}));
}

}  // namespace
