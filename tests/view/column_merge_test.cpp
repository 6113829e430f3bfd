// The column widths of the two sides of a folder view kept in step.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "item/column_set.h"
#include "view/column_merge.h"

namespace {

using column_flags::UserWidth;

struct Col {
    int32_t width;
    int32_t fitted;
    uint16_t flags = 0;
};

// Three columns and the filling last one.
ColumnSet make(const std::vector<Col>& cols, const std::vector<ColumnDef>* defaults = nullptr) {
    ColumnSet set(defaults);
    // Drops whatever the constructor put in, so that column indexes match the list the test gives.
    set.columns().clear();
    for (const Col& c : cols)
        set.columns().push_back(ColumnDef{c.width, c.fitted, "c", c.flags});
    // Added to every set, so expected lists have one entry more than the columns passed in: width
    // 9999, fitted width 2.
    set.columns().push_back(ColumnDef{9999, 2, {}, 0});
    return set;
}

std::vector<int32_t> widths(const ColumnSet& set) {
    std::vector<int32_t> out;
    for (const ColumnDef& c : set.columns())
        out.push_back(c.width);
    return out;
}

// Reads the fitted widths apart from the widths, because sharing and lowering change the first and
// must leave the second alone.
std::vector<int32_t> fitted(const ColumnSet& set) {
    std::vector<int32_t> out;
    for (const ColumnDef& c : set.columns())
        out.push_back(c.maxContentWidth);
    return out;
}

TEST(ColumnMerge, EachSideTakesTheLargerWidthOfEveryPairTheUserDidNotSize) {
    struct Case {
        const char* name;
        std::vector<Col> left, right;
        std::vector<int32_t> leftWidths, rightWidths, fittedBoth;
        bool changed;
    };
    // In the first case pair 0 takes the larger of 9 and 12, pair 2 the larger of 15 and 10, and
    // fitted widths follow the same rule. In the last case a flag on the left alone keeps pair 0
    // at 9 and 20, while pair 1 still rises to 6 on both sides.
    const Case cases[] = {
        {"larger per pair", {{9, 8}, {4, 3}, {15, 14}}, {{12, 11}, {4, 3}, {10, 9}},
         {12, 4, 15, 9999}, {12, 4, 15, 9999}, {11, 3, 14, 2}, true},
        {"already equal", {{9, 8}, {4, 3}, {15, 14}}, {{9, 8}, {4, 3}, {15, 14}},
         {9, 4, 15, 9999}, {9, 4, 15, 9999}, {8, 3, 14, 2}, false},
        {"user-sized on either side stays", {{9, 8, UserWidth}, {4, 3}, {15, 14}}, {{20, 19}, {6, 5, 0}, {15, 14, 0}},
         {9, 6, 15, 9999}, {20, 6, 15, 9999}, {0, 5, 14, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnSet left = make(c.left);
        ColumnSet right = make(c.right);
        EXPECT_EQ(column_merge::merge_widths(left, right), c.changed);
        EXPECT_EQ(widths(left), c.leftWidths);
        EXPECT_EQ(widths(right), c.rightWidths);
        std::vector<int32_t> leftFitted = fitted(left);
        std::vector<int32_t> rightFitted = fitted(right);
        for (size_t i = 0; i < c.fittedBoth.size(); ++i) {
            if (c.fittedBoth[i] == 0)
                continue;  // a user-sized pair keeps its own
            EXPECT_EQ(leftFitted[i], c.fittedBoth[i]) << i;
            EXPECT_EQ(rightFitted[i], c.fittedBoth[i]) << i;
        }
    }
    // A user-sized pair keeps each side's own fitted width.
    ColumnSet left = make({{9, 8, UserWidth}});
    ColumnSet right = make({{20, 19}});
    column_merge::merge_widths(left, right);
    EXPECT_EQ(fitted(left)[0], 8);
    EXPECT_EQ(fitted(right)[0], 19);
}

TEST(ColumnMerge, ListsOfUnequalLengthAreLeftAlone) {
    // With the filling column these are three against two. Pairing by index would match the left's
    // second column with the right's filling one and widen it from 4 to 9999.
    ColumnSet left = make({{9, 8}, {4, 3}});
    ColumnSet right = make({{20, 19}});
    EXPECT_FALSE(column_merge::merge_widths(left, right));
    column_merge::share_fitted_widths(left, right);
    EXPECT_EQ(widths(left), (std::vector<int32_t>{9, 4, 9999}));
    EXPECT_EQ(fitted(left), (std::vector<int32_t>{8, 3, 2}));
    EXPECT_EQ(widths(right), (std::vector<int32_t>{20, 9999}));
    EXPECT_EQ(fitted(right), (std::vector<int32_t>{19, 2}));
}

TEST(ColumnMerge, SharingFittedWidthsLeavesWidthsAndTheLastColumn) {
    ColumnSet left = make({{9, 8}, {4, 3}, {15, 14, UserWidth}});
    ColumnSet right = make({{9, 30}, {4, 1}, {15, 40}});
    // Unequal to the left's 2, so sharing that reached the last column would show as 7 on both
    // sides.
    right.columns().back().maxContentWidth = 7;
    column_merge::share_fitted_widths(left, right);
    // Pair 0 takes the larger of 8 and 30, pair 1 the larger of 3 and 1; pair 2 is flagged on the
    // left and keeps 14 and 40.
    EXPECT_EQ(fitted(left), (std::vector<int32_t>{30, 3, 14, 2}));
    EXPECT_EQ(fitted(right), (std::vector<int32_t>{30, 3, 40, 7}));
    EXPECT_EQ(widths(left), (std::vector<int32_t>{9, 4, 15, 9999}));
    EXPECT_EQ(widths(right), (std::vector<int32_t>{9, 4, 15, 9999}));
}

TEST(ColumnMerge, LoweringStartsFittedWidthsAgainFromTheDefaultsButKeepsHiddenAndUserSizedColumns) {
    const std::vector<ColumnDef> defaults{
        {9, 8, "Name", 0}, {4, 3, "Ext", 0}, {1, 1, "Folder", 0}, {15, 14, "Date", 0}, {9999, 2, {}, 0}};
    // Lowering never raises: 40 falls to the default 8, but 2 stays under its default 3 and 0
    // under its default 1. The 29 would fall to 14 were it not flagged.
    ColumnSet set = make({{41, 40}, {4, 2}, {1, 0}, {30, 29, UserWidth}}, &defaults);
    // Set above its default of 2, so that lowering the last column would be noticed.
    set.columns().back().maxContentWidth = 50;
    column_merge::lower_fitted_widths(set);
    // Name back to its default; Ext already below it; Folder hidden; Date
    // sized by the user; the filling column untouched.
    EXPECT_EQ(fitted(set), (std::vector<int32_t>{8, 2, 0, 29, 50}));
    // Only fitted widths drop; the first column is still 41 wide although its fitted width is now
    // 8.
    EXPECT_EQ(widths(set), (std::vector<int32_t>{41, 4, 1, 30, 9999}));

    // Without defaults there is nothing to lower to, so 40 stays.
    ColumnSet withoutDefaults = make({{41, 40}});
    column_merge::lower_fitted_widths(withoutDefaults);
    EXPECT_EQ(fitted(withoutDefaults)[0], 40);
}

}  // namespace
