/*
 * Runs findAllInLine and lineContains over one table of lines, needles and options, so that the
 * two functions cannot drift apart. The ranges in the table are byte offsets with the end left
 * out. The empty needle has its own test because there the two functions give different answers.
 */
#include "compare/line_match.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Ranges = std::vector<std::pair<size_t, size_t>>;

// In "the harbor wall" the needle starts at byte 4 and ends before byte 10, hence {4, 10}. A
// letter outside ASCII takes two bytes, so harbor after one starts at 2.
struct LineCase {
    const char* name;
    std::string text;
    std::string needle;  // already upper-cased where the case is ignored
    bool caseSensitive;
    bool wholeWord;
    Ranges found;
};

// lineContains must agree with findAllInLine finding something.
const std::vector<LineCase> lineCases = {
    {"plain substring", "the harbor wall", "harbor", true, false, {{4, 10}}},
    {"substring inside a word", "harbors", "harbor", true, false, {{0, 6}}},
    {"case differs, sensitive", "HARBOR", "harbor", true, false, {}},
    {"lower text, folded", "a Harbor and harbor", "HARBOR", false, false, {{2, 8}, {13, 19}}},
    {"needle not folded by the matcher", "harbor", "harbor", false, false, {}},
    {"non-ASCII letters compare byte for byte", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", false, false, {}},
    {"non-ASCII identical bytes match", "x \xC3\xA9t\xC3\xA9 y", "\xC3\xA9T\xC3\xA9", false, false, {{2, 7}}},
    {"whole word between blanks", "a harbor b", "harbor", true, true, {{2, 8}}},
    {"whole word at both ends", "harbor", "harbor", true, true, {{0, 6}}},
    {"whole word beside punctuation", "(harbor),harbor.", "harbor", true, true, {{1, 7}, {9, 15}}},
    {"glued to a following letter", "harbors", "harbor", true, true, {}},
    {"glued to a preceding letter", "aharbor", "harbor", true, true, {}},
    {"digit neighbour", "harbor2 1harbor", "harbor", true, true, {}},
    {"underscore neighbour", "_harbor harbor_", "harbor", true, true, {}},
    {"first glued, later free", "harbors and harbor", "harbor", true, true, {{12, 18}}},
    {"non-ASCII neighbour is not a word byte", "\xC3\xA9harbor", "harbor", true, true, {{2, 8}}},
    {"overlapping occurrences do not overlap", "aaaa", "aa", true, false, {{0, 2}, {2, 4}}},
    {"rejected occurrence retried one byte on", "aa-a", "A", false, true, {{3, 4}}},
    {"whole word, folded", "Harbor!", "HARBOR", false, true, {{0, 6}}},
    {"needle longer than text", "ab", "abc", true, false, {}},
};

TEST(LineMatch, FindsOccurrencesAsTheOptionsSay) {
    for (const LineCase& c : lineCases) {
        SCOPED_TRACE(c.name);
        // After a hit the search goes on behind it: "aa" in "aaaa" gives {0, 2} and {2, 4}, not
        // {1, 3}. After a hit refused as part of a word it moves one byte: in "aa-a" bytes 0 and 1
        // touch another letter, and byte 3 is free.
        EXPECT_EQ(findAllInLine(c.text, c.needle, c.caseSensitive, c.wholeWord), c.found);
        EXPECT_EQ(lineContains(c.text, c.needle, c.caseSensitive, c.wholeWord), !c.found.empty());
    }
}

TEST(LineMatch, EmptyNeedleMatchesAnyLineButNeverAsAWord) {
    for (const char* text : {"", "abc"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(lineContains(text, "", true, false));
        EXPECT_TRUE(lineContains(text, "", false, false));
        EXPECT_FALSE(lineContains(text, "", true, true));
        // An empty needle yields no ranges, though lineContains reports a match.
        EXPECT_TRUE(findAllInLine(text, "", true, false).empty());
    }
}

}  // namespace
