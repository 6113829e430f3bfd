/*
 * Checks how the segments of a status bar are shortened, dropped and joined to fit a width.
 * fitSegments gets the segments, the width and a measuring function, and the separators count
 * towards the width. It shortens elidable segments in the form elideMiddle gives, then drops
 * others by priority; those of priority 0 stay even when nothing fits. Two further tests cover the
 * functions that append count runs and the compare mode badge. The helpers build segments and cut
 * or check UTF-8 text by whole characters.
 */
#include "view/status_segment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/known_locale.h"
#include "util/str.h"

namespace {

// Three bytes but one character, so it adds just 1 to a width measured by charWidths.
const std::string Ellipsis = "\xE2\x80\xA6";

// One pixel per character, so widths read as character counts.
int32_t charWidths(std::string_view text) { return static_cast<int32_t>(str::utf8_char_count(text)); }

// Whether the bytes are well-formed UTF-8 (no stray continuation or cut sequence).
bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length: 0xE4 starts with 1110, so 3 bytes. A
        // stray continuation byte such as 0x80 fits no pattern and gives 0, which must be rejected
        // below, as adding 0 to i would never end the loop.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// "一二三..." cycling through a few CJK ideographs, `count` characters long.
std::string cjkText(size_t count) {
    // Neighbouring characters differ, so a cut one place off changes the text and fails the
    // comparison.
    const char* ideographs[] = {"\xE4\xB8\x80", "\xE4\xBA\x8C", "\xE4\xB8\x89", "\xE5\x9B\x9B", "\xE4\xBA\x94",
                                "\xE5\x85\xAD", "\xE4\xB8\x83"};
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += ideographs[i % std::size(ideographs)];
    return text;
}

// The characters [first, first + count) of a UTF-8 text.
std::string chars(const std::string& text, size_t first, size_t count) {
    std::string out;
    size_t index = 0;
    // Gathers a lead byte with the bytes up to the next character start, so a character is copied
    // or skipped whole. A range past the end yields just the characters there are.
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        while (i + length < text.size() && !str::starts_utf8_char(static_cast<unsigned char>(text[i + length])))
            ++length;
        if (index >= first && index < first + count)
            out += text.substr(i, length);
        ++index;
        i += length;
    }
    return out;
}

StatusSegment segment(std::string text, int32_t priority = 0, bool elidable = false) {
    StatusSegment s;
    s.text = std::move(text);
    s.dropPriority = priority;
    s.elidable = elidable;
    return s;
}

std::vector<std::string> texts(const StatusSegments& segments) {
    std::vector<std::string> out;
    for (const StatusSegment& s : segments)
        out.push_back(s.text);
    return out;
}

TEST(ElideMiddle, KeepsAThirdFromTheFrontAndTheRestFromTheEnd) {
    struct Case {
        std::string text;
        int32_t n;
        std::string result;
    };
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    // The front gets n / 3 rounded down and the end gets the rest: 29 gives 9 and 20, so only the
    // j is replaced. An n below 8 counts as 8, which gives 2 and 6. The ellipsis comes on top of
    // n.
    const Case cases[] = {
        {letters, 30, letters},                 // fits as it is
        {letters, 40, letters},
        {letters, 10, "abc" + Ellipsis + "xyz0123"},  // 3 in front, 7 at the end
        {letters, 29, "abcdefghi" + Ellipsis + "klmnopqrstuvwxyz0123"},
        // Never fewer than 8 characters are kept.
        {letters, 2, "ab" + Ellipsis + "yz0123"},
        {letters, -5, "ab" + Ellipsis + "yz0123"},
        {"abcdefghi", 5, "ab" + Ellipsis + "defghi"},
        // Texts of at most 8 characters would only gain an ellipsis between
        // repeated characters: they stay whole.
        {"abcdefgh", 5, "abcdefgh"},
        {"abcdef", 2, "abcdef"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " to " << c.n);
        EXPECT_EQ(elideMiddle(c.text, c.n), c.result);
    }
}

TEST(ElideMiddle, CutsCjkTextAtCharacterBoundaries) {
    const std::string name = cjkText(100);
    const std::string elided = elideMiddle(name, 20);
    EXPECT_TRUE(isValidUtf8(elided));
    // 20 / 3 leaves 6 in front and 14 for the end, which starts at character 86 of 100. The
    // ellipsis makes it 21.
    EXPECT_EQ(elided, chars(name, 0, 6) + Ellipsis + chars(name, 86, 14));
    EXPECT_EQ(str::utf8_char_count(elided), 21u);
}

TEST(JoinSegmentTexts, SeparatesTheNonEmptyTextsByAMiddleDot) {
    // An empty text must not leave a separator behind: one stands between the two real texts and
    // none follows the last.
    const StatusSegments segments = {segment("a"), segment(""), segment("b c"), segment("")};
    EXPECT_EQ(joinSegmentTexts(segments), "a  \xC2\xB7  b c");
    EXPECT_EQ(joinSegmentTexts({segment(""), segment("")}), "");
    EXPECT_EQ(joinSegmentTexts({}), "");
}

TEST(FitSegments, LeavesOutEmptySegmentsAndKeepsWhatFits) {
    const StatusSegments segments = {segment("first", 2, true), segment(""), segment("second", 1)};
    const StatusSegments fitted = fitSegments(segments, 100, charWidths);
    EXPECT_EQ(texts(fitted), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(fitted[0].dropPriority, 2);
    EXPECT_TRUE(fitted[0].elidable);
}

TEST(FitSegments, ThatNeverFitKeepsPriorityZeroAndShortensEachElidableOneToEightCharacters) {
    const std::string longAscii(50, 'x');
    const std::string longCjk = cjkText(100);
    const StatusSegments segments = {
        segment(longAscii, 0, true), segment("droppable", 3), segment("kept whole", 0),
        segment(longCjk, 0, true),   segment("also droppable", 1, true), segment("short", 0, true),
    };
    // A width of 0 cannot be met, so shortening and dropping both go to their limit. The segments
    // of priority 3 and 1 go, though one of them is elidable. Of the 100 CJK characters, the first
    // 2 and those from 94 on remain, while "short" is under 8 characters and stays whole.
    const StatusSegments fitted = fitSegments(segments, 0, charWidths);
    ASSERT_EQ(fitted.size(), 4u);
    EXPECT_EQ(fitted[0].text, "xx" + Ellipsis + "xxxxxx");
    EXPECT_EQ(fitted[1].text, "kept whole");
    EXPECT_TRUE(isValidUtf8(fitted[2].text));
    EXPECT_EQ(str::utf8_char_count(fitted[2].text), 9u);
    EXPECT_EQ(fitted[2].text, chars(longCjk, 0, 2) + Ellipsis + chars(longCjk, 94, 6));
    EXPECT_EQ(fitted[3].text, "short");
}

TEST(FitSegments, ShortensBeforeDroppingAndStopsAsSoonAsTheTextFits) {
    // 40 + 5 + 4 characters: one step takes a quarter of the 40, leaving 31
    // with the ellipsis, and then the 40 fits without dropping "tail".
    const StatusSegments segments = {segment(std::string(40, 'n'), 0, true), segment("tail", 1)};
    // The 49 characters are over the 40 allowed; after one step 31 + 5 + 4 is exactly 40, which
    // counts as fitting.
    const StatusSegments fitted = fitSegments(segments, 40, charWidths);
    ASSERT_EQ(fitted.size(), 2u);
    EXPECT_EQ(str::utf8_char_count(fitted[0].text), 31u);
    EXPECT_EQ(fitted[1].text, "tail");
}

TEST(FitSegments, DropsTheHighestPriorityFirstAndTheFirstOfEqualOnes) {
    // Four texts of 10 characters: 55 wide together, 40 with three, 25 with two.
    const StatusSegments segments = {segment("aaaaaaaaaa", 0), segment("bbbbbbbbbb", 2), segment("cccccccccc", 1),
                                     segment("dddddddddd", 2)};
    struct Case {
        int32_t width;
        std::vector<std::string> kept;
    };
    // At 54 the first of the two texts of priority 2 goes, at 25 the second follows, and at 24 the
    // one of priority 1 as well. The text of priority 0 is 10 wide and stays even at width 0.
    const Case cases[] = {
        {55, {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "dddddddddd"}},
        {54, {"aaaaaaaaaa", "cccccccccc", "dddddddddd"}},
        {25, {"aaaaaaaaaa", "cccccccccc"}},
        {24, {"aaaaaaaaaa"}},
        {0, {"aaaaaaaaaa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(texts(fitSegments(segments, c.width, charWidths)), c.kept);
    }
}

TEST(AppendCountRuns, SeparatesCountsByTwoBlanksAndLabelsThem) {
    testing_support::KnownLocale locale;
    std::vector<StatusRun> runs;
    appendCountRuns(runs, 1234, "identical", run_kind::Identical);
    appendCountRuns(runs, 0, "different", run_kind::Different);
    // Five runs and not six: the blanks come only before a count that follows other runs. A count
    // of 0 is still shown.
    ASSERT_EQ(runs.size(), 5u);
    const std::vector<std::pair<std::string, uint8_t>> expected = {
        {"1,234", run_kind::Identical}, {" identical", run_kind::Label}, {"  ", run_kind::Label},
        {"0", run_kind::Different},     {" different", run_kind::Label},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(runs[i].text, expected[i].first) << i;
        EXPECT_EQ(runs[i].kind, expected[i].second) << i;
    }
}

TEST(CompareModeBadge, AppendsOneFixedBadgePerContentKind) {
    struct Case {
        int32_t contentKind;
        const char* text;  // null: no badge
        uint8_t runKind;
    };
    const Case cases[] = {
        {content_kind::Quick, "Quick", run_kind::GreyBadge},
        {content_kind::QuickPending, "Quick \xE2\x80\xA6", run_kind::GreyBadge},
        {content_kind::Hash, "Hash", run_kind::BlueBadge},
        {content_kind::Byte, "Byte", run_kind::GreenBadge},
        {0, nullptr, 0},
        {5, nullptr, 0},
        {-1, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentKind);
        // The segment already in the list shows that the badge is added after it and replaces
        // nothing.
        StatusSegments segments = {segment("before", 1)};
        compareModeBadge(segments, c.contentKind);
        if (c.text == nullptr) {
            EXPECT_EQ(segments.size(), 1u);
            continue;
        }
        ASSERT_EQ(segments.size(), 2u);
        const StatusSegment& badge = segments[1];
        EXPECT_EQ(badge.text, c.text);
        EXPECT_EQ(badge.dropPriority, 0);
        EXPECT_FALSE(badge.elidable);
        EXPECT_EQ(badge.progress, -1);
        ASSERT_EQ(badge.runs.size(), 1u);
        EXPECT_EQ(badge.runs[0].text, c.text);
        EXPECT_EQ(badge.runs[0].kind, c.runKind);
    }
}

}  // namespace
