/*
 * Checks how binary files are recognised, compared byte by byte and shown as a few lines of text.
 * The tests write small files into a temporary folder, compare two of them into a result, then
 * hand that result to a loaded file together with the side it stands on, and read the rows it
 * shows. Others cover a file loaded without a comparison, one that cannot be opened, a stop asked
 * for by the status object, and a whole pair analysed into table rows.
 */
#include "item/bin_file.h"

#include <windows.h>
#include <xxhash.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "file/binary_sniff.h"
#include "support/known_locale.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::KnownLocale;
using testing_support::TempFolder;
using testing_support::write_file;

StatusIO& quiet() { return NullStatusIO::instance(); }

// The hash as the rows spell it: 16 upper-case hex digits, leading zeros kept, which with the
// terminator fill the 17 characters.
std::string hashText(const std::string& bytes) {
    char text[17];
    snprintf(text, sizeof(text), "%016llX", static_cast<unsigned long long>(XXH3_64bits(bytes.data(), bytes.size())));
    return text;
}

// Deterministic bytes with NULs among them.
std::string binaryBytes(size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i) {
        // The unsigned state wraps at 32 bits by definition, so a seed gives the same bytes on
        // each run, and a shorter result is a prefix of a longer one. With seed 1 the first state
        // is 1103527590; shifted right by 16 it is 16838, no multiple of 7, and its low byte 0xC6
        // is stored.
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>((state >> 16) % 7 == 0 ? 0 : (state >> 16));
    }
    return bytes;
}

// The comparison is handed over before the load; isLeft says which side of it this file was. The
// load is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<std::string> loadedRows(const fs::path& path, const ByteCompareResult* result = nullptr,
                                    bool isLeft = true) {
    BinFile file;
    if (result != nullptr)
        file.setComparison(*result, isLeft);
    EXPECT_TRUE(file.load(path, CompareSettings{}, &quiet()));
    return file.rows();
}

TEST(BinaryFile, ANulInTheFirst64KiBMakesABinaryFileUnlessAByteOrderMarkSaysText) {
    struct SniffCase {
        const char* name;
        std::string bytes;
        bool binary;
    };
    // Strings holding NULs need an explicit length, or they would end at the first one. The
    // literals are split after a mark because the "a" that follows would be read as another digit
    // of the hex escape. The last two cases put the NUL at offset 65535, the last byte looked at,
    // and at 65536, the first one past it.
    const SniffCase cases[] = {
        {"empty", "", false},
        {"text", "plain text\r\n", false},
        {"zero byte", std::string("ab\0cd", 5), true},
        {"utf16le", std::string("\xFF\xFE" "a\0b\0", 6), false},
        {"utf16be", std::string("\xFE\xFF\0a\0b", 6), false},
        {"utf8 mark", std::string("\xEF\xBB\xBF" "a\0", 5), false},
        {"zero at the end of the window", std::string(65535, 'x') + std::string(1, '\0'), true},
        {"zero past the window", std::string(65536, 'x') + std::string(1, '\0'), false},
    };
    TempFolder folder;
    for (const SniffCase& c : cases) {
        const fs::path path = folder.path() / (std::string(c.name) + ".bin");
        write_file(path, c.bytes);
        EXPECT_EQ(isBinaryFile(path), c.binary) << c.name;
    }
    // A file that cannot be found counts as not binary instead of throwing.
    EXPECT_FALSE(isBinaryFile(folder.path() / "missing.bin"));
}

// Characters 32 to 126 are shown as they are, the rest as a dot; the second line tests both sides
// of each limit.
TEST(BinaryFile, ADumpLineShowsHexThenPrintableCharacters) {
    const uint8_t bytes[] = {'H', 'i', '!', 0};
    EXPECT_EQ(binaryDumpLine(bytes), "48 69 21 00  |Hi!.|");
    const uint8_t edges[] = {31, 32, 126, 127, 255};
    EXPECT_EQ(binaryDumpLine(edges), "1F 20 7E 7F FF  |. ~..|");
}

TEST(BinaryFile, ByteComparisonFindsTheFirstDifferenceAndHashesOnlyIdenticalFiles) {
    // Lives until the end of the test, as the rows expected below have commas between the
    // thousands.
    const KnownLocale locale;
    TempFolder folder;
    constexpr size_t kSize = 3 << 20;
    const std::string same = binaryBytes(kSize);
    const fs::path a = folder.path() / "a.bin";
    const fs::path b = folder.path() / "b.bin";
    write_file(a, same);
    write_file(b, same);

    ByteCompareResult result;
    ASSERT_EQ(BinFile::compareFiles(a, b, result, quiet()), byte_compare::Compared);
    EXPECT_TRUE(result.identical);
    EXPECT_FALSE(result.offsetValid);
    EXPECT_EQ(result.leftHash, XXH3_64bits(same.data(), same.size()));
    EXPECT_EQ(result.rightHash, result.leftHash);
    for (const bool isLeft : {true, false})
        EXPECT_EQ(loadedRows(a, &result, isLeft),
                  (std::vector<std::string>{"Binary file", "Size: 3,145,728 bytes", "Content Hash: " + hashText(same),
                                            "Content: identical"}));

    // The last byte of the first block.
    std::string changed = same;
    // An XOR with a value other than zero is sure to change the byte, whatever it was.
    changed[1048575] = static_cast<char>(changed[1048575] ^ 0x5A);
    write_file(b, changed);
    // The same result object is used again, so the comparison has to clear the hashes and the
    // verdict left by the identical pair.
    ASSERT_EQ(BinFile::compareFiles(a, b, result, quiet()), byte_compare::Compared);
    EXPECT_FALSE(result.identical);
    EXPECT_EQ(result.leftHash, 0u);
    EXPECT_EQ(result.rightHash, 0u);
    ASSERT_TRUE(result.offsetValid);
    EXPECT_EQ(result.firstDifference, 1048575u);
    // One byte only, though both files go on for 2 MiB: the bytes kept stop at the end of the
    // block that holds the difference.
    ASSERT_EQ(result.leftBytes.size(), 1u);
    ASSERT_EQ(result.rightBytes.size(), 1u);
    const std::vector<std::string> left = loadedRows(a, &result, true);
    // Files that differ get no hash row, so the verdict is the third row instead of the fourth.
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[1], "Size: 3,145,728 bytes");
    EXPECT_TRUE(left[2].starts_with("Content: differs - first difference at offset 0xFFFFF (1,048,575): "))
        << left[2];
    EXPECT_TRUE(left[2].ends_with(": " + binaryDumpLine(result.leftBytes))) << left[2];
}

// The shorter file is the first 255 bytes of the longer, so the difference lies at its length,
// 255. It has no bytes to show there; the longer has 45 left, of which 16 are kept. Each side
// words its last row from its own point of view, so the long file, passed second, is loaded with
// isLeft false.
TEST(BinaryFile, APrefixPairShowsWhereTheShorterEndsAndWhatTheLongerHoldsThere) {
    const KnownLocale locale;
    TempFolder folder;
    const std::string longer = binaryBytes(300);
    const fs::path shortPath = folder.path() / "short.bin";
    const fs::path longPath = folder.path() / "long.bin";
    write_file(shortPath, longer.substr(0, 255));
    write_file(longPath, longer);

    ByteCompareResult result;
    ASSERT_EQ(BinFile::compareFiles(shortPath, longPath, result, quiet()), byte_compare::Compared);
    EXPECT_EQ(result.firstDifference, 255u);
    EXPECT_TRUE(result.leftBytes.empty());
    EXPECT_EQ(result.rightBytes.size(), 16u);
    EXPECT_EQ(loadedRows(shortPath, &result, true)[2],
              "Content: differs - this file ends at offset 0xFF (255), the other one continues");
    EXPECT_EQ(loadedRows(longPath, &result, false)[2],
              "Content: differs - first difference at offset 0xFF (255): " +
                  binaryDumpLine(std::vector<uint8_t>(longer.begin() + 255, longer.begin() + 271)));

    // Two empty files are identical, with the hash of no input.
    const fs::path empty1 = folder.path() / "e1.bin";
    const fs::path empty2 = folder.path() / "e2.bin";
    write_file(empty1, "");
    write_file(empty2, "");
    ASSERT_EQ(BinFile::compareFiles(empty1, empty2, result, quiet()), byte_compare::Compared);
    EXPECT_TRUE(result.identical);
    EXPECT_EQ(result.leftHash, XXH3_64bits(nullptr, 0));
}

// With no comparison to take a hash from, the load works it out itself, and there is no row about
// the content.
TEST(BinaryFile, WithoutAComparisonAFileShowsItsOwnSizeAndHash) {
    const KnownLocale locale;
    TempFolder folder;
    const std::string bytes = binaryBytes(1234567);
    const fs::path path = folder.path() / "alone.bin";
    write_file(path, bytes);
    EXPECT_EQ(loadedRows(path),
              (std::vector<std::string>{"Binary file", "Size: 1,234,567 bytes", "Content Hash: " + hashText(bytes)}));
}

// Asks to stop at the first poll.
class StopAtOnce final : public StatusIO {
public:
    // Both poll() and aborted() answer true, so the stop is seen whichever of them is asked.
    bool poll() override { return true; }
    bool isLive() override { return false; }
    bool aborted() override { return true; }
};

TEST(BinaryFile, AnUnreadableFileThrowsNamingItAndAnAbortIsNoFailure) {
    TempFolder folder;
    const fs::path path = folder.path() / "locked.bin";
    write_file(path, binaryBytes(100));
    {
        // Held open by someone who shares nothing.
        const FileHandle holder(
            CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
        BinFile file;
        try {
            file.load(path, CompareSettings{}, &quiet());
            ADD_FAILURE() << "an unreadable file loaded";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(str::path_to_utf8(path)), std::string::npos) << message;
            // ERROR_SHARING_VIOLATION
            EXPECT_NE(message.find("Error (32): "), std::string::npos) << message;
        }
        ByteCompareResult result;
        // Where load throws, compareFiles reports the unreadable file through its return value.
        EXPECT_EQ(BinFile::compareFiles(path, path, result, quiet()), byte_compare::Unreadable);
    }
    StopAtOnce stop;
    BinFile file;
    EXPECT_FALSE(file.load(path, CompareSettings{}, &stop));
    ByteCompareResult result;
    EXPECT_EQ(BinFile::compareFiles(path, path, result, stop), byte_compare::Aborted);
}

// The size lines differ only in their number, so they are alike enough to be taken for a changed
// pair; the row must still be flagged. The heading is the same on both sides and must stay
// unflagged, which shows that the flag is not simply set on the whole table.
TEST(BinaryPair, SizeLinesThatDifferAreNeverPairedAsEqual) {
    const KnownLocale locale;
    TempFolder folder;
    const fs::path small = folder.path() / "small.bin";
    const fs::path large = folder.path() / "large.bin";
    write_file(small, binaryBytes(25));
    write_file(large, binaryBytes(200));
    CompareSettings settings;
    ItemSelection pair(settings);
    const std::string left = str::path_to_utf8(small);
    const std::string right = str::path_to_utf8(large);
    pair.setPaths(left, right, left, right);
    ASSERT_TRUE(pair.analyze(quiet())) << pair.errorText();
    // Makes sure the analysis chose the binary item; the row texts looked for below are the ones
    // it writes.
    ASSERT_NE(dynamic_cast<BinFile*>(pair.item(0).baseItem()), nullptr);

    bool sizeRowSeen = false;
    for (int32_t i = 0; i < pair.table().rowCount(); ++i) {
        const DiffRow* row = pair.row(i);
        const std::optional<std::string> text = pair.lineText(i, 0);
        if (text && *text == "Size: 25 bytes") {
            sizeRowSeen = true;
            EXPECT_NE(row->flags & RowFlags::Different, 0u);
        }
        if (text && *text == "Binary file") {
            EXPECT_EQ(row->flags & RowFlags::Different, 0u);
        }
    }
    // Without this the test would pass if no row had the expected text, as the checks in the loop
    // would not run.
    EXPECT_TRUE(sizeRowSeen);
}

}  // namespace
