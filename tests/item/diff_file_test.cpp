/*
 * Writes fixtures into a temporary folder, loads them through DiffFile or NorvoFile, and checks
 * rows, offsets and encoding details against values worked out from the same bytes. A save starts
 * from the loaded file: rows are built for its line count, added lines are registered with
 * addExtraLine on the same object, and the resulting text is committed over the original path.
 * checkChanged compares the file on disk with what the load remembered, so those tests depend on
 * the order of load, close and outside write.
 */
#include "item/diff_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "file/real_file_system.h"
#include "item/norvo_file.h"
#include "item/text_item.h"
#include "support/code_page.h"
#include "support/temp_folder.h"
#include "support/text_fixtures.h"
#include "util/status_io.h"

namespace {

namespace fs = std::filesystem;
using namespace text_fixtures;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::ansi_is_windows_1252;
using testing_support::write_file;

// The texts here are UTF-8 whatever the encoding under test: encode() turns them into the file's
// bytes, and the rows must come back as the same UTF-8.
struct EncodingCase {
    const char* name;
    TextEncoding encoding;
    bool mark;
    std::vector<std::string> lines;
    std::string pasted;  // an added line the encoding can hold
    bool needs1252;
};

// Describes both what is written between lines and how it must read back. With emptyLineFollows,
// each written line gives two rows: "a" and "b" ended by LF CR read as "a", "", "b", "".
struct LineEndCase {
    const char* name;
    std::string end;        // after every line
    std::string lastEnd;    // after the last
    bool emptyLineFollows;  // the end reads as a line end and an empty line
    bool keepsEmptyLines;   // an empty line survives (a carriage return would swallow it)
    uint8_t flags;
};

// The Unicode cases hold a four-byte UTF-8 character, which takes a surrogate pair in UTF-16, so
// both widths of UTF-16 character are covered. Tabs and trailing spaces check that a row's text is
// not trimmed.
const EncodingCase kEncodings[] = {
    {"ANSI 1252", TextEncoding::Ansi, false, {"caf\xC3\xA9 au lait", "", "\ttabbed  ", "last"}, "pasted \xC3\xA9", true},
    {"ASCII", TextEncoding::Ansi, false, {"plain", "", "\ttabbed  ", "last"}, "pasted", false},
    {"UTF-8", TextEncoding::Utf8, false,
     {"caf\xC3\xA9", "", "\ttabbed  ", "\xE4\xB8\xAD \xF0\x9D\x84\x9E", "last"}, "pasted \xE4\xB8\xAD", false},
    {"UTF-8 with mark", TextEncoding::Utf8, true,
     {"caf\xC3\xA9", "", "\ttabbed  ", "\xE4\xB8\xAD \xF0\x9D\x84\x9E", "last"}, "pasted \xE4\xB8\xAD", false},
    {"UTF-16LE", TextEncoding::Utf16LE, true,
     {"caf\xC3\xA9", "", "\ttabbed  ", "\xE4\xB8\xAD \xF0\x9D\x84\x9E", "last"}, "pasted \xE4\xB8\xAD", false},
    {"UTF-16BE", TextEncoding::Utf16BE, true,
     {"caf\xC3\xA9", "", "\ttabbed  ", "\xE4\xB8\xAD \xF0\x9D\x84\x9E", "last"}, "pasted \xE4\xB8\xAD", false},
};

// The flags record which characters ended lines, not how many. ^Z ends a line without being a CR
// or an LF, so it leaves them at 0; the unterminated case still has LF from its earlier lines.
const LineEndCase kLineEnds[] = {
    {"LF", "\n", "\n", false, true, InputStream::LfSeen},
    {"CR LF", "\r\n", "\r\n", false, true, InputStream::CrEnd | InputStream::LfSeen},
    {"CR", "\r", "\r", false, false, InputStream::CrEnd},
    {"CR CR LF", "\r\r\n", "\r\r\n", false, false,
     InputStream::CrEnd | InputStream::CrAfterCr | InputStream::LfSeen},
    {"LF CR", "\n\r", "\n\r", true, false, InputStream::CrEnd | InputStream::LfSeen},
    {"^Z", "\x1A", "\x1A", false, true, 0},
    {"unterminated last line", "\n", "", false, true, InputStream::LfSeen},
};

TEST(TextFileLoadTest, EveryEncodingAndLineEndReadsSavesAndReloads) {
    const CompareSettings settings;
    for (const EncodingCase& enc : kEncodings) {
        // The accented letter survives the trip through ANSI only where the system code page can
        // hold it, so this case is left out under other code pages.
        if (enc.needs1252 && !ansi_is_windows_1252())
            continue;
        for (const LineEndCase& end : kLineEnds) {
            SCOPED_TRACE(std::string(enc.name) + ", " + end.name);
            std::vector<std::string> lines;
            // An empty line between carriage returns would put two of them together, which do not
            // read back as two line ends, so the empty fixture line is dropped for those cases.
            for (const std::string& line : enc.lines)
                if (!line.empty() || end.keepsEmptyLines)
                    lines.push_back(line);
            std::string text;
            std::vector<std::string> expected;
            for (size_t i = 0; i < lines.size(); ++i) {
                // Only the last line takes lastEnd; it differs from end in the unterminated case
                // alone, where the file stops right after "last".
                text += lines[i] + (i + 1 < lines.size() ? end.end : end.lastEnd);
                expected.push_back(lines[i]);
                if (end.emptyLineFollows)
                    expected.emplace_back();
            }
            const std::string bytes = encode(text, enc.encoding, enc.mark);
            TempFolder folder;
            const fs::path path = folder.path() / "fixture.txt";
            write_file(path, bytes);

            NorvoFile file;
            ASSERT_TRUE(file.load(path, settings, &NullStatusIO::instance()));
            ASSERT_EQ(file.lineCount(), static_cast<int32_t>(expected.size()));
            EXPECT_EQ(rowTexts(file), expected);
            // Backwards too: every row is a seek.
            for (int32_t i = file.lineCount() - 1; i >= 0; --i)
                EXPECT_EQ(file.rowText(i), expected[static_cast<size_t>(i)]) << i;

            const FileInfoRecord& info = *file.encodingInfo();
            EXPECT_EQ(info.encoding, enc.encoding);
            EXPECT_EQ(info.hasByteOrderMark, enc.mark);
            EXPECT_EQ(info.lineEndFlags, end.flags);
            EXPECT_EQ(info.lineCount, file.lineCount());
            EXPECT_EQ(info.fileSize, bytes.size());
            EXPECT_EQ(info.dateText, RealFileSystem::shared().findEntry(path)->dateTimeText());
            EXPECT_TRUE(info.typeName.empty());
            // Offsets count bytes of the file, not characters of the decoded text, so the end
            // includes the byte order mark and both bytes of each UTF-16 unit.
            EXPECT_EQ(file.endOffset(), static_cast<int32_t>(bytes.size()));

            ASSERT_TRUE(save(file, unchangedRows(file.lineCount())));
            EXPECT_EQ(read_file(path), bytes) << "a save without edits changes no byte";
            // One file in the folder means the save left no temporary or backup file beside the
            // original.
            EXPECT_EQ(filesIn(folder.path()), 1u);

            NorvoFile edited;
            ASSERT_TRUE(edited.load(path, settings, nullptr));
            std::vector<DiffRow> rows = unchangedRows(edited.lineCount());
            // Inserting at index 1 puts the new line after the first row. The one pushed at the
            // end follows a last line that may have no line end; the save has to separate the two,
            // or they would reload as one row.
            rows.insert(rows.begin() + 1, addedLeft(edited.addExtraLine(enc.pasted)));
            rows.push_back(addedLeft(edited.addExtraLine("end " + enc.pasted)));
            ASSERT_TRUE(save(edited, rows));
            std::vector<std::string> expectedAfter = expected;
            expectedAfter.insert(expectedAfter.begin() + 1, enc.pasted);
            expectedAfter.push_back("end " + enc.pasted);

            // A fresh object reads the saved file, so nothing held by the edited one can hide a
            // wrong byte on disk.
            NorvoFile reloaded;
            ASSERT_TRUE(reloaded.load(path, settings, nullptr));
            EXPECT_EQ(rowTexts(reloaded), expectedAfter);
            EXPECT_EQ(reloaded.encodingInfo()->encoding, enc.encoding);
            EXPECT_EQ(reloaded.encodingInfo()->hasByteOrderMark, enc.mark);
            EXPECT_EQ(filesIn(folder.path()), 1u);
        }
    }
}

TEST(TextFileLoadTest, BrokenSequencesKeepTheTableInStepWithTheRows) {
    // Each fixture breaks off a character right before a line feed: a decoder that swallowed the
    // line feed with it would merge the two rows. The first needs its length of 12 spelled out, as
    // its zero bytes would otherwise end the string early.
    const std::string fixtures[] = {
        std::string("\xFF\xFE\x61\x00\x00\xD8\x0A\x00\x62\x00\x0A\x00", 12),
        "\xEF\xBB\xBF\x61\xE2\x0A\x62\x0A",
    };
    for (const std::string& bytes : fixtures) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        TempFolder folder;
        const fs::path path = folder.path() / "broken.txt";
        write_file(path, bytes);
        DiffFile file;
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        EXPECT_EQ(file.lineCount(), 2);
        EXPECT_EQ(file.rowText(1), "b");
        // Just the first character is compared, which leaves open what the broken sequence itself
        // reads as.
        EXPECT_EQ(file.rowText(0).value_or("").substr(0, 1), "a");
    }
}

// Appends lines to the file when the load first reports progress, as a
// program writing a log does.
class AppendingStatus final : public StatusIO {
public:
    AppendingStatus(fs::path path, std::string appended) : path_(std::move(path)), appended_(std::move(appended)) {}
    bool poll() override { return false; }
    bool isLive() override { return true; }
    bool aborted() override { return false; }
    // Returning false lets the load go on. The stream is local, so its destructor flushes the
    // lines to disk before the load reads further.
    bool progress(int, int) override {
        // Progress may be reported many times; without this flag each report would append again
        // and the expected 1100 rows would not hold.
        if (!done_) {
            std::ofstream out(path_, std::ios::binary | std::ios::app);
            out << appended_;
            done_ = true;
        }
        return false;
    }

private:
    fs::path path_;
    std::string appended_;
    bool done_ = false;
};

TEST(TextFileLoadTest, AFileWrittenWhileItLoadsKeepsEveryLineReadAndCountsAsChanged) {
    TempFolder folder;
    const fs::path path = folder.path() / "growing.log";
    std::string original;
    // Starting at 100000 keeps the number six digits wide, so every line is 20 bytes and row n
    // starts at byte 20 * n.
    for (int i = 0; i < 1000; ++i)
        original += "line " + std::to_string(100000 + i) + " .......\n";  // 20 bytes
    std::string appended;
    for (int i = 0; i < 100; ++i)
        appended += "appended " + std::to_string(100 + i) + "\n";
    write_file(path, original);

    NorvoFile file;
    AppendingStatus status(path, appended);
    ASSERT_TRUE(file.load(path, CompareSettings{}, &status));
    ASSERT_EQ(file.lineCount(), 1100) << "the appended lines were read too";
    EXPECT_EQ(file.rowText(1099), "appended 199");
    // The offset one past the last row is the end of the text: 20,000 original bytes and 100
    // appended lines of 13 make 21,300.
    EXPECT_EQ(file.lineOffset(1100), static_cast<int32_t>(original.size() + appended.size()));

    std::vector<DiffRow> rows = unchangedRows(file.lineCount());
    rows.insert(rows.begin() + 500, addedLeft(file.addExtraLine("edit")));
    // The text is built while the file is still open, because rows read as none once it is closed
    // and found changed. commitSave below then needs only this text.
    std::unique_ptr<TextItem> written = file.buildSavedText(rows, RowFlags::LeftEdited);
    ASSERT_TRUE(written);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(file.checkChanged(), ChangeCheck::Changed) << "the entry before reading is what was remembered";
    EXPECT_EQ(file.rowText(0), std::nullopt);
    ASSERT_EQ(file.commitSave(*written, false), SaveCommit::Saved);
    const std::string whole = original + appended;
    ASSERT_EQ(original.size(), 20000u);
    // Row 500 starts at byte 500 * 20 = 10,000, so "edit" falls between two original lines and
    // everything after it, appended lines included, must follow unaltered.
    EXPECT_TRUE(read_file(path) == whole.substr(0, 500 * 20) + "edit\n" + whole.substr(500 * 20));
}

TEST(TextFileLoadTest, OutsideWriteIsNoticedAndRowsGiveNone) {
    TempFolder folder;
    const fs::path path = folder.path() / "notes.txt";
    write_file(path, "one\ntwo\n");
    DiffFile file;
    EXPECT_EQ(file.checkChanged(), ChangeCheck::NotPossible) << "nothing loaded";
    ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
    EXPECT_EQ(file.checkChanged(), ChangeCheck::Unchanged) << "open";

    ASSERT_TRUE(file.close());
    // Closing does not forget the load: an unchanged file can be read again, by the offsets
    // already in the table.
    EXPECT_EQ(file.checkChanged(), ChangeCheck::Unchanged) << "unchanged: reopened";
    EXPECT_EQ(file.rowText(1), "two");

    ASSERT_TRUE(file.close());
    // The new text is 14 bytes against 8, so the size differs even if the write time happens to
    // match.
    write_file(path, "one\ntwo\nthree\n");
    EXPECT_EQ(file.checkChanged(), ChangeCheck::Changed);
    // The old offsets may no longer fit the changed file, so even rows whose text is still the
    // same give none.
    EXPECT_EQ(file.rowText(0), std::nullopt);
    EXPECT_EQ(file.rowText(1), std::nullopt);

    fs::remove(path);
    EXPECT_EQ(file.checkChanged(), ChangeCheck::Gone);
}

TEST(TextFileLoadTest, RowsOutsideTheTable) {
    TempFolder folder;
    const fs::path path = folder.path() / "two.txt";
    write_file(path, "a\nb\n");
    DiffFile file;
    ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
    // With two rows, -1 and 2 give none: 2 is the end position that follows the last row. Index 3
    // lies beyond even that and throws.
    EXPECT_EQ(file.rowText(-1), std::nullopt);
    EXPECT_EQ(file.rowText(2), std::nullopt);
    EXPECT_THROW(file.rowText(3), std::out_of_range);
    EXPECT_EQ(file.rowText(0), "a") << "row 0 again after a failed seek";
    EXPECT_EQ(file.rowText(0), "a") << "row 0 twice rewinds";
}

TEST(TextFileLoadTest, IgnoreCaseReachesTheLineTextOptions) {
    TempFolder folder;
    const fs::path path = folder.path() / "case.txt";
    write_file(path, "Abc\nabc\n");
    DiffFile file;
    CompareSettings settings;
    settings.flags |= compare_flags::IgnoreCase;
    ASSERT_TRUE(file.load(path, settings, nullptr));
    ASSERT_NE(file.lineTextOptions(), nullptr);
    EXPECT_TRUE(*file.lineTextOptions());
    // The same object is loaded again with the flag cleared, so the option must follow the latest
    // settings. Rows added to the earlier ones would make the count below 4 instead of 2.
    settings.flags &= ~compare_flags::IgnoreCase;
    ASSERT_TRUE(file.load(path, settings, nullptr));
    EXPECT_FALSE(*file.lineTextOptions());
    EXPECT_EQ(file.lineCount(), 2) << "a load starts from an empty table";
}

TEST(TextFileLoadTest, AStopKeepsTheLinesReadSoFar) {
    // Every call asks for a stop, so the load is cut short whichever of them it consults first.
    class StopAtOnce final : public StatusIO {
    public:
        bool poll() override { return true; }
        bool isLive() override { return true; }
        bool aborted() override { return true; }
        bool progress(int, int) override { return true; }
    };
    TempFolder folder;
    const fs::path path = folder.path() / "long.txt";
    write_file(path, std::string(10000, 'x') + "\n" + std::string(10000, 'y') + "\n");
    DiffFile file;
    StopAtOnce status;
    // A stop is reported by returning false, not by an exception. The count is 0 because no row
    // was complete when it came: the first line alone is 10,000 characters.
    EXPECT_FALSE(file.load(path, CompareSettings{}, &status));
    EXPECT_EQ(file.lineCount(), 0);
}

TEST(TextFileLoadTest, AFileOfTwoGigabytesIsRefusedBeforeReading) {
    TempFolder folder;
    const fs::path path = folder.path() / "huge.txt";
    {
        // A share mode of 0 keeps every other open out, so this handle has to be closed before the
        // load below.
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        DWORD ignored = 0;
        // Marking the file sparse lets it reach its size without taking up that much disk. The
        // result is ignored because the size is set either way.
        DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        LARGE_INTEGER size{};
        // 2^31 + 1 is 2,147,483,649, past the largest int32_t of 2,147,483,647, the type in which
        // line offsets are held.
        size.QuadPart = (int64_t{1} << 31) + 1;
        const bool sized = SetFilePointerEx(handle, size, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
        // Closed before the assertion, which returns from the test when it fails and would leave
        // the handle open.
        CloseHandle(handle);
        ASSERT_TRUE(sized);
    }
    DiffFile file;
    try {
        // The refusal must come as a runtime_error naming the file and the limit; returning at
        // all, with true or false, reaches FAIL.
        file.load(path, CompareSettings{}, nullptr);
        FAIL() << "loaded";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("huge.txt"), std::string::npos) << text;
        EXPECT_NE(text.find("2 GB"), std::string::npos) << text;
    }
    EXPECT_EQ(file.lineCount(), 0);
}

TEST(TextFileLoadTest, AMissingFileFailsWithItsPath) {
    TempFolder folder;
    DiffFile file;
    // A path that cannot be found throws, unlike a stopped load, so a caller can tell the two
    // apart.
    try {
        file.load(folder.path() / "absent.txt", CompareSettings{}, nullptr);
        FAIL() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Failed to load file info: "), std::string::npos);
    }
}

}  // namespace
