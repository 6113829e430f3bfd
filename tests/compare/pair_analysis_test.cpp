// Pairs of real text files analysed from their paths to rows whose texts are
// read back from the files.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "file/input_stream.h"
#include "file/real_file_system.h"
#include "file/text_encoding.h"
#include "item/diff_item.h"
#include "item/file_info_record.h"
#include "support/scripted_status.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

// CR LF and LF CR both set kCr and kLf, so these flags alone do not tell the two apart; the line
// count does.
constexpr uint8_t kCr = InputStream::CrEnd;
constexpr uint8_t kLf = InputStream::LfSeen;
constexpr uint8_t kCrAfterCr = InputStream::CrAfterCr;

// Works on UTF-16 units, so a character outside the basic plane becomes two units, each in the
// requested byte order. U+00E9 gives E9 00 in little endian and 00 E9 in big endian. No byte order
// mark is added; the caller puts it in front.
std::string utf16Bytes(std::string_view utf8, bool bigEndian) {
    std::string bytes;
    for (const wchar_t unit : str::to_utf16(utf8)) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// One way to store the same text. The encode function turns UTF-8 into the file's bytes without a
// mark, and byteOrderMark says both whether the test adds one and whether the analysis has to
// report one.
struct EncodingCase {
    const char* name;
    TextEncoding encoding;
    bool byteOrderMark;
    const char* accentedLine;  // UTF-8
    std::function<std::string(std::string_view utf8)> encode;
    bool needsCodePage1252;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

// é is the only character above ASCII in the fixtures.
std::string toCodePage1252(std::string_view utf8) {
    std::string bytes(utf8);
    // Each pass makes the string one byte shorter and leaves no new C3 A9 behind, so the loop ends
    // once every pair is replaced.
    for (size_t at; (at = bytes.find("\xC3\xA9")) != std::string::npos;)
        bytes.replace(at, 2, "\xE9");
    return bytes;
}

// One line-end style together with the lineEndFlags the analysis must report for it. With
// unterminated set, only the last line loses its end.
struct LineEndCase {
    const char* name;
    std::string end;  // after every line
    std::string tail;  // after the last line end
    bool unterminated;
    uint8_t flags;
};

// The lines the file holds: after each line end "\n\r" an empty one, and a ^Z
// after the last line end starts one more.
std::vector<std::string> expectedLines(const std::vector<std::string>& lines, const LineEndCase& end) {
    // With "\n\r" the LF ends the line and the CR then ends an empty one, so three lines become
    // six. The ^Z case turns three into four, and the added line has an empty text: the ^Z itself
    // is not shown.
    std::vector<std::string> expected;
    for (const std::string& line : lines) {
        expected.push_back(line);
        if (end.end == "\n\r")
            expected.emplace_back();
    }
    if (!end.tail.empty())
        expected.emplace_back();
    return expected;
}

std::string fileText(const std::vector<std::string>& lines, const LineEndCase& end) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        // The test i + 1 < lines.size() keeps the ends between lines in the unterminated case, so
        // three lines hold two ends there and three otherwise.
        if (!end.unterminated || i + 1 < lines.size())
            text += end.end;
    }
    return text + end.tail;
}

const LineEndCase kLineEnds[] = {
    {"LF", "\n", "", false, kLf},
    {"CR LF", "\r\n", "", false, kCr | kLf},
    {"CR", "\r", "", false, kCr},
    {"CR CR LF", "\r\r\n", "", false, kCr | kLf | kCrAfterCr},
    {"LF CR", "\n\r", "", false, kCr | kLf},
    {"^Z after the last line", "\n", "\x1A", false, kLf},
    {"unterminated last line", "\n", "", true, kLf},
};

class TextPairAnalysis : public testing::TestWithParam<EncodingCase> {};

// Runs one encoding through every entry of kLineEnds. Both files get identical bytes, so row n has
// to pair line n with line n and carry no flags, and either side must read back as the original
// UTF-8 text.
TEST_P(TextPairAnalysis, RowsAndTheirTextsAreTheFilesLinesForEveryLineEnd) {
    const EncodingCase& c = GetParam();
    // The byte E9 stands for another character, or for none, under other code pages, and the
    // expected text would be wrong there. Hence a skip and not a failure.
    if (c.needsCodePage1252 && GetACP() != 1252)
        GTEST_SKIP() << "the ANSI fixture is written for the code page 1252";
    // No empty line: with CR line ends "\r\r" is one line end.
    const std::vector<std::string> lines{"first line", c.accentedLine, "  indented last"};
    // FE FF is what remains after the other choices, so a marked case added to the table has to be
    // UTF-8 or one of the two UTF-16 forms.
    const std::string mark = !c.byteOrderMark             ? ""
                             : c.encoding == TextEncoding::Utf8    ? "\xEF\xBB\xBF"
                             : c.encoding == TextEncoding::Utf16LE ? "\xFF\xFE"
                                                                   : "\xFE\xFF";
    for (const LineEndCase& end : kLineEnds) {
        SCOPED_TRACE(end.name);
        TempFolder folder;
        // The line ends go through encode together with the text, so in UTF-16 they take two bytes
        // per character. The mark is joined on afterwards because it is already in its final
        // bytes.
        const std::string bytes = mark + c.encode(fileText(lines, end));
        const std::string left = folder.file("left.txt");
        const std::string right = folder.file("right.txt");
        write_file(str::to_utf16(left), bytes);
        write_file(str::to_utf16(right), bytes);

        const CompareSettings settings;
        ItemSelection pair(settings);
        pair.setPaths(left, right, left, right);
        ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();

        const std::vector<std::string> expected = expectedLines(lines, end);
        ASSERT_EQ(pair.table().rowCount(), static_cast<int32_t>(expected.size()));
        for (int32_t row = 0; row < pair.table().rowCount(); ++row) {
            EXPECT_EQ(*pair.row(row), (DiffRow{row, row, 0})) << "row " << row;
            // lineText returns UTF-8 whatever the file's encoding is, which lets one expected list
            // serve all encodings.
            EXPECT_EQ(pair.lineText(row, 0), expected[static_cast<size_t>(row)]) << "row " << row;
            EXPECT_EQ(pair.lineText(row, 1), expected[static_cast<size_t>(row)]) << "row " << row;
        }
        const FileInfoRecord* info = pair.item(0).baseItem()->encodingInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->encoding, c.encoding);
        EXPECT_EQ(info->hasByteOrderMark, c.byteOrderMark);
        EXPECT_EQ(info->lineEndFlags, end.flags);
        EXPECT_EQ(info->lineCount, static_cast<int32_t>(expected.size()));
        // The size is that of the raw file, so it includes the mark, the line ends and a trailing
        // ^Z.
        EXPECT_EQ(info->fileSize, bytes.size());
    }
}

// An unmarked file is classed by its content: the accented line stored as E9 makes it ANSI and
// stored as C3 A9 makes it UTF-8. The ASCII case expects ANSI too, but its bytes do not depend on
// code page 1252, so it is not skipped elsewhere.
INSTANTIATE_TEST_SUITE_P(Encodings, TextPairAnalysis, testing::Values(
    EncodingCase{"ANSI 1252", TextEncoding::Ansi, false, "caf\xC3\xA9 au lait", toCodePage1252, true},
    EncodingCase{"UTF-8", TextEncoding::Utf8, false, "caf\xC3\xA9 au lait",
                 [](std::string_view text) { return std::string(text); }, false},
    EncodingCase{"UTF-8 with mark", TextEncoding::Utf8, true, "caf\xC3\xA9 au lait",
                 [](std::string_view text) { return std::string(text); }, false},
    EncodingCase{"UTF-16LE", TextEncoding::Utf16LE, true, "caf\xC3\xA9 au lait",
                 [](std::string_view text) { return utf16Bytes(text, false); }, false},
    EncodingCase{"UTF-16BE", TextEncoding::Utf16BE, true, "caf\xC3\xA9 au lait",
                 [](std::string_view text) { return utf16Bytes(text, true); }, false},
    // Pure ASCII counts as ANSI.
    EncodingCase{"ASCII", TextEncoding::Ansi, false, "cafe au lait",
                 [](std::string_view text) { return std::string(text); }, false}));

// A byte a decoding cannot read (a NUL, a byte that starts no UTF-8
// character, an unpaired UTF-16 surrogate, the odd last byte of a UTF-16
// file) is a character of its own: it equals only the same byte, never what it
// is shown as. Marks, encodings and line ends that differ while the
// characters agree stay equal.
struct DecodedPairCase {
    // The left and right strings are complete file contents, mark included. The differ value
    // concerns the last row only; rows before it must be equal.
    const char* name;
    std::string left;
    std::string right;
    bool differ;
    std::string leftShown;  // the left line's text as rows give it; empty: not checked
};

void PrintTo(const DecodedPairCase& c, std::ostream* out) { *out << c.name; }

const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf16LeMark = "\xFF\xFE";
const std::string kUtf16BeMark = "\xFE\xFF";
// Past the first 64 KiB an unmarked file's NUL no longer makes it binary.
const std::string kLongFirstLine = std::string(70'000, 'x') + "\n";

// Called with a literal and its length, since a plain conversion from const char* would stop at
// the first NUL. For example {"a\0b\n", 4} keeps all four bytes; a length that does not match the
// literal would cut the fixture or add bytes to it.
std::string bytes(std::string_view text) { return std::string(text); }

class DecodedPair : public testing::TestWithParam<DecodedPairCase> {};

TEST_P(DecodedPair, DiffersExactlyWhereTheBytesOrCharactersDo) {
    const DecodedPairCase& c = GetParam();
    TempFolder folder;
    const std::string left = folder.file("left.txt");
    const std::string right = folder.file("right.txt");
    write_file(str::to_utf16(left), c.left);
    write_file(str::to_utf16(right), c.right);
    const CompareSettings settings;
    ItemSelection pair(settings);
    pair.setPaths(left, right, left, right);
    ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();

    const int32_t rows = pair.table().rowCount();
    ASSERT_GE(rows, 1);
    // Rows before the last hold the same line on both sides, such as the 70,000-character line
    // that pushes a NUL beyond the first 64 KiB. A difference there would mean the odd byte had
    // affected a line it is not in.
    for (int32_t row = 0; row + 1 < rows; ++row)
        EXPECT_EQ(pair.row(row)->flags & RowFlags::Different, 0u) << "row " << row;
    const DiffRow& last = *pair.row(rows - 1);
    // The two last lines must share a row even when they differ; a row with a line on one side
    // only has a negative index for the other.
    ASSERT_TRUE(last.left >= 0 && last.right >= 0) << "one row of both lines";
    EXPECT_EQ((last.flags & RowFlags::Different) != 0, c.differ);
    if (!c.leftShown.empty())
        EXPECT_EQ(pair.lineText(rows - 1, 0), c.leftShown);
}

// Shown text and equality are separate here. The units 0061 D800 0062 are shown with U+FFFD in the
// middle, yet must differ from a D801 in the same place. In 61 00 41 the odd 41 is not shown at
// all, so the text is "a", but the line still differs from one ending in 42. Literals are split
// after "\xFF" because a following b would be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(Table, DecodedPair, testing::Values(
    DecodedPairCase{"NUL against '?' in marked UTF-8", kUtf8Mark + bytes({"a\0b\n", 4}), kUtf8Mark + "a?b\n", true,
                    bytes({"a\0b", 3})},
    DecodedPairCase{"NUL against '?' in UTF-16", kUtf16LeMark + bytes({"a\0\0\0b\0\n\0", 8}),
                    kUtf16LeMark + bytes({"a\0?\0b\0\n\0", 8}), true, bytes({"a\0b", 3})},
    DecodedPairCase{"NUL against '?' past the first 64 KiB", kLongFirstLine + bytes({"a\0b\n", 4}),
                    kLongFirstLine + "a?b\n", true, bytes({"a\0b", 3})},
    DecodedPairCase{"two bytes that start no character", kUtf8Mark + "a\xFF" "b\n", kUtf8Mark + "a\xFE" "b\n", true,
                    "a\xFF" "b"},
    DecodedPairCase{"such a byte against a real U+FFFD", kUtf8Mark + "a\xFF" "b\n",
                    kUtf8Mark + "a\xEF\xBF\xBD" "b\n", true, ""},
    DecodedPairCase{"two unpaired surrogates", kUtf16LeMark + bytes({"a\0\0\xD8" "b\0", 6}),
                    kUtf16LeMark + bytes({"a\0\x01\xD8" "b\0", 6}), true, "a\xEF\xBF\xBD" "b"},
    DecodedPairCase{"an unpaired surrogate against a real U+FFFD", kUtf16LeMark + bytes({"a\0\0\xDC", 4}),
                    kUtf16LeMark + bytes({"a\0\xFD\xFF", 4}), true, "a\xEF\xBF\xBD"},
    DecodedPairCase{"two odd last bytes of UTF-16", kUtf16LeMark + bytes({"a\0" "A", 3}),
                    kUtf16LeMark + bytes({"a\0" "B", 3}), true, "a"},
    DecodedPairCase{"an odd last byte against none", kUtf16LeMark + bytes({"a\0?", 3}), kUtf16LeMark + bytes({"a\0", 2}),
                    true, "a"},
    DecodedPairCase{"an odd last line-feed byte against none", kUtf16BeMark + bytes({"\0a\n", 3}),
                    kUtf16BeMark + bytes({"\0a", 2}), true, "a"},
    DecodedPairCase{"the same NUL in UTF-16 and marked UTF-8", kUtf16BeMark + bytes({"\0a\0\0\0b", 6}),
                    kUtf8Mark + bytes({"a\0b", 3}), false, bytes({"a\0b", 3})},
    DecodedPairCase{"the same unpaired surrogate in both byte orders", kUtf16LeMark + bytes({"a\0\0\xD8", 4}),
                    kUtf16BeMark + bytes({"\0a\xD8\0", 4}), false, ""},
    DecodedPairCase{"marked and unmarked UTF-8, CR LF and LF", kUtf8Mark + "caf\xC3\xA9\r\n", "caf\xC3\xA9\n", false,
                    "caf\xC3\xA9"},
    DecodedPairCase{"UTF-16 and UTF-8", kUtf16BeMark + bytes({"\0c\0a\0f\0\xE9\0\r\0\n", 12}), "caf\xC3\xA9\n",
                    false, "caf\xC3\xA9"}));

// An ANSI file is compared as the text the view shows it as, decoded from
// the system code page, against any encoding; the case and blank options
// work on those lines as on Unicode ones. The fixtures are Windows-1252.
struct AnsiPairCase {
    // The flags are compare_flags values, with 0 leaving every option off. Like the table before
    // it, differ describes only the last row.
    const char* name;
    std::string left;
    std::string right;
    int32_t flags;
    bool differ;
    std::string leftShown;  // the left line's text as rows give it; empty: not checked
};

void PrintTo(const AnsiPairCase& c, std::ostream* out) { *out << c.name; }

class AnsiPair : public testing::TestWithParam<AnsiPairCase> {};

TEST_P(AnsiPair, ComparesTheTextTheSystemCodePageShows) {
    if (GetACP() != 1252)
        GTEST_SKIP() << "the ANSI fixtures are written for the code page 1252";
    const AnsiPairCase& c = GetParam();
    TempFolder folder;
    const std::string left = folder.file("left.txt");
    const std::string right = folder.file("right.txt");
    write_file(str::to_utf16(left), c.left);
    write_file(str::to_utf16(right), c.right);
    CompareSettings settings;
    // The flags go in before the selection is built from the settings, so the analysis runs with
    // them.
    settings.flags = c.flags;
    ItemSelection pair(settings);
    pair.setPaths(left, right, left, right);
    ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();

    const int32_t rows = pair.table().rowCount();
    ASSERT_GE(rows, 1);
    // This matters for the case with two lines: "caf\xC3\xA9" is valid UTF-8 by itself, but the EF
    // in the next line makes the whole file ANSI. The first line must then equal the right side's
    // C3 83 C2 A9, the two characters that code page 1252 gives for C3 and A9.
    for (int32_t row = 0; row + 1 < rows; ++row)
        EXPECT_EQ(pair.row(row)->flags & RowFlags::Different, 0u) << "row " << row;
    const DiffRow& last = *pair.row(rows - 1);
    ASSERT_TRUE(last.left >= 0 && last.right >= 0) << "one row of both lines";
    EXPECT_EQ((last.flags & RowFlags::Different) != 0, c.differ);
    if (!c.leftShown.empty()) {
        EXPECT_EQ(pair.lineText(rows - 1, 0), c.leftShown);
    }
}

// Ignoring case folds ASCII letters only: CAF matches caf, while C9 and E9 stay different. In the
// last case the tab follows one character, though that character takes two bytes in UTF-8; three
// blanks bring x to column 4, so columns have to be counted in characters.
INSTANTIATE_TEST_SUITE_P(Table, AnsiPair, testing::Values(
    AnsiPairCase{"\u00E9 against UTF-16LE", "\xE9\n", kUtf16LeMark + bytes({"\xE9\0\n\0", 4}), 0, false, "\xC3\xA9"},
    AnsiPairCase{"\u00E9 against marked UTF-8", "\xE9\n", kUtf8Mark + "\xC3\xA9\n", 0, false, "\xC3\xA9"},
    AnsiPairCase{"\u00E9 against unmarked UTF-8", "\xE9\n", "\xC3\xA9\n", 0, false, "\xC3\xA9"},
    AnsiPairCase{"euro and \u00E9 against UTF-16BE", "\x80 \xE9\r\n",
                 kUtf16BeMark + bytes({"\x20\xAC\0 \0\xE9\0\n", 8}), 0, false, "\xE2\x82\xAC \xC3\xA9"},
    AnsiPairCase{"euro and \u00E9 against unmarked UTF-8", "\x80 \xE9\n", "\xE2\x82\xAC \xC3\xA9\n", 0, false, ""},
    AnsiPairCase{"a line read before a later byte made the file ANSI", "caf\xC3\xA9\nna\xEFve\n",
                 "caf\xC3\x83\xC2\xA9\nna\xC3\xAFve\n", 0, false, "na\xC3\xAFve"},
    AnsiPairCase{"a NUL beside a decoded byte", kLongFirstLine + bytes({"caf\0\xE9\n", 6}),
                 kLongFirstLine + bytes({"caf\0\xC3\xA9\n", 7}), 0, false, bytes({"caf\0\xC3\xA9", 6})},
    AnsiPairCase{"a NUL against '?' beside a decoded byte", kLongFirstLine + bytes({"caf\0\xE9\n", 6}),
                 kLongFirstLine + "caf?\xC3\xA9\n", 0, true, ""},
    AnsiPairCase{"two ANSI files that differ", "caf\xE9\n", "caf\xE8\n", 0, true, "caf\xC3\xA9"},
    AnsiPairCase{"\u00E9 against \u00E8 in UTF-8", "caf\xE9\n", "caf\xC3\xA8\n", 0, true, ""},
    AnsiPairCase{"a byte marked UTF-8 cannot read against the character ANSI shows", "a\xFF" "b\n",
                 kUtf8Mark + "a\xFF" "b\n", 0, true, "a\xC3\xBF" "b"},
    AnsiPairCase{"ASCII letters differing in case", "CAF\xE9\n", "caf\xC3\xA9\n", 0, true, ""},
    AnsiPairCase{"ASCII letters under ignored case", "CAF\xE9\n", "caf\xC3\xA9\n", compare_flags::IgnoreCase, false, ""},
    AnsiPairCase{"other letters under ignored case", "caf\xC9\n", "caf\xC3\xA9\n", compare_flags::IgnoreCase, true, ""},
    AnsiPairCase{"blanks", "caf \xE9\tx\n", "caf\xC3\xA9x\n", 0, true, ""},
    AnsiPairCase{"blanks under ignored blanks", "caf \xE9\tx\n", "caf\xC3\xA9x\n", compare_flags::IgnoreBlanks, false, ""},
    AnsiPairCase{"ignored trailing blanks and expanded tabs", "\xE9\tx \n", "\xC3\xA9   x\n",
                 compare_flags::IgnoreTrailingBlanks | compare_flags::ExpandTabs, false, ""}));

// The real file system, with a hook before every entry lookup; the hook
// learns whether it runs on the test's own thread.
class WatchedFileSystem final : public IFileSystem {
public:
    // May run on the worker and on the test thread during one analysis, so state shared between
    // them needs protection. An exception thrown here leaves findEntry as if the lookup had
    // failed, which is how the tests break one side. An empty function means no hook.
    std::function<void(const fs::path& path, bool onTestThread)> beforeFindEntry;

    bool exists(const fs::path& path) override { return real_.exists(path); }
    bool isFile(const fs::path& path) override { return real_.isFile(path); }
    bool isDirectory(const fs::path& path) override { return real_.isDirectory(path); }
    bool remove(const fs::path& path) override { return real_.remove(path); }
    void checkRemovable(const fs::path& path) override { real_.checkRemovable(path); }
    void rename(const fs::path& from, const fs::path& to) override { real_.rename(from, to); }
    void replaceFile(const fs::path& from, const fs::path& to) override { real_.replaceFile(from, to); }
    void link(const fs::path& existing, const fs::path& name) override { real_.link(existing, name); }
    void copyFile(const fs::path& from, const fs::path& to, const CopySteps& steps) override {
        real_.copyFile(from, to, steps);
    }
    fs::path makeNumbered(const fs::path& path, const NameMaker& make, uint32_t& error) override {
        return real_.makeNumbered(path, make, error);
    }
    FFPtr findEntry(const fs::path& path) override {
        if (beforeFindEntry)
            beforeFindEntry(path, GetCurrentThreadId() == testThread_);
        return real_.findEntry(path);
    }
    size_t readAt(const fs::path& path, uint64_t offset, void* buffer, size_t count) override {
        return real_.readAt(path, offset, buffer, count);
    }

private:
    RealFileSystem real_;
    // Taken when the object is built, which for a fixture member is on the thread that also runs
    // the test body.
    DWORD testThread_ = GetCurrentThreadId();
};

// Answers "stop" from the given poll on.
class StopAtPoll final : public StatusIO {
public:
    // With stopAt 50 the first 49 polls return false, and the 50th and all later ones true. Asking
    // aborted() does not advance the count. The counter is a plain int, so polls are expected from
    // one thread only.
    explicit StopAtPoll(int stopAt) : stopAt_(stopAt) {}
    bool poll() override { return ++polls_ >= stopAt_; }
    bool isLive() override { return true; }
    bool aborted() override { return polls_ >= stopAt_; }

private:
    int stopAt_;
    int polls_ = 0;
};

class PairOfFiles : public testing::Test {
protected:
    // Writes the same text to both files, with at least the requested number of bytes, as whole
    // lines are added until it is reached. For 1000 that is 19 lines and 1016 bytes. Each line
    // carries its number, so no two are alike, and each ends in LF, so counting LF gives the line
    // count.
    void writePair(size_t bytes) {
        std::string text;
        for (size_t line = 0; text.size() < bytes; ++line)
            text += "line " + std::to_string(line) + " of a file that is long enough to take a while\n";
        lineCount = static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
        write_file(str::to_utf16(left), text);
        write_file(str::to_utf16(right), text);
        pair.setPaths(left, right, left, right);
    }

    // The order of these members matters: they are initialised from top to bottom, the paths need
    // the folder, and the pair takes the address of files and the settings. Destruction runs the
    // other way, so the pair goes first.
    TempFolder folder;
    const std::string left = folder.file("left.txt");
    const std::string right = folder.file("right.txt");
    WatchedFileSystem files;
    const CompareSettings settings;
    ItemSelection pair{settings, SelectionServices{&files, nullptr, {}}};
    int32_t lineCount = 0;
};

TEST_F(PairOfFiles, TwoTextFilesAreLoadedTogetherThenCompared) {
    writePair(1000);
    ScriptedStatus status;
    ASSERT_TRUE(pair.analyze(status)) << pair.errorText();
    // Stops the test before the indexing below could go past the end of the list.
    ASSERT_GE(status.texts.size(), 3u);
    EXPECT_EQ(status.texts[0], "analyzing left side ");
    EXPECT_EQ(status.texts[1], "analyzing both sides ");
    EXPECT_EQ(status.texts[2], "comparing ");
    // The right side is loaded along with the left, so it never gets a status text of its own.
    EXPECT_EQ(std::count(status.texts.begin(), status.texts.end(), "analyzing right side "), 0);
    EXPECT_EQ(pair.table().rowCount(), lineCount);
}

TEST_F(PairOfFiles, CancelStopsBothSidesOfAParallelLoad) {
    // The files must be large enough that neither side is finished by the 50th poll; with small
    // ones both line counts would be complete and the checks below would fail.
    constexpr size_t kFiveMegabytes = 5u << 20;
    writePair(kFiveMegabytes);
    StopAtPoll status(50);
    EXPECT_FALSE(pair.analyze(status));
    // A cancelled analysis returns false like a failed one, but leaves the error text empty.
    EXPECT_EQ(pair.errorText(), "");
    EXPECT_LT(pair.item(0).baseItem()->lineCount(), lineCount) << "the left side stopped too";
    EXPECT_LT(pair.item(1).baseItem()->lineCount(), lineCount);
}

TEST_F(PairOfFiles, TheWorkersExceptionEndsTheAnalysisWithItsMessage) {
    writePair(1000);
    // Throws only for the left path and only off the test thread, so lookups made before the
    // worker starts go through. The exception has to be carried over to the calling thread, since
    // one that escapes a std::thread's function ends the process.
    files.beforeFindEntry = [&](const fs::path& path, bool onTestThread) {
        if (!onTestThread && path == str::to_utf16(left))
            throw std::runtime_error("left side unreadable");
    };
    EXPECT_FALSE(pair.analyze(NullStatusIO::instance()));
    EXPECT_EQ(pair.errorText(), "left side unreadable");
    // A failure on one side does not cut the other short: the right side must have all its lines
    // when analyze returns.
    EXPECT_EQ(pair.item(1).baseItem()->lineCount(), lineCount) << "the right side loaded meanwhile";
}

TEST_F(PairOfFiles, AThrowOfTheRightSideJoinsTheWorkerFirst) {
    writePair(1u << 20);
    // Atomic because the worker increments it while the test thread may be running the same hook.
    std::atomic<int> workerLookups{0};
    files.beforeFindEntry = [&](const fs::path&, bool onTestThread) {
        // The worker's lookups are only counted. On the test thread the throw waits until
        // comparing() is true, so earlier lookups there succeed and the failure falls into the
        // analysis itself.
        if (!onTestThread)
            ++workerLookups;
        else if (pair.comparing())
            throw std::runtime_error("right side unreadable");
    };
    EXPECT_FALSE(pair.analyze(NullStatusIO::instance()));
    EXPECT_EQ(pair.errorText(), "right side unreadable");
    // At least one lookup off the test thread shows that a worker had been started, so the error
    // really had to pass a second thread on its way out.
    EXPECT_GE(workerLookups.load(), 1);
}

TEST_F(PairOfFiles, TheWorkerRunsInItsOwnApartment) {
    writePair(1000);
    // Both start with values the checks below reject, so the test also fails if the hook never
    // runs on a worker. The worker writes them without a lock, and they are read only after
    // analyze has returned.
    HRESULT result = E_FAIL;
    APTTYPE type = APTTYPE_MTA;
    files.beforeFindEntry = [&](const fs::path&, bool onTestThread) {
        if (onTestThread)
            return;
        APTTYPEQUALIFIER qualifier{};
        result = CoGetApartmentType(&type, &qualifier);
    };
    ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();
    // S_OK alone is not enough, because a thread that never initialised COM can be reported as
    // part of the process's multithreaded apartment. The type is therefore checked as well.
    EXPECT_EQ(result, S_OK);
    // The first single-threaded apartment of a process is its main one.
    EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA) << type;
}

}  // namespace
