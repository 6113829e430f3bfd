#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "file/file_reader.h"
#include "file/input_stream.h"
#include "file/real_file_system.h"
#include "support/memory_file_reader.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

struct Decoded {
    std::vector<std::string> lines;
    std::vector<int32_t> starts;
    std::unique_ptr<InputStream> stream;
};

Decoded decode(const std::string& bytes) {
    Decoded out;
    out.stream = std::make_unique<InputStream>(std::make_unique<testing_support::MemoryFileReader>(bytes));
    std::string line;
    for (int32_t c; (c = out.stream->next()) != InputStream::End;) {
        if (c == 10) {
            out.lines.push_back(line);
            out.starts.push_back(out.stream->lineStart());
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    EXPECT_EQ(out.stream->next(), InputStream::End) << "the end stays the end";
    EXPECT_EQ(static_cast<size_t>(out.stream->lineCount()), out.lines.size());
    return out;
}

using Lines = std::vector<std::string>;
using Starts = std::vector<int32_t>;

TEST(InputStreamTest, SplitsLinesAndRecordsLineEndsAndOffsets) {
    struct Case {
        std::string bytes;
        Lines lines;
        Starts starts;
        uint8_t flags;
        std::string ends;  // the line-end part of the description
    };
    const Case cases[] = {
        {"", {}, {}, 0, ""},
        {"abc", {"abc"}, {0}, 0, ""},
        {"a\r\nb", {"a", "b"}, {0, 3}, 0x3, "  - crlf"},
        {"a\r\r\nb", {"a", "b"}, {0, 4}, 0x7, "  - crcrlf"},
        {"a\n\rb", {"a", "", "b"}, {0, 2, 3}, 0x3, "  - crlf"},
        {"a\r\n", {"a"}, {0}, 0x3, "  - crlf"},
        {"a\n\x1a", {"a", ""}, {0, 2}, 0x2, "  - lf"},
        {"x\ry", {"x", "y"}, {0, 2}, 0x1, "  - cr"},
        // a NUL is a byte of its own, not the '?' a view shows for it
        {std::string("a\0b", 3), {std::string("a\0b", 3)}, {0}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const Decoded d = decode(c.bytes);
        EXPECT_EQ(d.lines, c.lines);
        EXPECT_EQ(d.starts, c.starts);
        EXPECT_EQ(d.stream->lineEndFlags(), c.flags);
        EXPECT_EQ(d.stream->describe(),
                  "DATE  -  " + std::to_string(c.bytes.size()) + " bytes  -  " + std::to_string(c.lines.size()) +
                      " lines" + c.ends);
    }
}

TEST(InputStreamTest, BlockBoundariesLoseNothing) {
    for (size_t size : {size_t{8191}, size_t{8192}, size_t{16384}, size_t{20000}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, 'x');
        for (size_t i = 99; i < size; i += 100)
            bytes[i] = '\n';
        if (size > 8192) {
            bytes[8191] = '\r';  // a CR LF pair split over two blocks
            bytes[8192] = '\n';
        }
        const Decoded d = decode(bytes);
        size_t expected = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        if (bytes.back() != '\n')
            expected += 1;
        EXPECT_EQ(d.lines.size(), expected);
        EXPECT_EQ(d.stream->bytesConsumed(), static_cast<int32_t>(size));
    }
}

TEST(InputStreamTest, DecodesMarkedTextAndChecksUtf8) {
    struct Case {
        std::string bytes;
        Lines lines;
        Starts starts;
        std::string encoding;  // the end of the description
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF", {}, {}, "  - utf8+bom"},
        {"\xFF\xFE", {}, {}, "  - utf16"},
        {std::string("\xFF\xFE" "A\0\r\0\n\0", 8), {"A"}, {2}, "  - crlf  - utf16"},
        {std::string("\xFE\xFF\0A\0B", 6), {"AB"}, {2}, "  - utf16"},
        {std::string("\xFF\xFE\xE9\0", 4), {"\xC3\xA9"}, {2}, "  - utf16"},
        {"\xEF\xBB\xBFx\xC3\xA9", {"x\xC3\xA9"}, {3}, "  - utf8+bom"},
        // a high surrogate with an ordinary unit: the surrogate in the
        // three-byte form no character has, then the unit
        {std::string("\xFF\xFE\x00\xD8\x41\x00", 6), {"\xED\xA0\x80" "A"}, {2}, "  - utf16"},
        // ... which keeps a line end after it a line end
        {std::string("\xFF\xFE" "a\0\0\xD8\n\0" "b\0\n\0", 12), {"a\xED\xA0\x80", "b"}, {2, 8}, "  - lf  - utf16"},
        // a low surrogate alone, and a high one at the very end
        {std::string("\xFE\xFF\xDC\x01", 4), {"\xED\xB0\x81"}, {2}, "  - utf16"},
        {std::string("\xFF\xFE" "a\0\xFF\xDB", 6), {"a\xED\xAF\xBF"}, {2}, "  - utf16"},
        // U+0000 is the NUL byte, as in 8-bit text
        {std::string("\xFF\xFE" "a\0\0\0", 6), {std::string("a\0", 2)}, {2}, "  - utf16"},
        // a valid pair
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), {"\xF0\x9F\x98\x80"}, {2}, "  - utf16"},
        // an odd last byte: a lead UTF-8 never uses and the byte's low bits,
        // each value its own pair, a line feed's too
        {std::string("\xFF\xFE" "A\0B", 5), {"A\xFD\x82"}, {2}, "  - utf16"},
        {std::string("\xFF\xFE" "A\0\n", 5), {"A\xFC\x8A"}, {2}, "  - utf16"},
        {std::string("\xFE\xFF\0A\xFF", 5), {"A\xFF\xBF"}, {2}, "  - utf16"},
        // marked UTF-8 is handed on as its bytes: an overlong form, a
        // sequence cut short by the end or by a byte that cannot continue it
        // (a line end then still ends the line) and a stray continuation byte
        // stay what they are, and the file stays marked UTF-8
        {"\xEF\xBB\xBF\xC0\xAF" "a", {"\xC0\xAF" "a"}, {3}, "  - utf8+bom"},
        {"\xEF\xBB\xBF" "a\xE2\x82", {"a\xE2\x82"}, {3}, "  - utf8+bom"},
        {"\xEF\xBB\xBF" "a\xE2\nb\n", {"a\xE2", "b"}, {3, 6}, "  - lf  - utf8+bom"},
        {"\xEF\xBB\xBF\xC3" "A", {"\xC3" "A"}, {3}, "  - utf8+bom"},
        {"\xEF\xBB\xBF\x80z", {"\x80z"}, {3}, "  - utf8+bom"},
        {"\xEF\xBB\xBF\xEF\xBF\xBD", {"\xEF\xBF\xBD"}, {3}, "  - utf8+bom"},
        {"plain \xC3\xA9", {"plain \xC3\xA9"}, {0}, "  - utf8"},
        {"latin \xE9 \xC3\xA9", {"latin \xE9 \xC3\xA9"}, {0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const Decoded d = decode(c.bytes);
        EXPECT_EQ(d.lines, c.lines);
        EXPECT_EQ(d.starts, c.starts);
        const std::string text = d.stream->describe();
        const std::string head = "DATE  -  " + std::to_string(c.bytes.size()) + " bytes  -  " +
                                 std::to_string(c.lines.size()) + " lines";
        EXPECT_EQ(text, head + c.encoding);
    }
}

TEST(FileReaderTest, ReadsTheFileAndItsEntry) {
    TempFolder folder;
    const fs::path path = folder.path() / "text.txt";
    write_file(path, "one\ntwo\n");
    RealFileSystem fileSystem;
    auto reader = std::make_unique<FileReader>(fileSystem, path);
    EXPECT_EQ(reader->size(), 8);
    EXPECT_EQ(reader->dateTimeText(), fileSystem.findEntry(path)->dateTimeText());
    EXPECT_FALSE(reader->dateTimeText().empty());
    char buffer[16] = {};
    EXPECT_EQ(reader->read(buffer, 5), 5);
    EXPECT_EQ(reader->read(buffer + 5, 10), 3);
    EXPECT_EQ(std::string(buffer, 8), "one\ntwo\n");
    EXPECT_EQ(reader->read(buffer, 4), 0);
    EXPECT_EQ(reader->read(nullptr, 4), 0);

    InputStream stream(std::make_unique<FileReader>(fileSystem, path));
    while (stream.next() != InputStream::End) {}
    EXPECT_EQ(stream.lineCount(), 2);
}

TEST(FileReaderTest, MissingEntryOrFailedOpenThrowsWithThePath) {
    TempFolder folder;
    RealFileSystem fileSystem;
    const fs::path missing = folder.path() / "none.txt";
    try {
        FileReader reader(fileSystem, missing);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to load file info: " + missing.string());
    }
    try {
        FileReader reader(fileSystem, folder.path());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Failed to open file: ", 0), 0u) << e.what();
    }
}

}  // namespace
