/*
 * Checks the short texts that describe a file's size, encoding and line ends, and a value with its
 * total. Each test walks a table of inputs with the exact text expected, and SCOPED_TRACE tells
 * which row failed. Sizes and counts depend on the regional separators, so those tests set up a
 * KnownLocale before they call the formatter; the encoding and line end texts do without one.
 */
#include "view/info_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/known_locale.h"

namespace {

using testing_support::KnownLocale;

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = KiB * KiB;
constexpr uint64_t GiB = MiB * KiB;
constexpr uint64_t TiB = GiB * KiB;

TEST(SizeText, FollowsTheUnitsRoundingAndRegionalSeparators) {
    struct Case {
        uint64_t bytes;
        const char* thousands;
        const char* decimal;
        const char* text;
    };
    // The decimal goes once a size reaches 10 of its unit: 12345678901 / GiB is about 11.498,
    // which gives 11 GB.
    const Case cases[] = {
        {0, ",", ".", "0 B"},
        {1023, ",", ".", "1023 B"},  // bytes are never grouped
        {1024, ",", ".", "1.0 KB"},
        {10239, ",", ".", "10.0 KB"},  // 9.999 keeps its decimal
        {10240, ",", ".", "10 KB"},
        {1048575, ",", ".", "1,024 KB"},  // 1023.999 rounds half up, then is grouped
        {5 * MiB, ",", ".", "5.0 MB"},
        {1536 * GiB, ",", ".", "1.5 TB"},
        {1024 * TiB, ",", ".", "1,024 TB"},  // nothing above TB
        {1536, ",", ",", "1,5 KB"},
        {1536, ".", "\xC2\xB7", "1\xC2\xB7" "5 KB"},  // a two-byte decimal separator
        // A narrow no-break space (three bytes) goes in whole.
        {1048575, "\xE2\x80\xAF", ",", "1\xE2\x80\xAF" "024 KB"},
        {1048575, "", ".", "1024 KB"},
        {12345678901ull, ",", ".", "11 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        KnownLocale locale(c.thousands, c.decimal);
        EXPECT_EQ(formatSize(c.bytes), c.text);
    }
}

TEST(EncodingAndLineEndText, NameEveryKindAndFlagMix) {
    struct Encoding {
        int32_t kind;
        bool bom;
        const char* text;
    };
    // Kind 2 alone names its byte order mark. Kinds outside 1 to 4, a negative one included, fall
    // back to Raw.
    const Encoding encodings[] = {
        {1, false, "ANSI"},      {1, true, "ANSI"},       {2, false, "UTF-8"},
        {2, true, "UTF-8+BOM"},  {3, true, "UTF-16 LE"},  {4, false, "UTF-16 BE"},
        {0, false, "Raw"},       {5, true, "Raw"},        {-1, false, "Raw"},
    };
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(testing::Message() << e.kind << " bom " << e.bom);
        EXPECT_EQ(encodingText(e.kind, e.bom), e.text);
    }

    struct LineEnds {
        uint8_t flags;
        const char* text;
    };
    // The bit of value 4 wins over the lower two, so 4, 6 and 7 read alike. An 8 has none of the
    // three bits and gives no text.
    const LineEnds lineEnds[] = {
        {0, ""}, {1, "CR"}, {2, "LF"}, {3, "CRLF"}, {4, "CRCRLF"}, {7, "CRCRLF"}, {6, "CRCRLF"}, {8, ""},
    };
    for (const LineEnds& l : lineEnds) {
        // Without the cast the trace would print the uint8_t as a character, not as a number.
        SCOPED_TRACE(static_cast<int>(l.flags));
        EXPECT_EQ(lineEndText(l.flags), l.text);
    }
}

TEST(CountPair, ShowsAMissingValueAsMinusAndOmitsAnEmptyCount) {
    KnownLocale locale(",", ".");
    struct Case {
        int64_t value;
        int64_t count;
        const char* text;
    };
    // A value of -1 reads as a minus, and a count of zero or less goes together with its slash: 3
    // and -2 give just 3.
    const Case cases[] = {
        {12, 340, "12/340"}, {-1, 351, "-/351"}, {0, 5, "0/5"},
        {1234, 0, "1,234"},  {-1, 0, "-"},       {1234567, 2000000, "1,234,567/2,000,000"},
        {3, -2, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(countPair(c.value, c.count), c.text);
    }
}

}  // namespace
