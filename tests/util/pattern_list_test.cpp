/*
 * Checks that pattern text is cut at semicolons, trimmed and joined with the given separator, so
 * "*.obj;*.tmp" with "\r\n" becomes two lines, while a tab inside a pattern stays, as in "*.a\tb".
 */
#include "util/pattern_list.h"

#include <gtest/gtest.h>

namespace {

struct PatternCase {
    const char* text;
    const char* separator;
    const char* expected;
};

class PatternList : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternList, SplitsTrimsDropsEmptyAndJoins) {
    EXPECT_EQ(splitPatternList(GetParam().text, GetParam().separator), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PatternList, testing::Values(
    PatternCase{" *.obj ;; *.tmp \r\n\r\n", ";", "*.obj;*.tmp"},
    PatternCase{"  \r\n \t\n", ";", ""},
    PatternCase{"", "\r\n", ""},
    PatternCase{"*.obj;*.tmp", "\r\n", "*.obj\r\n*.tmp"},
    PatternCase{"\t*.a\tb \n;x", ";", "*.a\tb;x"},
    PatternCase{"one", ";", "one"}));

}  // namespace
