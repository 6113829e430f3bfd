// The three report writers: whole documents against hand-written expected
// files, the escaping of every text, the column alignment and the edge cases
// of empty reports.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "report/html_report.h"
#include "report/json_report.h"
#include "report/report_file.h"
#include "report/text_report.h"
#include "report/report_fixtures.h"
#include "support/temp_folder.h"

namespace {

using report_fixtures::folder_report;
using report_fixtures::line_report;

// The name is joined to the directory given by CORVANTA_REPORT_GOLDENS and the file is read whole.
// The caller takes an empty result for a missing file.
std::string expected_document(const wchar_t* name) {
    return testing_support::read_file(std::filesystem::path(CORVANTA_REPORT_GOLDENS) / name);
}

// The offset of the first differing byte, so a failure shows where.
std::string first_difference(const std::string& actual, const std::string& expected) {
    // The length tests come before the indexing, so when one text is the beginning of the other
    // the loop stops at the shorter length and that offset is reported.
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // The excerpt starts up to 40 bytes before the difference: at 100 it covers bytes 60 to 139.
    // The test for less than 40 keeps the unsigned subtraction from wrapping. Since from never
    // passes the end of either text, substr cannot throw here.
    const size_t from = at < 40 ? 0 : at - 40;
    return "first difference at byte " + std::to_string(at) + "\nactual:   ..." + actual.substr(from, 80) +
           "\nexpected: ..." + expected.substr(from, 80);
}

// One expected file and the call that must reproduce it: folder chooses between the folder and the
// line writer, format is handed to that writer.
struct GoldenCase {
    const wchar_t* file;
    bool folder;
    ReportFormat format;
};

TEST(ReportWriters, WholeDocumentsMatchTheExpectedFilesByteForByte) {
    const GoldenCase cases[] = {
        {L"folder.html", true, ReportFormat::Html},  {L"folder.txt", true, ReportFormat::Text},
        {L"folder.json", true, ReportFormat::Json},  {L"lines.html", false, ReportFormat::Html},
        {L"lines.txt", false, ReportFormat::Text},   {L"lines.json", false, ReportFormat::Json},
    };
    for (const GoldenCase& c : cases) {
        // Each case gets its own stream, as the comparison is of the whole document and earlier
        // output would spoil it.
        std::ostringstream out;
        if (c.folder)
            report::write_folder_report(out, folder_report(), c.format);
        else
            report::write_line_report(out, line_report(), c.format);
        const std::string expected = expected_document(c.file);
        // ASSERT ends the whole test at an empty expected text, so a file that is not found is
        // reported as such and not as a difference at byte 0.
        ASSERT_FALSE(expected.empty()) << "missing expected file";
        // The texts are compared inside EXPECT_TRUE so that a failure prints only the short
        // excerpts, where EXPECT_EQ would print both documents in full.
        EXPECT_TRUE(out.str() == expected) << first_difference(out.str(), expected);
    }
}

TEST(ReportWriters, AFormatOutsideTheListWritesNothing) {
    std::ostringstream folder;
    // One cast value is positive and the other negative, so a writer that checks just one end of
    // the range fails. The stream must stay empty; falling back to some default format would be an
    // error.
    report::write_folder_report(folder, folder_report(), static_cast<ReportFormat>(7));
    std::ostringstream lines;
    report::write_line_report(lines, line_report(), static_cast<ReportFormat>(-1));
    EXPECT_EQ(folder.str(), "");
    EXPECT_EQ(lines.str(), "");
}

// Replacement is byte by byte, not once per broken sequence: the surrogate ED A0 80 gives three
// U+FFFD (EF BF BD), the overlong C0 80 two, and F4 90 80 80, beyond U+10FFFF, four. A truncated
// E6 97 gives two and the letter after it survives. DEL and the slash pass unchanged, since JSON
// does not require them to be escaped.
TEST(ReportEscapes, JsonKeepsValidUtf8AndReplacesEveryInvalidByte) {
    // Where a letter that is also a hex digit follows a byte escape, the literal is split in two;
    // otherwise the compiler would read the A as part of the escape.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\x01", "\\u0001"},
        {"\x1B", "\\u001b"},
        {"\x1F", "\\u001f"},
        {"\x7F", "\x7F"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {"say \"hi\" \\ there/", "say \\\"hi\\\" \\\\ there/"},
        {"\xE9", "\xEF\xBF\xBD"},
        {"a\xE9z", "a\xEF\xBF\xBDz"},
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE6\x97", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE6\x97" "A", "\xEF\xBF\xBD\xEF\xBF\xBD" "A"},
        {"\xF8\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE6\x97\xA5", "\xE6\x97\xA5"},
        {"\xC3\xA9\xCE\xA9", "\xC3\xA9\xCE\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    };
    // The input is printed in GoogleTest's escaped form, since many rows are not readable as text.
    for (const auto& c : cases)
        EXPECT_EQ(report::json_escape(c.in), c.out) << testing::PrintToString(c.in);
}

// A page declared UTF-8 holds UTF-8 only: a text file's invalid bytes
// become U+FFFD as in the JSON report.
TEST(ReportEscapes, HtmlReplacesTheMarkupCharactersTabsAndInvalidBytesOnly) {
    // Both kinds of quote are replaced, so the result can also stand inside an attribute value.
    // The slash stays as it is.
    EXPECT_EQ(report::html_escape("<a href=\"x\">Tom & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
    // A tab becomes four blanks whatever column it stands in; it does not advance to a tab stop.
    EXPECT_EQ(report::html_escape("a\tb\t"), "a    b    ");
    // E9 announces a three-byte character, but E6 cannot continue it, so E9 alone is replaced and
    // decoding resumes at E6, which starts a valid character. The control character 01 and the
    // line end pass through.
    EXPECT_EQ(report::html_escape("\x01\xE9\xE6\x97\xA5\r\n"), "\x01\xEF\xBF\xBD\xE6\x97\xA5\r\n");
    // Text that already looks escaped is escaped once more, so callers must pass raw text and do
    // it only once.
    EXPECT_EQ(report::html_escape("&amp;"), "&amp;amp;");
    // A page may hold no NUL: a line's NUL shows as the window shows it.
    EXPECT_EQ(report::html_escape(std::string("a\0b", 3)), "a?b");
    // After the truncated E6 97 the closing bracket must still be seen and escaped. A decoder that
    // skipped the three bytes E6 announces would swallow it.
    EXPECT_EQ(report::html_escape("<\xE6\x97>\xFF\xC3\xA9"), "&lt;\xEF\xBF\xBD\xEF\xBF\xBD&gt;\xEF\xBF\xBD\xC3\xA9");
}

// The fifth row has two characters in five bytes: in width 4 it gets two blanks, where a count of
// bytes would find it too wide already.
TEST(ReportColumns, AlignmentCountsCodePointsAndKeepsTwoBlanksAfterAWideText) {
    const struct {
        std::string text;
        size_t width;
        // A shorter text is filled up to the width. One that reaches or passes it is not cut but
        // followed by two blanks, so the next column cannot touch it.
        std::string left;
        // The filling goes in front, and two blanks follow in every row: abc in width 6 is three
        // blanks, the text and two blanks, eight characters in all.
        std::string right;
    } cases[] = {
        {"abc", 6, "abc   ", "   abc  "},
        {"", 3, "   ", "     "},
        {"abcdef", 6, "abcdef  ", "abcdef  "},
        {"abcdefgh", 6, "abcdefgh  ", "abcdefgh  "},
        {"\xCE\xA9\xE6\x97\xA5", 4, "\xCE\xA9\xE6\x97\xA5  ", "  \xCE\xA9\xE6\x97\xA5  "},
        {"\xCE\xA9\xE6\x97\xA5", 2, "\xCE\xA9\xE6\x97\xA5  ", "\xCE\xA9\xE6\x97\xA5  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(report::left_aligned(c.text, c.width), c.left) << c.text;
        EXPECT_EQ(report::right_aligned(c.text, c.width), c.right) << c.text;
    }
}

// A report with nothing listed and a bare header: no created time, no notes,
// no version, no kind, no roots.
FolderReport empty_folder_report() {
    FolderReport report;
    report.title = "Folder Comparison";
    // The counters are set by hand and agree with one another, three files that are all identical.
    // Tests that add entries leave this total alone, so their summaries do not match their rows.
    report.total = 3;
    report.identical = 3;
    report.files = 3;
    return report;
}

TEST(ReportWriters, AnEmptyFolderReportOmitsWhatItDoesNotHave) {
    const FolderReport report = empty_folder_report();
    std::ostringstream html;
    // The function writes a whole page, from the title to the closing html tag, although it is
    // called a body.
    report::html_folder_body(html, report);
    EXPECT_EQ(html.str().find("<dt>Created</dt>"), std::string::npos);
    EXPECT_EQ(html.str().find("<ul"), std::string::npos);
    EXPECT_EQ(html.str().find("<table>"), std::string::npos);
    EXPECT_EQ(html.str().find("unverified"), std::string::npos);
    EXPECT_EQ(html.str().find("not entered"), std::string::npos);
    EXPECT_EQ(html.str().find("renamed"), std::string::npos);
    // The count of differences is printed even at zero, unlike the unverified, not entered and
    // renamed counts checked above.
    EXPECT_NE(html.str().find("<span><b>0</b> different</span>"), std::string::npos);
    EXPECT_TRUE(html.str().ends_with("<p>No entries to list.</p>\n<footer>Generated by Corvanta</footer>\n"
                                     "</body>\n</html>\n"))
        << html.str();

    std::ostringstream text;
    report::text_folder_body(text, report);
    // The text is compared whole. The Left and Right lines stay even with empty roots, while the
    // created time and the notes leave no line behind. The rule below the heading is as long as
    // the title.
    EXPECT_EQ(text.str(),
              "Folder Comparison\n=================\n\nLeft  : \nRight : \n\n"
              "3 items compared: 0 different, 0 only left, 0 only right, 3 identical\n\n"
              "No entries to list.\n\nGenerated by Corvanta\n");

    std::ostringstream json;
    report::json_folder_body(json, report);
    // JSON keeps the keys that the other two formats leave out: a missing text is null, a missing
    // list is empty and a counter is 0, so a reader finds the same shape in a bare report.
    EXPECT_EQ(json.str(),
              "{\n  \"corvanta\": {\"version\": null, \"reportVersion\": 1},\n  \"kind\": null,\n"
              "  \"created\": null,\n  \"left\": {\"root\": null, \"archive\": false},\n"
              "  \"right\": {\"root\": null, \"archive\": false},\n  \"options\": [],\n"
              "  \"summary\": {\"total\": 3, \"different\": 0, \"onlyLeft\": 0, \"onlyRight\": 0, \"identical\": 3, "
              "\"unverified\": 0, \"notCompared\": 0, \"notEntered\": 0, \"renamed\": 0, \"folders\": 0, \"files\": 3, "
              "\"listed\": 0},\n"
              "  \"entries\": []\n}\n");
}

TEST(ReportWriters, AnEmptyLineReportSaysSoInEachFormat) {
    LineReport report;
    report.title = "File Comparison";
    // One note that is empty differs from no notes at all: it must still produce a list item in
    // HTML and an empty string in the JSON options.
    report.notes = {""};
    std::ostringstream html;
    report::html_line_body(html, report);
    // The footer follows the message directly, which shows that no table is opened for a report
    // without lines.
    EXPECT_NE(html.str().find("<p>No lines to list.</p>\n<footer>"), std::string::npos);
    EXPECT_NE(html.str().find("<ul class=\"notes\">\n<li></li>\n</ul>\n"), std::string::npos);
    std::ostringstream text;
    report::text_line_body(text, report);
    EXPECT_TRUE(text.str().ends_with("\n\nNo lines to list.\n\nGenerated by Corvanta\n")) << text.str();
    std::ostringstream json;
    report::json_line_body(json, report);
    EXPECT_NE(json.str().find("  \"options\": [\"\"],\n"), std::string::npos);
    EXPECT_TRUE(json.str().ends_with("\"listed\": 0},\n  \"lines\": []\n}\n")) << json.str();
}

TEST(ReportWriters, TheTitleIsEscapedInTitleAndHeading) {
    FolderReport report = empty_folder_report();
    // The title holds all five characters that HTML escaping replaces. It is written in two places
    // on the page, and each is checked by itself.
    report.title = "A<B> & \"C\" 'D'";
    std::ostringstream html;
    report::html_folder_body(html, report);
    EXPECT_NE(html.str().find("<title>A&lt;B&gt; &amp; &quot;C&quot; &#39;D&#39;</title>"), std::string::npos);
    EXPECT_NE(html.str().find("<h1>A&lt;B&gt; &amp; &quot;C&quot; &#39;D&#39;</h1>"), std::string::npos);
}

TEST(ReportWriters, TheRenameLegendFollowsTheCounterEvenWhenNoRenamedRowIsListed) {
    FolderReport report = empty_folder_report();
    // The only row is a plain left-only entry without the rename mark, so the counter set below is
    // the sole sign of a rename.
    report.entries = {report_fixtures::entry(ReportEntryStatus::OnlyLeft,
                                             report_fixtures::side(L"x", 1, "", "", false), {})};
    report.renamed = 1;
    std::ostringstream text;
    report::text_folder_body(text, report);
    // The legend must come from report.renamed. If it depended on the rows, a report whose renamed
    // pairs are not listed would count them without explaining the mark.
    EXPECT_NE(text.str().find("\n\n* = paired by rename/move detection\n"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("only left*"), std::string::npos);
}

TEST(ReportWriters, ARenamedPairsMarkedStatusKeepsThePathColumnInLine) {
    using report_fixtures::entry;
    using report_fixtures::side;
    // The mark adds a character to the status text, so the status column has to leave room for it.
    // Otherwise the path of the marked row would move to the right of the one below it.
    for (const ReportEntryStatus status : {ReportEntryStatus::NotCompared, ReportEntryStatus::Unverified}) {
        FolderReport report = empty_folder_report();
        report.entries = {entry(status, side(L"old", 1, "", "", false), side(L"new", 1, "", "", false), true),
                          entry(ReportEntryStatus::OnlyLeft, side(L"one", 1, "", "", false), {})};
        report.renamed = 1;
        std::ostringstream text;
        report::text_folder_body(text, report);
        const std::string document = text.str();
        // The inner search finds the line break before the dashed rule, and adding 1 steps past
        // it, so the outer search finds the end of the rule. The first row starts one byte later.
        const size_t first = document.find("\n", document.find("\n---") + 1) + 1;
        const size_t second = document.find('\n', first) + 1;
        // Offsets are taken from the start of each row so that they can be compared. The names old
        // and one do not occur in the status words before them, so the searches land in the path
        // column.
        const size_t oldAt = document.find("old", first) - first;
        const size_t oneAt = document.find("one", second) - second;
        EXPECT_EQ(oldAt, oneAt) << document;
        // Equal offsets alone would also hold if the status ran straight into the path, so a blank
        // is required before it.
        EXPECT_EQ(document[first + oldAt - 1], ' ') << document;
    }
}

// Each side's members carry the format of their own archive; one whose
// format has no name is simply an archive.
TEST(ReportWriters, ArchiveMembersAreMarkedWithTheirOwnArchivesFormat) {
    using report_fixtures::entry;
    using report_fixtures::side;
    FolderReport report = empty_folder_report();
    report.leftArchive = true;
    report.rightArchive = true;
    // Only the left side gets a format name; the right one keeps its default and must fall back to
    // the plain word archive.
    report.leftArchiveFormat = "7z";
    // Both members have the same name, so only the tags can tell the sides apart in the searches
    // below.
    report.entries = {
        entry(ReportEntryStatus::Different, side(L"a.txt", 1, "", "", true), side(L"a.txt", 2, "", "", true))};
    std::ostringstream text;
    report::text_folder_body(text, report);
    EXPECT_NE(text.str().find("a.txt [7z]  "), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("a.txt [archive]  "), std::string::npos) << text.str();
    // A member without a format name must not be passed off as a zip member.
    EXPECT_EQ(text.str().find("[zip]"), std::string::npos) << text.str();

    std::ostringstream html;
    report::html_folder_body(html, report);
    EXPECT_NE(html.str().find("a.txt<span class=\"tag\">in 7z</span>"), std::string::npos) << html.str();
    EXPECT_NE(html.str().find("a.txt<span class=\"tag\">in archive</span>"), std::string::npos) << html.str();
}

// True when the document is UTF-8 from end to end.
bool is_utf8(const std::string& document) {
    // With MB_ERR_INVALID_CHARS the conversion returns 0 on the first invalid sequence, and the
    // null buffer asks just for the length. A length of 0 also makes the call fail, so an empty
    // document is answered before it.
    return document.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, document.data(),
                                                   static_cast<int>(document.size()), nullptr, 0) > 0;
}

// The byte offset of the first control character of a UTF-8 document other
// than a line feed (and a tab, where kept): C0, DEL or C1 (C2 80-9F).
size_t first_control(const std::string& document, bool tabsKept) {
    for (size_t at = 0; at < document.size(); ++at) {
        // Where char is signed, bytes from 80 up would be negative and pass for control characters
        // below 0x20.
        const auto byte = static_cast<unsigned char>(document[at]);
        if ((byte < 0x20 || byte == 0x7F) && byte != '\n' && !(tabsKept && byte == '\t'))
            return at;
        // In valid UTF-8 the byte after C2 is at least 80, so only the upper bound is tested: C2
        // 9B is a control character, C2 A0 is a no-break space and passes.
        if (byte == 0xC2 && at + 1 < document.size() && static_cast<unsigned char>(document[at + 1]) < 0xA0)
            return at;
    }
    return std::string::npos;
}

// A name may hold any character but "\\" and "/": a line feed would split
// its row in two, a tab shift the columns, an escape sequence colour or clear
// the console that shows the report. Each control character is written
// "<XX>", in the names, the roots and the notes; a compared line keeps its
// tabs, and every other control character is shown there too.
TEST(ReportWriters, TheTextReportShowsControlCharactersVisiblyAndKeepsOneRowAnEntry) {
    using report_fixtures::entry;
    using report_fixtures::side;
    // The number shown is that of the character, not of its bytes: U+009B is stored as C2 9B in
    // UTF-8 but appears as 9B alone.
    const struct {
        const wchar_t* name;
        const char* shown;
    } names[] = {
        {L"new\nline.txt", "new<0A>line.txt"},   {L"car\rriage.txt", "car<0D>riage.txt"},
        {L"tab\tbed.txt", "tab<09>bed.txt"},     {L"\x01start.txt", "<01>start.txt"},
        {L"red\x1B[31m.txt", "red<1B>[31m.txt"}, {L"csi\u009B2J.txt", "csi<9B>2J.txt"},
        {L"del\x7F.txt", "del<7F>.txt"},
    };
    FolderReport folder = empty_folder_report();
    folder.leftRoot = "C:\\in\x1B]0;title\x07";
    // If the line feed were written as it is, the rest of this note would look like a second note
    // of the report.
    folder.notes = {"Exclude: *.tmp\nNote  : forged"};
    for (const auto& name : names)
        folder.entries.push_back(entry(ReportEntryStatus::OnlyLeft, side(name.name, 1, "", "", false), {}));
    std::ostringstream text;
    report::text_folder_body(text, folder);
    const std::string document = text.str();
    EXPECT_TRUE(is_utf8(document)) << document;
    // Tabs count as control characters here, because a folder report must show even those in names
    // as 09 in brackets.
    EXPECT_EQ(first_control(document, false), std::string::npos) << document;
    EXPECT_NE(document.find("Left  : C:\\in<1B>]0;title<07>\n"), std::string::npos) << document;
    EXPECT_NE(document.find("Note  : Exclude: *.tmp<0A>Note  : forged\n"), std::string::npos) << document;
    // One row an entry, between the rule and the blank line after the rows.
    const size_t rows = document.find('\n', document.find("\n---") + 1) + 1;
    // The slice runs from the first row up to and including the line break of the last one, so its
    // line breaks equal its rows. The seven names must give seven; a raw line feed in a name would
    // make it eight.
    const std::string table = document.substr(rows, document.find("\n\n", rows) + 1 - rows);
    EXPECT_EQ(static_cast<size_t>(std::count(table.begin(), table.end(), '\n')), std::size(names)) << table;
    for (const auto& name : names)
        EXPECT_NE(table.find(std::string("only left  ") + name.shown), std::string::npos) << table;

    LineReport lines = report_fixtures::line_report();
    // Only the source of the lines is replaced; the other fields of the fixture stay.
    lines.forEachLine = report_fixtures::lines_walk(
        {report_fixtures::line(ReportLineStatus::Different, 1, "col\tumn\x1B[2J", 1, "bell\x07\r")});
    std::ostringstream lineText;
    report::text_line_body(lineText, lines);
    EXPECT_EQ(first_control(lineText.str(), true), std::string::npos) << lineText.str();
    // A differing pair gives two rows, left then right, both with both line numbers set right in
    // six columns. The tab survives, while the escape, the bell and the carriage return are shown.
    EXPECT_NE(lineText.str().find("     1      1 < col\tumn<1B>[2J\n     1      1 > bell<07><0D>\n"), std::string::npos)
        << lineText.str();
}

// The folders "e " and "e" (and a name with a blank before its separator)
// are told apart on the page: a blank that ends a name is shown, in the text
// and HTML reports; JSON keeps the name exact inside its quotes.
TEST(ReportWriters, ABlankThatEndsANameIsShown) {
    using report_fixtures::entry;
    using report_fixtures::side;
    FolderReport folder = empty_folder_report();
    folder.rightRoot = "\\\\?\\C:\\R ";
    // The third name has a blank before its separator, which is marked, and one before the
    // extension, which is not, as it ends no name. The fourth shows that a dot before the
    // separator and a blank inside a name stay as they are.
    folder.entries = {
        entry(ReportEntryStatus::OnlyLeft, side(L"e ", 0, "", "", false, true), {}),
        entry(ReportEntryStatus::OnlyLeft, side(L"e", 0, "", "", false, true), {}),
        entry(ReportEntryStatus::OnlyLeft, side(L"d \\f .txt", 1, "", "", false), {}),
        entry(ReportEntryStatus::OnlyLeft, side(L"g.\\a b.txt", 1, "", "", false), {}),
    };
    std::ostringstream text;
    report::text_folder_body(text, folder);
    for (const char* shown : {"only left  e<20>  ", "only left  e    ", "only left  d<20>\\f .txt  ",
                              "only left  g.\\a b.txt  ", "Right : \\\\?\\C:\\R<20>\n"})
        EXPECT_NE(text.str().find(shown), std::string::npos) << shown << "\n" << text.str();

    std::ostringstream html;
    report::html_folder_body(html, folder);
    // The mark is put in before the HTML escaping, so its own angle brackets arrive as entities
    // and the browser displays them.
    EXPECT_NE(html.str().find("<td class=\"path\">e&lt;20&gt;</td>"), std::string::npos) << html.str();
    EXPECT_NE(html.str().find("<td class=\"path\">e</td>"), std::string::npos) << html.str();
    EXPECT_NE(html.str().find("\\\\?\\C:\\R&lt;20&gt;"), std::string::npos) << html.str();

    std::ostringstream json;
    report::json_folder_body(json, folder);
    EXPECT_NE(json.str().find("\"e \""), std::string::npos) << json.str();
}

// A text file with a byte order mark is read as UTF-8 whatever bytes follow:
// those that start no character become U+FFFD in the text and HTML reports
// as in the JSON one, so each document is UTF-8 from end to end.
TEST(ReportWriters, InvalidBytesOfALineOrARootBecomeReplacementCharacters) {
    LineReport lines = report_fixtures::line_report();
    lines.leftRoot = "C:\\caf\xE9.txt";
    // The left text has three bad bytes in a row: a lead byte without its continuation, FF, which
    // UTF-8 never uses, and a lead byte followed by a blank. The right text ends inside a
    // character. The second line is valid and must come out unchanged.
    lines.forEachLine = report_fixtures::lines_walk(
        {report_fixtures::line(ReportLineStatus::Different, 1, "bad \xE9\xFF\xC3 bytes", 1, "cut \xE6\x97"),
         report_fixtures::line(ReportLineStatus::Identical, 2, "\xC3\xA9 \xE6\x97\xA5 ok", 2,
                               "\xC3\xA9 \xE6\x97\xA5 ok")});
    const std::string replaced = "bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD bytes";
    for (const ReportFormat format : {ReportFormat::Text, ReportFormat::Html, ReportFormat::Json}) {
        std::ostringstream out;
        report::write_line_report(out, lines, format);
        const std::string document = out.str();
        // This covers the whole document, so a bad byte copied anywhere, the root included, fails
        // the test.
        EXPECT_TRUE(is_utf8(document)) << static_cast<int>(format) << "\n" << document;
        EXPECT_NE(document.find(replaced), std::string::npos) << static_cast<int>(format) << "\n" << document;
        EXPECT_NE(document.find("cut \xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos) << document;
        EXPECT_NE(document.find("\xC3\xA9 \xE6\x97\xA5 ok"), std::string::npos) << document;
        EXPECT_NE(document.find("caf\xEF\xBF\xBD.txt"), std::string::npos) << document;
    }
}

TEST(ReportWriters, StatusesOutsideTheListAreMarkedUnknown) {
    FolderReport folder = empty_folder_report();
    // The value 9 stands for a status the writers do not know. The row must still be written, with
    // a question mark in HTML and text and the word unknown in JSON.
    folder.entries = {report_fixtures::entry(static_cast<ReportEntryStatus>(9),
                                             report_fixtures::side(L"x", 1, "", "", false),
                                             report_fixtures::side(L"x", 1, "", "", false))};
    std::ostringstream html;
    report::html_folder_body(html, folder);
    EXPECT_NE(html.str().find("<tr class=\"eq\"><td class=\"st\">?</td>"), std::string::npos);
    std::ostringstream json;
    report::json_folder_body(json, folder);
    EXPECT_NE(json.str().find("{\"status\": \"unknown\""), std::string::npos);
    std::ostringstream text;
    report::text_folder_body(text, folder);
    // The question mark is filled up with blanks like any other status, so the path column stays
    // in place.
    EXPECT_NE(text.str().find("\n?          "), std::string::npos) << text.str();
}

}  // namespace
