/*
 * Small files are written byte for byte, read back through TextFile and compared row by row, with
 * rows from ANSI and UTF-16 files expected as UTF-8 and the bytes of a UTF-8 file passed on
 * unchanged. A test opens the file, sets the encoding where it matters, then takes rows until the
 * end; rewind or seekTo starts reading again elsewhere. CountingReader sits between TextFile and
 * the disk, so that a test can see how many reads a pattern of seeks costs. The writing tests go
 * the other way: UTF-8 text in, then the file's bytes checked after close.
 */
#include "file/text_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "file/file_file_reader.h"
#include "support/code_page.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::ansi_is_windows_1252;
using testing_support::write_file;

// Counts the reads that reach the file.
class CountingReader final : public FileFileReader {
public:
    // Counts before forwarding, so a read that fails or comes back short counts too.
    int32_t readAt(void* buffer, int64_t count, int64_t offset) override {
        ++reads;
        return FileFileReader::readAt(buffer, count, offset);
    }
    int reads = 0;
};

// Reads from the current position, not from the start, and leaves the file at its end. An empty
// row is a string without characters and does not stop the loop; only a missing value does.
std::vector<std::string> readAll(TextFile& file) {
    std::vector<std::string> lines;
    while (auto line = file.readLine())
        lines.push_back(*line);
    return lines;
}

// The same through one string, as a search reads every row: it starts out
// holding a longer text, so that anything a row leaves of the one before shows.
std::vector<std::string> readAllIntoOneString(TextFile& file) {
    std::vector<std::string> lines;
    std::string line(200, '#');
    while (file.readLineInto(line))
        lines.push_back(line);
    return lines;
}

// One file as raw bytes and the rows expected of it, without their line ends.
struct RowCase {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    std::vector<std::string> lines;
};

TEST(TextFileTest, ReadsRowsAsTheLoaderEndsThem) {
    // Bytes holding a NUL pass their length, since a plain literal would end at the first one.
    // Some literals are split because a hex escape swallows every hex digit after it: "\x1Ab"
    // would be one escape. In the pair case the units D83D and DE00 give 0x10000 + 0x3D * 0x400 +
    // 0x200 = U+1F600, which is F0 9F 98 80 in UTF-8. A surrogate without its partner becomes
    // U+FFFD, EF BF BD.
    const RowCase cases[] = {
        {"line feed, then a carriage return ending an empty line", "a\n\rb", TextEncoding::Ansi, {"a", "", "b"}},
        {"carriage returns then one line feed are one end", "a\r\r\nb\r\n\nc", TextEncoding::Ansi, {"a", "b", "", "c"}},
        {"^Z ends a line", "a\x1A" "b\x1A", TextEncoding::Ansi, {"a", "b"}},
        {"a last line without end", "a\nb", TextEncoding::Ansi, {"a", "b"}},
        {"a carriage return at the very end", "a\r", TextEncoding::Ansi, {"a"}},
        // A NUL stays in the text: the comparison tells it from a '?', and
        // each output shows it its own way.
        {"a NUL stays a NUL", std::string("a\0b\n", 4), TextEncoding::Utf8, {std::string("a\0b", 3)}},
        {"bytes of UTF-8 stay as the file holds them", "\xEF\xBB\xBF" "a\xFF\xC3\n", TextEncoding::Utf8,
         {"a\xFF\xC3"}},
        {"the UTF-8 mark is not part of row 0", "\xEF\xBB\xBFx\xC3\xA9\ny", TextEncoding::Utf8, {"x\xC3\xA9", "y"}},
        {"UTF-16LE with its mark", std::string("\xFF\xFE" "A\0\r\0\n\0", 8), TextEncoding::Utf16LE, {"A"}},
        {"UTF-16BE", std::string("\xFE\xFF\0a\0\n\0b", 8), TextEncoding::Utf16BE, {"a", "b"}},
        {"a surrogate pair is one character", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), TextEncoding::Utf16LE,
         {"\xF0\x9F\x98\x80"}},
        {"a lone high surrogate before a line feed", std::string("\xFF\xFE" "a\0\0\xD8\n\0" "b\0\n\0", 12),
         TextEncoding::Utf16LE, {"a\xEF\xBF\xBD", "b"}},
        {"a high surrogate before an ordinary unit", std::string("\xFF\xFE\0\xD8" "A\0", 6), TextEncoding::Utf16LE,
         {"\xEF\xBF\xBD" "A"}},
        {"U+0000 reads as a NUL", std::string("\xFF\xFE\0\0", 4), TextEncoding::Utf16LE, {std::string(1, '\0')}},
        {"a lone low surrogate", std::string("\xFE\xFF\xDC\x00" "\0a", 6), TextEncoding::Utf16BE,
         {"\xEF\xBF\xBD" "a"}},
        {"an odd last byte is dropped", std::string("\xFF\xFE" "A\0B", 5), TextEncoding::Utf16LE, {"A"}},
        {"an ANSI line of ASCII is its bytes", "plain\n", TextEncoding::Ansi, {"plain"}},
    };
    TempFolder folder;
    const fs::path path = folder.path() / "rows.txt";
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, c.bytes);
        TextFile file;
        ASSERT_TRUE(file.open(path));
        file.setEncoding(c.encoding);
        EXPECT_EQ(readAll(file), c.lines);
        // The index is that of the next row, so after the last one it equals the number of rows.
        EXPECT_EQ(file.lineIndex(), static_cast<int32_t>(c.lines.size()));
        EXPECT_FALSE(file.readLine()) << "the end stays the end";
        // The second pass must match the first in full: a byte order mark has to be skipped again,
        // and reaching the end must not stick.
        ASSERT_TRUE(file.rewind());
        EXPECT_EQ(readAllIntoOneString(file), c.lines);
    }
}

TEST(TextFileTest, AnsiRowsComeFromTheCodePage) {
    // The ANSI code page is a setting of the system; only under 1252 is the byte E9 an "é", C3 A9
    // in UTF-8.
    if (!ansi_is_windows_1252())
        GTEST_SKIP() << "the case below is for the code page 1252";
    TempFolder folder;
    const fs::path path = folder.path() / "latin.txt";
    write_file(path, "caf\xE9\n");
    TextFile file;
    ASSERT_TRUE(file.open(path));
    file.setEncoding(TextEncoding::Ansi);
    EXPECT_EQ(readAll(file), (std::vector<std::string>{"caf\xC3\xA9"}));
}

TEST(TextFileTest, LinesAndLineEndsAcrossBlockBoundaries) {
    constexpr size_t kBlock = 65536;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Three short of a block, so the cases can place line ends exactly. "ab" and the fill take
    // 65535 bytes, which puts CR on the block's last byte and LF on the first byte of the next.
    // With "a" alone the two CRs fill the last two bytes, and LF again starts the next block.
    const std::string fill(kBlock - 3, 'x');
    const std::string longLine(3 * kBlock + 17, 'y');
    const Case cases[] = {
        {"CR at the block's end, LF after it", "ab" + fill + "\r\nz", {"ab" + fill, "z"}},
        {"CR CR across the end", "a" + fill + "\r\r\nz", {"a" + fill, "z"}},
        {"a line several blocks long", longLine + "\nshort\n", {longLine, "short"}},
        {"a block holding exactly the file", std::string(kBlock - 1, 'q') + "\n", {std::string(kBlock - 1, 'q')}},
    };
    TempFolder folder;
    const fs::path path = folder.path() / "big.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, c.bytes);
        TextFile file;
        ASSERT_TRUE(file.open(path));
        EXPECT_EQ(readAll(file), c.lines);
    }
}

TEST(TextFileTest, RowsReadUpwardOrDownwardShareBlocksAndCopiesStillCopyTheRange) {
    TempFolder folder;
    const fs::path path = folder.path() / "rows.txt";
    constexpr int kRows = 20000;  // about 230 KB: four blocks
    std::string text;
    // The byte at which each row starts, noted before the row is added; seekTo needs it together
    // with the row's number.
    std::vector<int64_t> offsets;
    for (int i = 0; i < kRows; ++i) {
        offsets.push_back(static_cast<int64_t>(text.size()));
        text += "row " + std::to_string(i) + "\n";
    }
    write_file(path, text);
    // The test keeps its own share of the reader to look at the count while the file uses it.
    auto reader = std::make_shared<CountingReader>();
    TextFile file(reader);
    ASSERT_TRUE(file.open(path));
    // Upward, one seek per row, as a search or a repaint from the bottom does.
    for (int i = kRows - 1; i >= 0; --i) {
        ASSERT_TRUE(file.seekTo(offsets[static_cast<size_t>(i)], i));
        ASSERT_EQ(file.readLine(), "row " + std::to_string(i));
        // The number given to seekTo is taken as the row's index, and reading the row moves it on
        // by one.
        EXPECT_EQ(file.lineIndex(), i + 1);
    }
    EXPECT_LE(reader->reads, 6) << "a few blocks, not one read per row";
    // Back to zero, so that the downward pass is judged by its own reads.
    reader->reads = 0;
    for (int i = 0; i < kRows; ++i) {
        ASSERT_TRUE(file.seekTo(offsets[static_cast<size_t>(i)], i));
        ASSERT_EQ(file.readLine(), "row " + std::to_string(i));
    }
    EXPECT_LE(reader->reads, 5);

    const fs::path copyPath = folder.path() / "copy.txt";
    TextFile copy;
    ASSERT_TRUE(copy.openImpl(copyPath, FileMode::Write));
    // Row 500 is far from the range copied: the copy must go by the offset it is given, not by
    // where reading stands. Rows 10 and 11 take 7 bytes each, so the range is the 14 bytes from 60
    // up to 74.
    ASSERT_TRUE(file.seekTo(offsets[500], 500));
    ASSERT_TRUE(file.copyRange(copy, offsets[10], offsets[12] - offsets[10]));
    ASSERT_TRUE(copy.close());
    EXPECT_EQ(read_file(copyPath), "row 10\nrow 11\n");

    EXPECT_FALSE(file.seekTo(-1, 0));
    ASSERT_TRUE(file.close());
    EXPECT_FALSE(file.seekTo(0, 0));
    EXPECT_FALSE(file.readLine()) << "a closed file reads as the end";
}

TEST(TextFileTest, WritesTextInItsEncoding) {
    struct Case {
        TextEncoding encoding;
        std::string text;
        std::string bytes;
    };
    // U+1D11E needs a pair in UTF-16: less 0x10000 it is 0xD11E, whose upper bits give D834 and
    // lower ten DD1E. The expected bytes start with the "a", so writeText adds no byte order mark.
    const std::string mixed = "a\xE4\xB8\xAD\xF0\x9D\x84\x9E";  // a, U+4E2D, U+1D11E
    const Case cases[] = {
        {TextEncoding::Utf8, mixed, mixed},
        {TextEncoding::Utf16LE, mixed, std::string("a\0\x2D\x4E\x34\xD8\x1E\xDD", 8)},
        {TextEncoding::Utf16BE, mixed, std::string("\0a\x4E\x2D\xD8\x34\xDD\x1E", 8)},
        {TextEncoding::Ansi, "plain\r\n", "plain\r\n"},
    };
    TempFolder folder;
    const fs::path path = folder.path() / "out.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.encoding));
        TextFile file;
        // Each case reuses the path, so opening for writing must drop the old content: the 7 bytes
        // of the ANSI case follow 8 of UTF-16, and one left over would show.
        ASSERT_TRUE(file.openImpl(path, FileMode::Write));
        file.setEncoding(c.encoding);
        EXPECT_TRUE(file.writeText(c.text));
        // False here means that nothing was written, not that the file is unusable; the bytes
        // checked below are still complete.
        EXPECT_FALSE(file.writeText("")) << "an empty text writes nothing";
        ASSERT_TRUE(file.close());
        EXPECT_EQ(read_file(path), c.bytes);
        EXPECT_FALSE(file.writeText("x")) << "closed";
    }
    if (ansi_is_windows_1252()) {
        TextFile file;
        ASSERT_TRUE(file.openImpl(path, FileMode::Write));
        file.setEncoding(TextEncoding::Ansi);
        EXPECT_TRUE(file.writeText("caf\xC3\xA9"));
        ASSERT_TRUE(file.close());
        EXPECT_EQ(read_file(path), "caf\xE9");
    }
}

}  // namespace
