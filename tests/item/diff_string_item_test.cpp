/*
 * Checks how DiffStringItem cuts a text into tokens and hashes them, and how numbered lines are
 * formatted. tokenize() fills the table at level 0 with one entry per byte, and rehashRange() then
 * rewrites a range at a level from 0 to 3. The tests read the entries back through a cursor,
 * rebuild the tokens with tokensOf() and compare hashes with hashOf(), which computes them
 * separately. Some tests write a made-up hash or link into an entry to see whether a later rehash
 * touches it.
 */
#include "item/diff_string_item.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "item/line_cursor.h"
#include "item/numbered_line.h"

namespace {

std::vector<LineEntry> entries(DiffStringItem& item) {
    std::vector<LineEntry> all;
    LineCursor cursor(item);
    cursor.setRangeEnd(item.lineCount());
    if (cursor.seek(0)) {
        do
            all.push_back(*cursor.entry());
        while (cursor.next());
    }
    return all;
}

// Takes the token by value, so folding changes a copy. The cast to unsigned char is needed because
// toupper() is undefined for negative values, which the bytes of é or € are where char is signed.
uint64_t hashOf(std::string token, bool fold) {
    if (fold)
        for (char& c : token)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return XXH3_64bits(token.data(), token.size());
}

// The tokens an item's entries describe, checked for the layout every
// comparison relies on: one entry per byte, the token's start offset on its
// first byte and -1 on the others, one hash per token.
std::vector<std::string> tokensOf(DiffStringItem& item, bool foldedHashes) {
    const std::vector<LineEntry> all = entries(item);
    const std::string& text = item.text();
    EXPECT_EQ(all.size(), text.size());
    std::vector<std::string> tokens;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].sourceOffset >= 0) {
            EXPECT_EQ(all[i].sourceOffset, static_cast<int32_t>(i));
            tokens.emplace_back(1, text[i]);
        } else {
            EXPECT_EQ(all[i].sourceOffset, -1);
            // Without a token start at byte 0 there would be no all[i - 1] to compare with and no
            // tokens.back() to extend, so the check ends here.
            if (tokens.empty()) {
                ADD_FAILURE() << "first entry without an offset";
                return tokens;
            }
            EXPECT_EQ(all[i].hash, all[i - 1].hash) << "byte " << i;
            tokens.back() += text[i];
        }
        EXPECT_EQ(all[i].link, -1);
    }
    // Steps from token start to token start, 0 then 3 for "abc" and "123". Checking the first byte
    // is enough, since the loop above has compared the others with it.
    size_t at = 0;
    for (const std::string& token : tokens) {
        EXPECT_EQ(all[at].hash, hashOf(token, foldedHashes)) << token;
        at += token.size();
    }
    return tokens;
}

struct TokenCase {
    const char* text;
    int16_t level;
    bool ignoreCase;
    std::vector<std::string> tokens;
};

void PrintTo(const TokenCase& c, std::ostream* out) {
    *out << '"' << c.text << "\" level " << c.level << (c.ignoreCase ? " ignoring case" : "");
}

// The cases show what each level adds: 1 parts letters from digits, 2 also parts lower from upper
// case, and 3 gives one token per character. With case ignored, level 2 already cuts "fooBar" into
// single letters. A space is a token of its own even at level 0, and a tab after "a" becomes three
// spaces with tab size 4.
class Tokens : public testing::TestWithParam<TokenCase> {};

// Level 0 comes from tokenize(), the others from rehashing the whole text.
TEST_P(Tokens, SplitAtTheLevel) {
    const TokenCase& c = GetParam();
    DiffStringItem item(c.ignoreCase, 4, c.text, 0);
    EXPECT_EQ(item.lineCount(), 0);
    item.tokenize();
    if (c.level > 0) {
        EXPECT_TRUE(item.rehashRange(0, 1000, c.level));
    }
    // tokenize() hashes the bytes as they are even when the item ignores case, so folded hashes
    // are expected above level 0 alone.
    EXPECT_EQ(tokensOf(item, c.ignoreCase && c.level > 0), c.tokens);
}

// "\xC3\xA9" is é, "\xC3\xBC" ü, "\xC3\xAF" ï, "\xE2\x82\xAC" €.
INSTANTIATE_TEST_SUITE_P(DiffStringItem, Tokens, testing::Values(
    TokenCase{"a+=b c", 0, false, {"a", "+=", "b", " ", "c"}},
    TokenCase{"a  b", 0, false, {"a", " ", " ", "b"}},
    TokenCase{"abc123", 0, false, {"abc123"}},
    TokenCase{"abc123", 1, false, {"abc", "123"}},
    TokenCase{"x1Y2 -> z", 1, false, {"x", "1", "Y", "2", " ", "->", " ", "z"}},
    TokenCase{"fooBar", 1, false, {"fooBar"}},
    TokenCase{"fooBar", 2, false, {"foo", "B", "ar"}},
    TokenCase{"ABc9", 2, false, {"AB", "c", "9"}},
    TokenCase{"fooBar", 2, true, {"f", "o", "o", "B", "a", "r"}},
    TokenCase{"ab  ->c", 3, false, {"a", "b", " ", " ", "-", ">", "c"}},
    TokenCase{"Ab", 3, true, {"A", "b"}},
    TokenCase{"", 0, false, {}},
    TokenCase{"a\tb", 0, false, {"a", " ", " ", " ", "b"}},
    // Multi-byte characters are kept whole: in a run of other bytes up to
    // level 2, as one token each per character.
    TokenCase{"x\xC3\xA9+\xC3\xBC y", 0, false, {"x", "\xC3\xA9+\xC3\xBC", " ", "y"}},
    TokenCase{"na\xC3\xAFve", 1, false, {"na", "\xC3\xAF", "ve"}},
    TokenCase{"na\xC3\xAFVe", 2, false, {"na", "\xC3\xAF", "V", "e"}},
    TokenCase{"\xC3\xA9\xC3\xA9\xE2\x82\xAC!", 2, true, {"\xC3\xA9", "\xC3\xA9", "\xE2\x82\xAC", "!"}},
    TokenCase{"x\xC3\xA9 \xE2\x82\xAC\xC3\xBC", 3, false, {"x", "\xC3\xA9", " ", "\xE2\x82\xAC", "\xC3\xBC"}}));

std::vector<uint64_t> hashes(DiffStringItem& item) {
    std::vector<uint64_t> h;
    for (const LineEntry& e : entries(item))
        h.push_back(e.hash);
    return h;
}

TEST(DiffStringItem, IgnoringCaseFoldsTheRehashedLevelsOnly) {
    DiffStringItem mixed(true, 4, "Foo", 0), upper(true, 4, "FOO", 0);
    mixed.tokenize();
    upper.tokenize();
    EXPECT_NE(hashes(mixed), hashes(upper));
    for (const int16_t level : {1, 2, 3}) {
        ASSERT_TRUE(mixed.rehashRange(0, 3, level));
        ASSERT_TRUE(upper.rehashRange(0, 3, level));
        EXPECT_EQ(hashes(mixed), hashes(upper)) << level;
    }

    DiffStringItem strict(false, 4, "Foo", 0), strictUpper(false, 4, "FOO", 0);
    strict.tokenize();
    strictUpper.tokenize();
    ASSERT_TRUE(strict.rehashRange(0, 3, 1));
    ASSERT_TRUE(strictUpper.rehashRange(0, 3, 1));
    EXPECT_NE(hashes(strict), hashes(strictUpper));
}

TEST(DiffStringItem, RehashSkipsWhatIsAlreadyHashedAtTheLevel) {
    DiffStringItem item(false, 4, "abc123", 0);
    item.tokenize();
    auto& chunks = item.chunks();
    // At level 0 "abc123" is one token, so byte 3 has the same hash as byte 0 and this value can
    // be compared with entry 3 at the end.
    const uint64_t level0 = chunks[0].entries[0].hash;

    EXPECT_TRUE(item.rehashRange(0, 1000, 1));
    EXPECT_EQ(tokensOf(item, false), (std::vector<std::string>{"abc", "123"}));

    // Marks survive as long as the calls ask for nothing new.
    chunks[0].entries[3].hash = 99;
    EXPECT_TRUE(item.rehashRange(0, 6, 1));
    EXPECT_TRUE(item.rehashRange(2, 4, 1));
    EXPECT_EQ(chunks[0].entries[3].hash, 99u);

    // Going back to a lower level counts as a new request, so the mark of 99 is overwritten.
    EXPECT_TRUE(item.rehashRange(0, 6, 0));
    EXPECT_EQ(chunks[0].entries[3].hash, level0);
}

TEST(DiffStringItem, RehashOfAPartRewritesOnlyThatPart) {
    DiffStringItem item(false, 4, "abcdef", 0);
    item.tokenize();
    const std::vector<LineEntry> before = entries(item);
    item.chunks()[0].entries[2].link = 5;

    EXPECT_TRUE(item.rehashRange(2, 4, 3));
    const std::vector<LineEntry> after = entries(item);
    // The table now mixes levels: bytes 0, 1, 4 and 5 keep the hash of the whole "abcdef", while 2
    // and 3 are tokens of their own.
    for (const size_t untouched : {0u, 1u, 4u, 5u}) {
        EXPECT_EQ(after[untouched].hash, before[untouched].hash);
        EXPECT_EQ(after[untouched].sourceOffset, before[untouched].sourceOffset);
    }
    EXPECT_EQ(after[2].sourceOffset, 2);
    EXPECT_EQ(after[3].sourceOffset, 3);
    EXPECT_EQ(after[2].hash, hashOf("c", false));
    EXPECT_EQ(after[3].hash, hashOf("d", false));
    // Rewriting an entry also drops its link, so the 5 planted above is gone.
    EXPECT_EQ(after[2].link, -1);
}

TEST(DiffStringItem, RehashRefusesUnknownLevelsAndAnEmptyTable) {
    DiffStringItem item(false, 4, "ab cd", 0);
    // Not tokenized: nothing to rewrite, nothing written.
    EXPECT_TRUE(item.rehashRange(0, 5, 3));
    EXPECT_EQ(item.lineCount(), 0);

    item.tokenize();
    const std::vector<uint64_t> level0 = hashes(item);
    // Level 4 comes twice, so that a refused level remembered as the current one would show as a
    // true result on the second try.
    for (const int16_t level : {4, -1, 4}) {
        EXPECT_FALSE(item.rehashRange(0, 5, level)) << level;
        EXPECT_EQ(hashes(item), level0);
    }
    EXPECT_TRUE(item.rehashRange(4, 2, 1));  // reversed: nothing to do
    EXPECT_EQ(hashes(item), level0);
}

TEST(DiffStringItem, TokenizeStartsAFreshTable) {
    DiffStringItem item(false, 4, "ab cd", 0);
    item.tokenize();
    ASSERT_TRUE(item.rehashRange(0, 5, 3));
    item.tokenize();
    EXPECT_EQ(tokensOf(item, false), (std::vector<std::string>{"ab", " ", "cd"}));
    // Level 0 counts as hashed again.
    item.chunks()[0].entries[0].hash = 7;
    EXPECT_TRUE(item.rehashRange(1, 4, 0));
    EXPECT_EQ(item.chunks()[0].entries[0].hash, 7u);
}

// skip counts characters, not bytes: "a\xC3\xA9 b" has four characters in five bytes, so a skip of
// 3 leaves "b" and a skip of 4 or more leaves nothing. No text at all gives an empty string.
struct TextCase {
    std::optional<std::string_view> text;
    int16_t tabSize;
    int32_t skip;
    std::string expected;
};

class ItemText : public testing::TestWithParam<TextCase> {};

TEST_P(ItemText, IsExpandedAndSkipped) {
    const TextCase& c = GetParam();
    EXPECT_EQ(DiffStringItem(false, c.tabSize, c.text, c.skip).text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(DiffStringItem, ItemText, testing::Values(
    TextCase{"a\xC3\xA9 b", 4, 3, "b"},
    TextCase{"a\xC3\xA9 b", 4, 4, ""},
    TextCase{"a\xC3\xA9 b", 4, 9, ""},
    TextCase{"a\xC3\xA9 b", 4, 1, "\xC3\xA9 b"},
    TextCase{"a\xC3\xA9 b", 4, 0, "a\xC3\xA9 b"},
    TextCase{"\xE2\x82\xAC\tx", 4, 0, "\xE2\x82\xAC   x"},
    TextCase{"\tx", 4, 2, "  x"},  // skip counts expanded characters
    TextCase{std::nullopt, 4, 0, ""},
    TextCase{"", 4, 2, ""}));

// The index counts from 0 and is printed plus 1, right-aligned in width, then come the marker and
// a space: index 9 in width 4 gives "  10* ". Index -1 blanks number and marker, which leaves 4 +
// 2 spaces. A number wider than the field is kept whole, and width 0 drops the prefix.
struct NumberedCase {
    int32_t index;
    int16_t width;
    std::optional<std::string_view> text;
    char marker;
    std::string expected;
};

class NumberedLine : public testing::TestWithParam<NumberedCase> {};

TEST_P(NumberedLine, PrefixesTheExpandedText) {
    const NumberedCase& c = GetParam();
    EXPECT_EQ(formatNumberedLine(c.index, c.width, 4, c.text, c.marker), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Format, NumberedLine, testing::Values(
    NumberedCase{9, 4, "x", '*', "  10* x"},
    NumberedCase{-1, 4, "x", '*', "      x"},
    NumberedCase{0, 0, "a\tb", ' ', "a   b"},
    NumberedCase{12344, 3, std::nullopt, '>', "12345> "},
    NumberedCase{2, 2, "", ' ', " 3  "}));

}  // namespace
