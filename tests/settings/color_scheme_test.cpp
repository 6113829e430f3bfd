/*
 * These tests fix how colours are read from and written as three decimal channels, and how a
 * colour scheme keeps its parts consistent. The dim pair is derived: its text is three fifths of
 * the difference background and its background is the normal one. After a change to a source
 * colour, deriveDim must run to bring it up to date. Every pair also points to the scheme that
 * holds it, which copying has to preserve.
 */
#include "settings/color_scheme.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* text;
    COLORREF color;
};

class ParseColor : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseColor, ReadsThreeClampedChannels) {
    EXPECT_EQ(ColorScheme::parseColor(GetParam().text), GetParam().color);
}

// Channels are clamped one by one, so 300 becomes 255 and -5 becomes 0. If fewer than three
// numbers can be read the whole colour is black, while a fourth number is ignored.
INSTANTIATE_TEST_SUITE_P(Table, ParseColor, testing::Values(
    ParseCase{"255 255 0", RGB(255, 255, 0)},
    ParseCase{"300 -5 17", RGB(255, 0, 17)},
    ParseCase{"  1\t2   3 ", RGB(1, 2, 3)},
    ParseCase{"10 20", RGB(0, 0, 0)},
    ParseCase{"10 x 20", RGB(0, 0, 0)},
    ParseCase{"1 2 3 4", RGB(1, 2, 3)},
    ParseCase{"1 2 99999999999", RGB(0, 0, 0)},   // out of int range
    ParseCase{"", RGB(0, 0, 0)}));

TEST(ColorScheme, DefaultsAndDerivedDim) {
    ColorScheme scheme;
    EXPECT_EQ(scheme.filler, RGB(200, 200, 200));
    EXPECT_EQ(scheme.normal.text, RGB(0, 0, 0));
    EXPECT_EQ(scheme.normal.background, RGB(255, 255, 255));
    EXPECT_EQ(scheme.difference.background, RGB(255, 255, 0));
    EXPECT_EQ(scheme.inlineDiff.text, RGB(255, 0, 0));
    EXPECT_EQ(scheme.modified.background, RGB(0, 255, 255));
    EXPECT_EQ(scheme.dim.text, RGB(153, 153, 0));
    EXPECT_EQ(scheme.dim.background, RGB(255, 255, 255));

    scheme.difference.background = RGB(10, 20, 30);
    scheme.deriveDim();
    EXPECT_EQ(scheme.dim.text, RGB(6, 12, 18));
}

TEST(ColorScheme, DimIsFloorOfThreeFifthsForEveryChannelValue) {
    ColorScheme scheme;
    for (int c = 0; c < 256; ++c) {
        scheme.difference.background = RGB(c, 255 - c, c / 2);
        scheme.deriveDim();
        // The factor divided by 2 to the 33rd is a hair above 0.6, so the shift yields the floor
        // of 3v/5: 255 gives 153 and 4 gives 2. The product needs 64 bits.
        const auto expected = [](int v) { return static_cast<int>((static_cast<uint64_t>(v) * 5153960757ull) >> 33); };
        ASSERT_EQ(GetRValue(scheme.dim.text), expected(c));
        ASSERT_EQ(GetGValue(scheme.dim.text), expected(255 - c));
        ASSERT_EQ(GetBValue(scheme.dim.text), expected(c / 2));
    }
}

TEST(ColorScheme, AssignCopiesPairsKeepsFillerAndPointsAtItself) {
    ColorScheme source;
    source.normal.background = RGB(1, 2, 3);
    source.difference.background = RGB(100, 50, 0);
    source.filler = RGB(9, 9, 9);
    ColorScheme target;
    target.filler = RGB(7, 7, 7);
    target.assign(source);
    // Assign leaves the target's own filler alone, whereas the copy construction below takes it
    // over.
    EXPECT_EQ(target.filler, RGB(7, 7, 7));
    EXPECT_EQ(target.normal.background, RGB(1, 2, 3));
    EXPECT_EQ(target.dim.text, RGB(60, 30, 0));
    EXPECT_EQ(target.dim.background, RGB(1, 2, 3));
    // A pointer still aimed at source would read the wrong scheme.
    for (const ColorPair* pair : {&target.normal, &target.difference, &target.inlineDiff, &target.modified, &target.dim})
        EXPECT_EQ(pair->scheme, &target);
    source.normal.background = RGB(0, 0, 0);
    EXPECT_EQ(target.normal.background, RGB(1, 2, 3));

    const ColorScheme copy = source;
    EXPECT_EQ(copy.normal.scheme, &copy);
    EXPECT_EQ(copy.filler, RGB(9, 9, 9));
}

TEST(ColorScheme, FormatRoundTrips) {
    EXPECT_EQ(ColorScheme::formatColor(RGB(255, 255, 0)), "255 255 0");
    EXPECT_EQ(ColorScheme::parseColor(ColorScheme::formatColor(RGB(12, 0, 250))), RGB(12, 0, 250));
}

}  // namespace
