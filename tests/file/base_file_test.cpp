/*
 * Runs two layers of file access against real files, each test in a temporary folder of its own.
 * The lower layer, FileFileReader, reads and writes at given offsets, answers with return values
 * and throws when an open fails. BaseFile works through such a reader, turns those throws into
 * false plus an error text, and adds a line index, range copies and a content hash. Where a test
 * checks what was written, it closes the writer first and then compares the bytes on disk.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <xxhash.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "file/base_file.h"
#include "file/file_file_reader.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/windows_error.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

// The low byte of i * 7 repeats every 256 positions, so i / 251 is added to make neighbouring
// stretches differ: byte 0 is 0, while byte 256 is 1792 + 1, which narrows to 1. This lets the
// copy test notice a block taken from the wrong offset.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

// readAt answers 0 when all the bytes asked for arrived, 1 when the file ended first and -1 on
// failure. The table covers the first two, the calls after it the third.
TEST(FileFileReaderTest, PositionedReadsReportAllShortOrFailure) {
    TempFolder folder;
    const fs::path path = folder.path() / "data.bin";
    write_file(path, "0123456789");
    FileFileReader reader;
    reader.open(path, FileMode::Read);
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.size(), 10);
    EXPECT_EQ(reader.mode(), FileMode::Read);

    // tellAfter is the offset plus the bytes delivered, not plus the count: 8 bytes asked for at 6
    // of a 10-byte file deliver 4 and leave the position at 10. A read at 50 delivers nothing and
    // stays at 50; it is not pulled back to the end.
    struct Case {
        int64_t count, offset;
        int32_t result;
        std::string bytes;
        int64_t tellAfter;
    };
    const Case cases[] = {
        {4, 2, 0, "2345", 6},  // all bytes
        {10, 0, 0, "0123456789", 10},
        {8, 6, 1, "6789", 10},  // short at the end
        {4, 10, 1, "", 10},     // at the end
        {4, 50, 1, "", 50},     // beyond the end
        {0, 3, 0, "", 3},       // nothing asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " offset " << c.offset);
        std::string buffer(static_cast<size_t>(c.count), '\0');
        EXPECT_EQ(reader.readAt(buffer.data(), c.count, c.offset), c.result);
        EXPECT_EQ(reader.tell(), c.tellAfter);
        const int64_t got = c.tellAfter - c.offset;
        EXPECT_EQ(buffer.substr(0, static_cast<size_t>(std::max<int64_t>(got, 0))), c.bytes);
    }

    char byte = 0;
    EXPECT_EQ(reader.readAt(&byte, 1, -1), -1);
    EXPECT_EQ(reader.readAt(nullptr, 1, 0), -1);
    EXPECT_EQ(reader.readAt(&byte, 1, 4), 0) << "a failure leaves the reader usable";
    EXPECT_EQ(byte, '4');

    EXPECT_TRUE(reader.close());
    EXPECT_FALSE(reader.isOpen());
    // A closed reader answers 0 for size and position, not the last file's values. Reads and seeks
    // fail, while a second close still succeeds.
    EXPECT_EQ(reader.size(), 0);
    EXPECT_EQ(reader.tell(), 0);
    EXPECT_EQ(reader.readAt(&byte, 1, 0), -1);
    EXPECT_FALSE(reader.seek(0));
    EXPECT_TRUE(reader.close());
}

TEST(FileFileReaderTest, WritesTruncateGrowTheSizeAndLandAtTheirOffsets) {
    TempFolder folder;
    const fs::path path = folder.path() / "out.bin";
    // Longer than the new content, so old bytes would show behind it if opening for writing did
    // not empty the file.
    write_file(path, "old content that must go");
    FileFileReader writer;
    writer.open(path, FileMode::Write);
    EXPECT_EQ(writer.size(), 0);
    EXPECT_EQ(writer.mode(), FileMode::Write);
    EXPECT_TRUE(writer.writeAt("abc", 3, 0));
    EXPECT_TRUE(writer.writeAt("def", 3, writer.tell()));
    EXPECT_EQ(writer.size(), 6);
    EXPECT_TRUE(writer.writeAt("XY", 2, 1));
    EXPECT_EQ(writer.tell(), 3);
    EXPECT_EQ(writer.size(), 6) << "a write inside the file keeps the size";
    // Starts three bytes past the end at 6, so the size becomes 9 + 1 = 10 and the gap from 6 to 8
    // has to read back as zeros.
    EXPECT_TRUE(writer.writeAt("Z", 1, 9));
    EXPECT_EQ(writer.size(), 10);
    EXPECT_TRUE(writer.seek(2));
    EXPECT_EQ(writer.tell(), 2);
    EXPECT_TRUE(writer.writeAt("q", 1, writer.tell()));
    EXPECT_FALSE(writer.writeAt("q", 1, -1));
    EXPECT_FALSE(writer.writeAt(nullptr, 1, 0));
    EXPECT_FALSE(writer.seek(-1));
    EXPECT_TRUE(writer.close());
    // The length is passed because the literal holds zero bytes, and without it the string would
    // end after aXqdef. The q replaced the Y at 2, the position set by seek; the refused calls
    // changed nothing.
    EXPECT_EQ(read_file(path), std::string("aXqdef\0\0\0Z", 10));

    char byte = 0;
    EXPECT_FALSE(writer.writeAt(&byte, 1, 0)) << "closed";
}

// truncate needs an open file and a length of zero or more. It moves the end alone: the position
// stays at 19 although the file is cut to 7, so a caller that went on writing at tell() would
// leave a gap.
TEST(FileFileReaderTest, TruncateEndsTheFileWhereAskedAndLaterWritesGrowItAgain) {
    TempFolder folder;
    const fs::path path = folder.path() / "cut.bin";
    FileFileReader writer;
    EXPECT_FALSE(writer.truncate(0)) << "closed";
    writer.open(path, FileMode::Write);
    ASSERT_TRUE(writer.writeAt("a longer first text", 19, 0));
    EXPECT_TRUE(writer.truncate(7));
    EXPECT_EQ(writer.size(), 7);
    EXPECT_EQ(writer.tell(), 19) << "the position stays";
    EXPECT_FALSE(writer.truncate(-1));
    EXPECT_TRUE(writer.writeAt("XY", 2, 0));
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(read_file(path), "XYlonge");

    writer.open(path, FileMode::Write);
    ASSERT_TRUE(writer.writeAt("abc", 3, 0));
    EXPECT_TRUE(writer.truncate(5));
    EXPECT_EQ(writer.size(), 5) << "a longer end fills with zeros";
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(read_file(path), std::string("abc\0\0", 5));
}

TEST(FileFileReaderTest, OpenFailuresThrowWithTheirReasonAndCode) {
    TempFolder folder;
    write_file(folder.path() / "plain.txt", "x");
    // Failures of the open call itself keep the system's code.
    const fs::path locked = folder.path() / "locked.txt";
    write_file(locked, "x");
    // Share mode 0 keeps everyone else from opening the file while this handle lives, so lock has
    // to stay in scope until both locked.txt rows have run.
    const FileHandle lock(
        CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock) << GetLastError();
    const fs::path readOnly = folder.path() / "readonly.txt";
    write_file(readOnly, "x");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY)) << GetLastError();
    // Wine run as root (as in CI) opens read-only files for writing all the same.
    const bool readOnlyRefused = !FileHandle(CreateFileW(readOnly.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    struct Case {
        fs::path path;
        FileMode mode;
        std::string reason;
        int code;
    };
    // HRESULT_FROM_WIN32 moves a system error into the 0x8007 range: 2, file not found, becomes
    // 0x80070002. Rows whose reason stops after the colon pin only the file name, not the wording
    // that follows.
    std::vector<Case> cases = {
        {folder.path() / "missing.txt", FileMode::Read, "': file not found", HRESULT_FROM_WIN32(2)},
        {folder.path(), FileMode::Read, "': is a directory", HRESULT_FROM_WIN32(267)},
        {folder.path(), FileMode::Write, "': is a directory", HRESULT_FROM_WIN32(267)},
        {folder.path() / "no" / "out.txt", FileMode::Write, "': parent directory not found", HRESULT_FROM_WIN32(3)},
        {folder.path() / "plain.txt" / "out.txt", FileMode::Write, "': parent is not a directory",
         HRESULT_FROM_WIN32(3)},
        {locked, FileMode::Read, "locked.txt': ", HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)},
        {locked, FileMode::Write, "locked.txt': ", HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)},
        {folder.path() / "a<b.txt", FileMode::Write, "a<b.txt': ", HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
        // A file made new is never opened over one already there.
        {folder.path() / "plain.txt", FileMode::WriteNew, "plain.txt'", HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)},
    };
    // The attribute alone does not decide the outcome, so this row is added only where the direct
    // open above was refused.
    if (readOnlyRefused)
        cases.push_back({readOnly, FileMode::Write, "readonly.txt': ", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + c.reason);
        FileFileReader reader;
        try {
            reader.open(c.path, c.mode);
            // Without this, a row that opens after all would skip the checks in the handler.
            ADD_FAILURE() << "no exception";
        } catch (const WindowsError& e) {
            EXPECT_EQ(e.code().value(), c.code);
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("Error opening file '", 0), 0u) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
        EXPECT_FALSE(reader.isOpen());
    }
    // Neither the refused WriteNew nor the row that used plain.txt as a parent folder may have
    // touched its content.
    EXPECT_EQ(read_file(folder.path() / "plain.txt"), "x");

    FileFileReader reader;
    try {
        reader.open(fs::path(), FileMode::Read);
        ADD_FAILURE() << "no exception";
    } catch (const WindowsError& e) {
        EXPECT_EQ(e.code().value(), static_cast<int>(E_INVALIDARG));
        EXPECT_EQ(std::string(e.what()).rfind("Error opening file: filename is empty", 0), 0u);
    }
    // A rejected mode value gets std::invalid_argument, not WindowsError, so code that catches
    // only the latter would let it through.
    EXPECT_THROW(reader.open(folder.path() / "plain.txt", static_cast<FileMode>(3)), std::invalid_argument);
}

TEST(FileFileReaderTest, ReopenClosesTheFirstFileAndCloneStartsUnopened) {
    TempFolder folder;
    write_file(folder.path() / "a", "aaaa");
    write_file(folder.path() / "b", "bb");
    FileFileReader reader;
    reader.open(folder.path() / "a", FileMode::Read);
    // Opens over the open file with no close between. The size of 2 comes from bb; a reader that
    // kept the first file would say 4.
    reader.open(folder.path() / "b", FileMode::Read);
    EXPECT_EQ(reader.size(), 2);
    const auto copy = reader.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isOpen());
    EXPECT_EQ(copy->size(), 0);
}

// Needs read, write and delete sharing in both modes, because Windows refuses to rename or delete
// a file while an open handle does not share it for deletion.
TEST(FileFileReaderTest, OpenFileCanBeRenamedDeletedAndWrittenByOthers) {
    TempFolder folder;
    const fs::path path = folder.path() / "shared.txt";
    const fs::path moved = folder.path() / "moved.txt";
    write_file(path, "content");
    for (FileMode mode : {FileMode::Read, FileMode::Write}) {
        SCOPED_TRACE(static_cast<int>(mode));
        write_file(path, "content");
        FileFileReader reader;
        reader.open(path, mode);

        const HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);

        EXPECT_TRUE(MoveFileW(path.c_str(), moved.c_str())) << GetLastError();
        EXPECT_TRUE(DeleteFileW(moved.c_str())) << GetLastError();
        EXPECT_TRUE(reader.close());
        // Checked after close, since a deleted file's name can remain until its last handle is
        // gone.
        EXPECT_FALSE(fs::exists(moved));
    }
}

TEST(BaseFileTest, OpenFailuresBecomeFalseWithTheErrorText) {
    TempFolder folder;
    BaseFile file;
    EXPECT_FALSE(file.open(folder.path()));
    const std::string text(file.errorText());
    EXPECT_EQ(text.rfind("Error opening file '", 0), 0u) << text;
    EXPECT_NE(text.find("': is a directory"), std::string::npos) << text;
    EXPECT_FALSE(file.reader()->isOpen());

    EXPECT_FALSE(file.openImpl(folder.path() / "no" / "new.txt", FileMode::Write));
    EXPECT_NE(std::string(file.errorText()).find("parent directory not found"), std::string::npos);

    EXPECT_FALSE(file.openImpl(folder.path() / "x", static_cast<FileMode>(7)));
    EXPECT_EQ(file.errorText(), "Invalid FileMode");

    BaseFile noReader(nullptr);
    EXPECT_FALSE(noReader.open(folder.path()));
    EXPECT_EQ(noReader.errorText(), "missing file i/o");
}

TEST(BaseFileTest, OpenKeepsPathResetsLineAndRefusesASecondOpen) {
    TempFolder folder;
    write_file(folder.path() / "one.txt", "first");
    write_file(folder.path() / "two.txt", "second!");
    BaseFile file;
    // The folder sub does not exist, yet the path is accepted and kept in normal form, with sub
    // and .. removed.
    ASSERT_TRUE(file.open(folder.path() / "sub" / ".." / "one.txt")) << file.errorText();
    EXPECT_TRUE(file.errorText().empty());
    EXPECT_EQ(file.path().path(), (folder.path() / "one.txt").lexically_normal());

    EXPECT_TRUE(file.seekTo(3, 12));
    EXPECT_EQ(file.lineIndex(), 12);
    EXPECT_EQ(file.reader()->tell(), 3);
    // A refused seek must not change the line index, or line and byte position would no longer
    // belong together.
    EXPECT_FALSE(file.seekTo(-1, 4));
    EXPECT_EQ(file.lineIndex(), 12);

    // A second open is an error here, unlike with FileFileReader, which switches files. The size
    // of 5 is that of the text in one.txt.
    EXPECT_FALSE(file.open(folder.path() / "two.txt"));
    EXPECT_EQ(file.errorText(), "already open");
    EXPECT_EQ(file.reader()->size(), 5) << "the first open stays";

    EXPECT_TRUE(file.rewind());
    EXPECT_EQ(file.lineIndex(), 0);
    EXPECT_EQ(file.reader()->tell(), 0);
    file.reader()->close();
    EXPECT_FALSE(file.rewind());
    EXPECT_FALSE(file.seekTo(0, 1));
}

// Turns down the buffer reset, so open has to fail although the file itself can be opened.
class RefusingFile : public BaseFile {
public:
    bool resetBuffer(FileMode) override { return false; }
};

TEST(BaseFileTest, RefusedBufferResetClosesTheFile) {
    TempFolder folder;
    write_file(folder.path() / "f", "x");
    RefusingFile file;
    EXPECT_FALSE(file.open(folder.path() / "f"));
    EXPECT_FALSE(file.reader()->isOpen());
}

TEST(BaseFileTest, CopyRangeCopiesInBlocksToTheTargetPosition) {
    TempFolder folder;
    const std::string source = pattern(40000);
    write_file(folder.path() / "src", source);

    struct Case {
        int64_t offset, length;
        bool ok;
        size_t copied;  // bytes that reach the target
    };
    const Case cases[] = {
        {0, 40000, true, 40000},  // several blocks
        {100, 16384, true, 16384}, {39990, 10, true, 10},
        {5, 0, true, 0},           {39000, 5000, false, 1000},  // past the end: what exists, then failure
        {0, -1, false, 0},         {-4, 4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
        BaseFile in;
        BaseFile out;
        ASSERT_TRUE(in.open(folder.path() / "src"));
        ASSERT_TRUE(out.openImpl(folder.path() / "dst", FileMode::Write));
        // Moves the target's position to 3, so the copy has to start behind HDR; one that wrote at
        // offset 0 would overwrite it.
        ASSERT_TRUE(out.reader()->writeAt("HDR", 3, 0));
        BaseFile::CopyEnd failedEnd = BaseFile::CopyEnd::None;
        EXPECT_EQ(in.copyRange(out, c.offset, c.length, &failedEnd), c.ok);
        // Each failure here is the source's: it ends, or the range is none.
        EXPECT_EQ(failedEnd, c.ok ? BaseFile::CopyEnd::None : BaseFile::CopyEnd::Source);
        out.reader()->close();
        // Rows that copy nothing skip substr, because the offset -4 would become a huge size_t and
        // make substr throw. For 39000+5000 the target holds HDR and the last 1000 bytes: what was
        // copied before the failure stays.
        const std::string expected =
            "HDR" + (c.copied ? source.substr(static_cast<size_t>(c.offset), c.copied) : std::string());
        EXPECT_EQ(read_file(folder.path() / "dst"), expected);
    }

    BaseFile in;
    // Never opened, so the write side fails while the range is valid in the source. The reported
    // end tells the caller which file to blame.
    BaseFile closedTarget;
    ASSERT_TRUE(in.open(folder.path() / "src"));
    BaseFile::CopyEnd failedEnd = BaseFile::CopyEnd::None;
    EXPECT_FALSE(in.copyRange(closedTarget, 0, 10, &failedEnd));
    EXPECT_EQ(failedEnd, BaseFile::CopyEnd::Target);
}

TEST(BaseFileTest, ContentHashIsXxh3OfTheWholeFile) {
    TempFolder folder;
    for (size_t size : {size_t{0}, size_t{1}, size_t{32767}, size_t{32768}, size_t{65536 + 17}}) {
        SCOPED_TRACE(size);
        const std::string bytes = pattern(size);
        write_file(folder.path() / "h", bytes);
        // Starts at 5 and not at 0 to show that the bytes are added to the counter: a file of
        // 65553 bytes has to leave 65558.
        std::atomic<uint64_t> counter{5};
        BaseFile file;
        ASSERT_TRUE(file.computeContentHash(folder.path() / "h", nullptr, &counter)) << file.errorText();
        EXPECT_TRUE(file.contentHashValid());
        EXPECT_EQ(file.contentHash(), XXH3_64bits(bytes.data(), bytes.size()));
        EXPECT_EQ(counter.load(), 5 + size);
        EXPECT_TRUE(file.reader()->isOpen());
    }

    BaseFile empty;
    write_file(folder.path() / "e", "");
    ASSERT_TRUE(empty.computeContentHash(folder.path() / "e"));
    // The loop compares with the linked xxHash library; this literal fixes the value itself,
    // independent of what the library computes.
    EXPECT_EQ(empty.contentHash(), 0x2D06800538D394C2ull);
}

TEST(BaseFileTest, ContentHashFailsOnCancelAndOnOpenFailure) {
    TempFolder folder;
    write_file(folder.path() / "h", pattern(100));
    // Set before the call, so hashing has to stop before any bytes are counted: the counter stays
    // 0 and no hash is marked valid.
    const std::atomic<bool> cancel{true};
    std::atomic<uint64_t> counter{0};
    BaseFile cancelled;
    EXPECT_FALSE(cancelled.computeContentHash(folder.path() / "h", &cancel, &counter));
    EXPECT_FALSE(cancelled.contentHashValid());
    EXPECT_EQ(counter.load(), 0u);

    BaseFile missing;
    EXPECT_FALSE(missing.computeContentHash(folder.path() / "none"));
    EXPECT_FALSE(missing.contentHashValid());
    EXPECT_NE(std::string(missing.errorText()).find("file not found"), std::string::npos);
}

}  // namespace
