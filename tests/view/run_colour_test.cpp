/*
 * Checks the colours of a run by its kind number, on screen and in print. One table drives both
 * functions: runColour must give the listed text colour and a fill for badges alone, while
 * printedRunColour must turn the text black and leave out the fill but still report the badge. A
 * second test calls runColour without a plain text colour.
 */
#include "view/run_colour.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Differs from each colour in the table, so kinds 0, 16 and 255 pass only if the colour handed in
// comes back.
constexpr COLORREF PlainText = RGB(1, 2, 3);

TEST(RunColour, GivesEveryKindItsColourAndBadgesTheirFill) {
    struct Case {
        uint8_t kind;
        COLORREF text;
        bool badge;
        COLORREF fill;
    };
    const Case cases[] = {
        {0, PlainText, false, 0},
        {1, RGB(74, 80, 89), false, 0},
        {2, RGB(95, 102, 115), false, 0},
        {3, RGB(30, 122, 52), false, 0},
        {4, RGB(160, 74, 8), false, 0},
        {5, RGB(29, 111, 184), false, 0},
        {6, RGB(122, 62, 161), false, 0},
        {7, RGB(95, 102, 115), false, 0},
        {8, RGB(30, 122, 52), false, 0},
        {9, RGB(160, 74, 8), false, 0},
        {10, RGB(192, 57, 43), false, 0},
        {11, RGB(29, 111, 184), false, 0},
        {12, RGB(160, 74, 8), false, 0},
        {13, RGB(58, 65, 73), true, RGB(226, 229, 234)},
        {14, RGB(255, 255, 255), true, RGB(29, 111, 184)},
        {15, RGB(255, 255, 255), true, RGB(30, 122, 52)},
        {16, PlainText, false, 0},
        {255, PlainText, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const RunColour colour = runColour(c.kind, PlainText);
        EXPECT_EQ(colour.text, c.text);
        EXPECT_EQ(colour.badge, c.badge);
        EXPECT_EQ(colour.fill.has_value(), c.badge);
        if (c.badge) {
            EXPECT_EQ(*colour.fill, c.fill);
        }

        const RunColour printed = printedRunColour(c.kind);
        EXPECT_EQ(printed.text, RGB(0, 0, 0));
        EXPECT_EQ(printed.badge, c.badge);
        EXPECT_FALSE(printed.fill.has_value());
    }
}

TEST(RunColour, TakesPlainTextFromTheSystemButtonText) {
    // With no second argument, plain text takes the system's button text colour; kind 1 has a
    // colour of its own and ignores it.
    EXPECT_EQ(runColour(0).text, GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(runColour(200).text, GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(runColour(1).text, RGB(74, 80, 89));
}

}  // namespace
