/*
 * Each test writes bytes to a real temporary file, runs a LineLoader over it and checks what was
 * stored per line: a hash of the normalised text, the byte offset where the line starts, and the
 * widest column count. Most go through load(), which copies these values out of the item so that
 * they outlive the folder and the loader. Expected hashes are taken in one shot from text written
 * out by hand, so they don't depend on the loader's own normalising. The last tests call the
 * loader directly, to check the exceptions it throws for an absent file and for a full line table.
 */
#include "file/line_loader.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <xxhash.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "file/real_file_system.h"
#include "file/text_limits.h"
#include "item/diff_item.h"
#include "item/line_cursor.h"
#include "settings/compare_settings.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

// The two vectors run in parallel: entry i of each belongs to line i. The width is a single value
// for the whole item.
struct Loaded {
    std::vector<uint64_t> hashes;
    std::vector<int32_t> offsets;
    int32_t widest = 0;
    LineLoader::Result result = LineLoader::Complete;
};

Loaded load(const std::string& bytes, int32_t flags, int16_t tabSize = 4, StatusIO* status = nullptr) {
    TempFolder folder;
    const fs::path path = folder.path() / "text.txt";
    write_file(path, bytes);
    DiffItem item;
    DiffItemLines lines(item);
    LineLoader loader(lines, RealFileSystem::shared(), status, flags, tabSize);
    Loaded out;
    out.result = loader.run(path);
    // The loader wrote through the DiffItemLines into the item, so the cursor can only read the
    // entries back once run() has returned. After a stop this reads just the lines stored by then.
    LineCursor cursor(item);
    for (int32_t i = 0; i < item.lineCount(); ++i) {
        cursor.seek(i);
        out.hashes.push_back(cursor.entry()->hash);
        out.offsets.push_back(cursor.entry()->sourceOffset);
    }
    out.widest = item.widestLine();
    return out;
}

// XXH3 gives the same digest in one shot as when it is fed in pieces, so this also serves for
// lines the loader hashes through its streaming state.
uint64_t hashOf(const std::string& text) {
    return XXH3_64bits(text.data(), text.size());
}

using namespace compare_flags;

TEST(LineLoaderTest, NormalisesBlanksTabsAndCaseBeforeHashing) {
    struct Case {
        const char* what;
        int32_t flags;
        int16_t tabSize;
        std::string line;
        // Kept apart from the width because the two can differ: with blanks ignored, "a b" hashes
        // as "ab" yet is 3 columns wide.
        std::string normalised;  // what the hash is taken of
        int32_t width;
    };
    // Widths count columns from 0 with tabs going to the next multiple of the tab size. In "a \tB"
    // the tab starts at column 2 and moves to 4, so B ends at 5. With trailing blanks ignored,
    // "a\t" shrinks to width 1 only if tabs are expanded too, since the tab has then become spaces
    // that can be trimmed; otherwise the tab stays and the width is 4.
    const Case cases[] = {
        {"nothing set keeps every byte", 0, 4, "a \tB", "a \tB", 5},
        {"trailing blanks and expanded tabs drop a trailing tab", IgnoreTrailingBlanks | ExpandTabs, 4, "a\t", "a", 1},
        {"trailing blanks alone keep a trailing tab", IgnoreTrailingBlanks, 4, "a\t", "a\t", 4},
        {"trailing blanks keep inner ones", IgnoreTrailingBlanks, 4, "a  b  ", "a  b", 4},
        {"expanded tabs reach the next stop", ExpandTabs, 4, "ab\tc", "ab  c", 5},
        {"a tab on a stop goes a full step", ExpandTabs, 2, "ab\tc", "ab  c", 5},
        {"ignoring blanks drops them but counts their columns", IgnoreBlanks, 4, "a b", "ab", 3},
        {"the same line without the blank", IgnoreBlanks, 4, "ab", "ab", 2},
        {"a tab under ignored blanks still moves to its stop", IgnoreBlanks, 4, "a\tb", "ab", 5},
        {"ignored case folds ASCII letters", IgnoreCase, 4, "abc xyz", "ABC XYZ", 7},
        {"ignored case leaves other letters", IgnoreCase, 4, "\xC3\xA4", "\xC3\xA4", 1},
        {"a multi-byte character is one column", 0, 4, "\xE4\xB8\xAD" "x", "\xE4\xB8\xAD" "x", 2},
        {"a tab size below 1 counts as 1", ExpandTabs, 0, "\tx", " x", 2},
        {"a negative tab size too", 0, -3, "a\tx", "a\tx", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded loaded = load(c.line + "\n", c.flags, c.tabSize);
        // An ASSERT, because the checks below index entry 0 and would read past an empty vector.
        ASSERT_EQ(loaded.hashes.size(), 1u);
        EXPECT_EQ(loaded.hashes[0], hashOf(c.normalised));
        EXPECT_EQ(loaded.widest, c.width);
    }
}

TEST(LineLoaderTest, CaseFoldingIsAsciiOnly) {
    // The last two lines are the lower and upper case of one accented letter in UTF-8. They must
    // keep different hashes, while the two ASCII lines must fold to one.
    const Loaded latin = load("abc\nABC\n\xC3\xA4\n\xC3\x84\n", IgnoreCase);
    ASSERT_EQ(latin.hashes.size(), 4u);
    EXPECT_EQ(latin.hashes[0], latin.hashes[1]);
    EXPECT_NE(latin.hashes[2], latin.hashes[3]);
    const Loaded exact = load("abc\nABC\n", 0);
    EXPECT_NE(exact.hashes[0], exact.hashes[1]);
}

TEST(LineLoaderTest, LongLinesHashAsTheirWholeBytes) {
    // Past the 256 KiB buffer the line goes through the streaming state; the
    // digest must not depend on where the buffer was cut.
    for (const size_t length : {size_t{262143}, size_t{262144}, size_t{262145}, size_t{300000}, size_t{600000}}) {
        SCOPED_TRACE(length);
        std::string line(length, 'x');
        // Varied letters make the digest sensitive to order: in a line of nothing but x, two
        // pieces of equal length could be swapped unnoticed.
        for (size_t i = 0; i < length; i += 7)
            line[i] = static_cast<char>('a' + i % 23);
        const Loaded loaded = load(line + "\nshort\n", 0);
        ASSERT_EQ(loaded.hashes.size(), 2u);
        EXPECT_EQ(loaded.hashes[0], hashOf(line));
        // A short line after the long one shows that nothing of the long line's hashing state is
        // carried over.
        EXPECT_EQ(loaded.hashes[1], hashOf("short"));
        EXPECT_EQ(loaded.offsets, (std::vector<int32_t>{0, static_cast<int32_t>(length) + 1}));
        EXPECT_EQ(loaded.widest, static_cast<int32_t>(length));
    }
}

// A file is ANSI once a byte that is no UTF-8 was read; then each line with
// a byte of 0x80 or more hashes as its text decoded from the system code
// page, as the view shows it, long ones too, and the rest keep their bytes.
TEST(LineLoaderTest, AnAnsiFileHashesItsLinesAsTheTextTheCodePageShows) {
    if (GetACP() != 1252)
        GTEST_SKIP() << "the ANSI fixture is written for the code page 1252";
    std::string longLine;
    std::string longShown;
    int32_t longColumns = 0;
    // Five rounds add 9 bytes, so the loop ends at exactly 300000 bytes, past the 256 KiB buffer.
    // Each \xE9 is one byte and one column here but two bytes in the decoded text, so the shown
    // text is longer than the line while the column count is not.
    for (size_t i = 0; longLine.size() < 300000; ++i) {
        longLine += i % 5 == 0 ? "\xE9" : "ab";
        longShown += i % 5 == 0 ? "\xC3\xA9" : "ab";
        longColumns += i % 5 == 0 ? 1 : 2;
    }
    // The first byte that is no UTF-8 follows the first \xE9 of the long line:
    // the lines up to it are read again, those after it decoded as read.
    const std::string bytes = "caf\xC3\xA9\nplain\n" + longLine + "\r\n\xA0x\n" + longLine;
    const Loaded loaded = load(bytes, 0);
    ASSERT_EQ(loaded.hashes.size(), 5u);
    // The two bytes of the UTF-8 letter are decoded one by one as code page 1252, giving two
    // characters of two bytes each.
    EXPECT_EQ(loaded.hashes[0], hashOf("caf\xC3\x83\xC2\xA9"));
    EXPECT_EQ(loaded.hashes[1], hashOf("plain"));
    EXPECT_EQ(loaded.hashes[2], hashOf(longShown));
    EXPECT_EQ(loaded.hashes[3], hashOf("\xC2\xA0x"));
    EXPECT_EQ(loaded.hashes[4], hashOf(longShown));
    // 14 is 6 bytes for the first line with its LF, 6 for "plain" with its LF, and 2 for the CR LF
    // after the long line. The next line, \xA0, x and LF, takes 3 more. Offsets count bytes of the
    // file, not of the decoded text.
    const auto afterLong = static_cast<int32_t>(14 + longLine.size());
    EXPECT_EQ(loaded.offsets, (std::vector<int32_t>{0, 6, 12, afterLong, afterLong + 3}));
    EXPECT_EQ(loaded.widest, longColumns);

    // UTF-8 throughout: the same first line keeps its bytes.
    EXPECT_EQ(load("caf\xC3\xA9\n", 0).hashes, (std::vector<uint64_t>{hashOf("caf\xC3\xA9")}));
}

TEST(LineLoaderTest, EveryEncodingOfATextGivesTheSameLines) {
    // Long ASCII runs, characters that need decoding, and line ends of every
    // kind, so that runs taken at once and bytes taken one by one meet often.
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += std::string(static_cast<size_t>(i % 150), static_cast<char>('a' + i % 26));
        text += i % 3 == 0 ? "\t caf\xC3\xA9 " : " \xE4\xB8\xAD\tx";
        // The fourth kind ends the line and adds an empty one, so 300 rounds give 300 + 75 = 375
        // lines.
        text += i % 4 == 0 ? "\r\n" : i % 4 == 1 ? "\n" : i % 4 == 2 ? "\r\r\n" : "\n\n";
    }
    const std::wstring wide = str::to_utf16(text);
    std::string utf16le = "\xFF\xFE";
    for (const wchar_t c : wide) {
        // Low byte first, to match the FF FE mark. The text has no character outside the 16-bit
        // range, so each unit is a whole character.
        utf16le += static_cast<char>(c & 0xFF);
        utf16le += static_cast<char>(c >> 8);
    }
    const int32_t flags = IgnoreTrailingBlanks | ExpandTabs | IgnoreCase;
    const Loaded utf8 = load(text, flags);
    const Loaded marked = load("\xEF\xBB\xBF" + text, flags);
    const Loaded utf16 = load(utf16le, flags);
    ASSERT_EQ(utf8.hashes.size(), 375u);
    EXPECT_EQ(marked.hashes, utf8.hashes);
    EXPECT_EQ(utf16.hashes, utf8.hashes);
    EXPECT_EQ(marked.widest, utf8.widest);
    EXPECT_EQ(utf16.widest, utf8.widest);
    // Each line starts where the one before it and its line end finish.
    for (size_t i = 1; i < utf8.offsets.size(); ++i) {
        // Offsets are positions in the file, so the marks count: 3 bytes for UTF-8, and 2 for
        // UTF-16 plus 2 for each unit before the line.
        const auto at = static_cast<size_t>(utf8.offsets[i]);
        ASSERT_TRUE(at > 0 && at < text.size());
        const char before = text[at - 1], first = text[at];
        EXPECT_TRUE(before == '\n' || (before == '\r' && first != '\r' && first != '\n')) << i;
        EXPECT_EQ(marked.offsets[i], utf8.offsets[i] + 3) << i;
        const size_t units = str::to_utf16(text.substr(0, at)).size();
        EXPECT_EQ(utf16.offsets[i], static_cast<int32_t>(2 + 2 * units)) << i;
    }
}

TEST(LineLoaderTest, LinesStartWhereTheStreamSaysAndTheLastCountsWithoutEnd) {
    const Loaded loaded = load("a\r\nb\n\nc", 0);
    // CR LF takes bytes 1 and 2, so b starts at 3; the empty line is the LF at 5, and c follows at
    // 6.
    EXPECT_EQ(loaded.offsets, (std::vector<int32_t>{0, 3, 5, 6}));
    EXPECT_EQ(loaded.hashes[2], hashOf(""));
    EXPECT_EQ(loaded.hashes[3], hashOf("c"));
    EXPECT_TRUE(load("", 0).hashes.empty());
}

// Records the progress calls and asks to stop at a given one.
class CountingStatus final : public StatusIO {
public:
    CountingStatus(bool live, int stopAtCall) : live_(live), stopAtCall_(stopAtCall) {}
    bool poll() override { return false; }
    bool isLive() override { return live_; }
    bool aborted() override { return false; }
    bool progress(int total, int done) override {
        calls.emplace_back(total, done);
        // Calls are counted from 1, as the current one is already recorded. A stop value of -1
        // never matches, so such a status lets the load finish.
        return static_cast<int>(calls.size()) == stopAtCall_;
    }
    std::vector<std::pair<int, int>> calls;

private:
    bool live_;
    int stopAtCall_;
};

TEST(LineLoaderTest, ReportsEveryHundredBytesAndStopsWhenAsked) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "123456789\n";  // 1000 bytes, lines of 10

    CountingStatus watching(true, -1);
    const Loaded whole = load(text, 0, 4, &watching);
    EXPECT_EQ(whole.result, LineLoader::Complete);
    EXPECT_EQ(whole.hashes.size(), 100u);
    std::vector<std::pair<int, int>> expected;
    for (int done = 100; done <= 1000; done += 100)
        expected.emplace_back(1000, done);
    EXPECT_EQ(watching.calls, expected);

    CountingStatus stopping(true, 3);
    const Loaded cut = load(text, 0, 4, &stopping);
    // The third call comes at 300 bytes, where the thirtieth line ends. The load stops before that
    // line is stored, which leaves 29.
    EXPECT_EQ(cut.result, LineLoader::Aborted);
    EXPECT_EQ(cut.hashes.size(), 29u) << "the lines before the stop stay";

    // It would stop at its first call, so a complete load also shows that it was never asked.
    CountingStatus unwatched(false, 1);
    EXPECT_EQ(load(text, 0, 4, &unwatched).result, LineLoader::Complete);
    EXPECT_TRUE(unwatched.calls.empty()) << "a status that is not live is not asked";
}

TEST(LineLoaderTest, MissingFileThrowsWithItsPath) {
    TempFolder folder;
    DiffItem item;
    DiffItemLines lines(item);
    LineLoader loader(lines, RealFileSystem::shared(), nullptr, 0, 4);
    try {
        loader.run(folder.path() / "absent.txt");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Failed to load file info: "), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("absent.txt"), std::string::npos);
    }
}

// A line table with room for `room` more lines before the limit; it keeps the
// offsets it is given.
class NearlyFullSink final : public LineSink {
public:
    // Starting the count just below the limit lets three short lines reach it, without a file of
    // that many lines.
    explicit NearlyFullSink(int32_t room) : count_(text_limits::MaxLines - room) {}
    int32_t lineCount() const override { return count_; }
    void appendLine(int32_t offset, int32_t, uint64_t) override {
        ++count_;
        offsets.push_back(offset);
    }
    // Indexes count from the start of the whole table, but only lines appended here have offsets.
    // An index below the first of them makes at() throw.
    int32_t lineOffset(int32_t index) override { return offsets.at(static_cast<size_t>(index - firstIndex())); }
    void replaceLine(int32_t, int32_t, uint64_t) override {}
    std::vector<int32_t> offsets;

private:
    // Both terms grow by one with each appended line, so this stays at the count the sink started
    // with.
    int32_t firstIndex() const { return count_ - static_cast<int32_t>(offsets.size()); }
    int32_t count_;
};

TEST(LineLoaderTest, ALineBeyondTheTablesLimitFailsNamingTheFile) {
    TempFolder folder;
    const fs::path path = folder.path() / "lines.txt";
    write_file(path, "a\nb\nc\n");
    NearlyFullSink sink(2);
    LineLoader loader(sink, RealFileSystem::shared(), nullptr, 0, 4);
    try {
        loader.run(path);
        // Unlike FAIL, this doesn't leave the test, so the offsets below are still checked.
        ADD_FAILURE() << "the third line loaded past the limit";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), text_limits::tooManyLinesText(str::path_to_utf8(path)));
    }
    EXPECT_EQ(sink.offsets, (std::vector<int32_t>{0, 2})) << "the lines within the limit are taken";
}

}  // namespace
