/*
 * Runs a table of mask lists and names through matchesAnyMask and compares each result with the
 * one in the row. The masks go in as raw UTF-8 bytes, while the name is first converted to UTF-16.
 */
#include "file/mask_match.h"

#include <gtest/gtest.h>

#include <string>

#include "util/str.h"

namespace {

struct MaskCase {
    const char* masks;
    const char* name;  // UTF-8
    bool expected;
};

class MaskMatch : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskMatch, MatchesTheWholeName) {
    EXPECT_EQ(matchesAnyMask(GetParam().masks, str::to_utf16(GetParam().name)), GetParam().expected);
}

// A "?" stands for one character, not one byte or one UTF-16 unit: the four-byte UTF-8 name
// becomes two UTF-16 units and must still fit "?.txt".
INSTANTIATE_TEST_SUITE_P(Table, MaskMatch, testing::Values(
    MaskCase{"*.txt; *.log", "A.TXT", true},
    MaskCase{"*.txt; *.log", "b.log", true},
    MaskCase{"*.txt; *.log", "a.txt.bak", false},
    MaskCase{" \t*.log\t ", "x.log", true},
    MaskCase{" ; ;; ", "a", false},
    MaskCase{"", "a", false},
    MaskCase{"*.*", "README", true},
    MaskCase{"x;*.*", "README", true},
    MaskCase{"*.", "README", false},
    MaskCase{"*", "", true},
    MaskCase{"?", "", false},
    MaskCase{"?.txt", "\xC3\xA4.txt", true},
    MaskCase{"??.txt", "\xC3\xA4.txt", false},
    MaskCase{"?.txt", "\xE2\x82\xAC.txt", true},
    MaskCase{"?.txt", "\xF0\x9F\x98\x80.txt", true},
    MaskCase{"\xC3\x84.txt", "\xC3\xA4.txt", false},
    MaskCase{"\xC3\xA4.TXT", "\xC3\xA4.txt", true},
    MaskCase{"a*b*c", "aXbYbZc", true},
    MaskCase{"a*b*c", "aXbYbZ", false},
    MaskCase{"*ab", "aab", true},
    MaskCase{"a**", "a", true},
    MaskCase{"*.obj", "sub\\x.obj", true},
    MaskCase{"report", "report.txt", false},
    MaskCase{"report.txt", "report", false}));

}  // namespace
