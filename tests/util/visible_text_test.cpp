// Text for consoles, logs and plain-text reports: every control character
// shown as "<XX>", tabs kept where asked, and bytes that start no UTF-8
// character replaced, while valid text passes unchanged.
#include "util/visible_text.h"

#include <gtest/gtest.h>

#include <string>

#include "util/utf8_repair.h"

namespace {

TEST(VisibleText, ControlCharactersAreShownAndEverythingElsePasses) {
    const struct {
        std::string in;
        std::string shown;  // tabs shown
        std::string kept;   // tabs kept
    } cases[] = {
        {"plain name.txt", "plain name.txt", "plain name.txt"},
        {"line\nbreak", "line<0A>break", "line<0A>break"},
        {"cr\rlf\r\n", "cr<0D>lf<0D><0A>", "cr<0D>lf<0D><0A>"},
        {"col\tumn", "col<09>umn", "col\tumn"},
        {"\x01start", "<01>start", "<01>start"},
        {std::string("nul\0byte", 8), "nul<00>byte", "nul<00>byte"},
        {"\x1B[31mred\x1B[0m", "<1B>[31mred<1B>[0m", "<1B>[31mred<1B>[0m"},
        {"\x1F\x7F", "<1F><7F>", "<1F><7F>"},
        // C1 controls (U+0080-U+009F) act on some terminals as ESC does.
        {"csi\u009B2J", "csi<9B>2J", "csi<9B>2J"},
        {"\xC2\x80\xC2\x9F", "<80><9F>", "<80><9F>"},
        // The first characters after them are printable.
        {"\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
        {"<1B> as typed", "<1B> as typed", "<1B> as typed"},
        // Bytes that start no character, one replacement each.
        {"a\xE9z", "a\xEF\xBF\xBDz", "a\xEF\xBF\xBDz"},
        {"\xC2", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"\xC2\x0A", "\xEF\xBF\xBD<0A>", "\xEF\xBF\xBD<0A>"},
        {"\xC0\x8A", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str::visible_text(c.in), c.shown) << testing::PrintToString(c.in);
        EXPECT_EQ(str::visible_text(c.in, str::TabsInText::Kept), c.kept) << testing::PrintToString(c.in);
        // Shown text shows the same again.
        EXPECT_EQ(str::visible_text(c.shown), c.shown) << testing::PrintToString(c.in);
    }
}

TEST(Utf8Repair, ValidSequencesPassAndEveryOtherByteBecomesOneReplacement) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"ascii \x01\x7F", "ascii \x01\x7F"},
        {"\xC3\xA9\xE6\x97\xA5\xF4\x8F\xBF\xBF", "\xC3\xA9\xE6\x97\xA5\xF4\x8F\xBF\xBF"},
        {"\x80", "\xEF\xBF\xBD"},
        {"\xE6\x97", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF8\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xEF\xBB\xBFtext\xFE", "\xEF\xBB\xBFtext\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str::repair_utf8(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(str::valid_utf8_length("a", 1), 0u);
}

}  // namespace

namespace {

TEST(VisibleText, BlanksThatEndANameAreShownAndOthersPass) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"e ", "e<20>"},          {"e  ", "e<20><20>"},        {"d \\f.txt", "d<20>\\f.txt"},
        {"d/ x /y", "d/ x<20>/y"}, {"a b.txt", "a b.txt"},      {"e.", "e."},
        {"", ""},                 {" ", "<20>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str::visible_name_ends(c.path), c.shown) << c.path;
}

}  // namespace
