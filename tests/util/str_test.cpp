/*
 * Checks the text helpers on UTF-8 strings: tab expansion, fitting to a column width, ASCII case
 * folding, and conversion to and from UTF-16. Columns count characters and not bytes, while the
 * case functions change ASCII letters alone and leave the bytes of multi-byte characters as they
 * are. Tables hold the edge cases of tabs, fitting and single-byte folding; the plain tests after
 * them compare whole strings.
 */
#include "util/str.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TabCase {
    const char* text;
    int tabSize;
    const char* expected;
};

class ExpandTabs : public testing::TestWithParam<TabCase> {};

TEST_P(ExpandTabs, ReachesTheNextMultipleCountingCharacters) {
    const TabCase c = GetParam();
    EXPECT_EQ(str::expand_tabs(c.text, c.tabSize), c.expected);
}

// With a tab size of 4, "abc\nd\te" has d in column 0 of its line, so the tab fills columns 1 to 3
// with three spaces.
INSTANTIATE_TEST_SUITE_P(Table, ExpandTabs, testing::Values(
    TabCase{"a\tb", 4, "a   b"},
    TabCase{"\t", 4, "    "},
    TabCase{"\xC3\xA4\tb", 4, "\xC3\xA4   b"},   // a two-byte character is one column
    TabCase{"abc\nd\te", 4, "abc\nd   e"},       // a line feed starts a new line
    TabCase{"abcd\t|", 4, "abcd    |"},          // on a tab stop: a whole tab
    TabCase{"\t\t", 3, "      "},
    TabCase{"no tabs here", 4, "no tabs here"},
    TabCase{"", 4, ""},
    TabCase{"a\tb", 0, "a b"}));                 // a tab size of 0 must not divide by zero

struct FitCase {
    const char* text;
    size_t width;
    bool right;
    const char* expected;
};

class AppendFitted : public testing::TestWithParam<FitCase> {};

TEST_P(AppendFitted, PadsOrCutsToTheWidth) {
    const FitCase c = GetParam();
    // The bracket stands for text already in the string: append_fitted must add after it and count
    // none of it towards the width.
    std::string out = "[";
    str::append_fitted(out, c.text, c.width, c.right);
    EXPECT_EQ(out, std::string("[") + c.expected);
}

// The flag right keeps the end of the text and pads on the left. The two dots count towards the
// width, so 4 leaves two characters of "abcdef"; at width 1 a single dot is all that fits.
INSTANTIATE_TEST_SUITE_P(Table, AppendFitted, testing::Values(
    FitCase{"abcdef", 4, false, "ab.."},
    FitCase{"abcdef", 4, true, "..ef"},
    FitCase{"abcdef", 1, false, "."},
    FitCase{"abcdef", 1, true, "."},
    FitCase{"abcdef", 0, false, ""},
    FitCase{"abcdef", 0, true, ""},
    FitCase{"abc", 5, false, "abc  "},
    FitCase{"abc", 5, true, "  abc"},
    FitCase{"abc", 3, false, "abc"},
    // Widths count characters: cuts never split a multi-byte character.
    FitCase{"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 3, false, "\xC3\xA4.."},
    FitCase{"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 3, true, "..\xC3\x9F"},
    FitCase{"\xC3\xA4\xC3\xB6", 4, false, "\xC3\xA4\xC3\xB6  "}));

struct FoldCase {
    char byte;
    char lower;
};

class LowerAscii : public testing::TestWithParam<FoldCase> {};

TEST_P(LowerAscii, FoldsOnlyAsciiCapitals) {
    EXPECT_EQ(str::lower_ascii(GetParam().byte), GetParam().lower) << static_cast<int>(GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(Table, LowerAscii, testing::Values(
    FoldCase{'A', 'a'},
    FoldCase{'M', 'm'},
    FoldCase{'Z', 'z'},
    FoldCase{'a', 'a'},
    FoldCase{'z', 'z'},
    // The neighbours of the capitals, and of their lower-case letters, stay.
    FoldCase{'@', '@'},
    FoldCase{'[', '['},
    FoldCase{'`', '`'},
    FoldCase{'{', '{'},
    FoldCase{'0', '0'},
    FoldCase{'\0', '\0'},
    // Bytes of multi-byte characters are never letters, even when their low
    // seven bits would be.
    FoldCase{'\xC1', '\xC1'},
    FoldCase{'\xDA', '\xDA'},
    FoldCase{'\xC4', '\xC4'}));

TEST(EqualsIgnoringAsciiCase, FoldsAsciiLettersOnly) {
    EXPECT_TRUE(str::equals_ignoring_ascii_case("DirOptions", "diroptions"));
    EXPECT_TRUE(str::equals_ignoring_ascii_case("", ""));
    EXPECT_FALSE(str::equals_ignoring_ascii_case("abc", "abcd"));
    // '@' (0x40) and '`' (0x60) differ only in the bit that tells 'A' from 'a', so a comparison
    // that merely masked it would call them equal.
    EXPECT_FALSE(str::equals_ignoring_ascii_case("@", "`"));
    EXPECT_FALSE(str::equals_ignoring_ascii_case("\xC3\x84", "\xC3\xA4"));  // Ä and ä: not ASCII
}

TEST(UpperAscii, ChangesOnlyAsciiLetters) {
    const std::string source = "abz AZ 09 \xC3\xA4\xE2\x82\xAC{}`~";
    std::string copy(source.size(), '\0');
    str::copy_upper_ascii(copy.data(), source.data(), source.size());
    EXPECT_EQ(copy, "ABZ AZ 09 \xC3\xA4\xE2\x82\xAC{}`~");

    std::string inPlace = source;
    str::to_upper_ascii(inPlace);
    EXPECT_EQ(inPlace, copy);

    // Longer than the result, so leftovers of the old text would show.
    std::string out = "longer than the text";
    str::upper_ascii_copy(out, "x\xC3\xA4y");
    EXPECT_EQ(out, "X\xC3\xA4Y");
}

TEST(Utf, RoundTripsAndReplacesInvalidBytes) {
    const std::string utf8 = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";  // a ä € 😀
    const std::wstring wide = str::to_utf16(utf8);
    EXPECT_EQ(wide, std::wstring(L"a\u00E4\u20AC\U0001F600"));
    EXPECT_EQ(wide.size(), 5u);  // the emoji is a surrogate pair
    EXPECT_EQ(str::to_utf8(wide), utf8);

    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one. The byte 0xFF occurs nowhere in valid UTF-8 and becomes U+FFFD.
    EXPECT_EQ(str::to_utf16("a\xFF" "b"), std::wstring(L"a\uFFFDb"));
    EXPECT_EQ(str::to_utf16(""), L"");
    EXPECT_EQ(str::to_utf8(L""), "");
    EXPECT_EQ(str::path_to_utf8(std::filesystem::path(L"C:\\d\u00E9j\u00E0\\x.txt")), "C:\\d\xC3\xA9j\xC3\xA0\\x.txt");
    EXPECT_EQ(str::path_to_utf8({}), "");
}

TEST(Utf, EmbeddedNulIsKept) {
    // The length is given because a constructor from the pointer alone would stop at the NUL and
    // keep only "a".
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(str::to_utf16(withNul), std::wstring(L"a\0b", 3));
    EXPECT_EQ(str::to_utf8(std::wstring(L"a\0b", 3)), withNul);
}

}  // namespace
