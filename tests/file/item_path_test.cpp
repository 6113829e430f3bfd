/*
 * Tests how a path is classified, how an archive is recognised by its name or by signature bytes
 * in its content, and how long such a verdict is kept. Tables of cases feed parameterised tests,
 * and single tests below cover what a table cannot show. Most of the file-system cases build real
 * files in a temporary folder that belongs to the one test; one test uses a fake that logs each
 * question instead, so that needless disk access shows up. The verdicts live in the path object,
 * so several tests ask first and then read the stored kind.
 */
#include "file/item_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file/archive_signature.h"
#include "file/real_file_system.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

// size bytes of zeros with the signature placed at offset (cut at the end).
std::string content(size_t size, size_t offset, std::string_view signature) {
    std::string bytes(size, '\0');
    // The second bound cuts a signature that runs past the end: content(261, 257, "ustar") writes
    // only "usta" at 257 to 260, which gives a file one byte too short to match.
    for (size_t i = 0; i < signature.size() && offset + i < size; ++i)
        bytes[offset + i] = signature[i];
    return bytes;
}

const std::string kZip("PK\x03\x04", 4);
const std::string kZipEnd("PK\x05\x06", 4);
const std::string kSevenZip("7z\xBC\xAF\x27\x1C", 6);
const std::string kRar("Rar!\x1A\x07", 6);
// The explicit length keeps the zero bytes. Built from the literal alone, the string would stop at
// the first NUL and hold just "MSCF".
const std::string kCabinet("MSCF\0\0\0\0", 8);
const std::string kGzip("\x1F\x8B\x08\x00", 4);

// The name becomes the real file's name on disk, so a case tests the suffix rules and the content
// rules together.
struct RecognitionCase {
    const char* name;
    std::string bytes;
    bool archive;
};

// GoogleTest finds this by argument-dependent lookup and labels a case with its file name; without
// it the parameter would be dumped as raw bytes.
void PrintTo(const RecognitionCase& c, std::ostream* out) { *out << c.name; }

class ArchiveRecognition : public testing::TestWithParam<RecognitionCase> {};

// classify() is not called here, so the kind can only be File afterwards if isArchive() classified
// the path on its way.
TEST_P(ArchiveRecognition, ByNameAndContentOfARealFile) {
    const RecognitionCase& c = GetParam();
    TempFolder folder;
    const fs::path file = folder.path() / c.name;
    write_file(file, c.bytes);
    RealFileSystem fileSystem;
    ItemPath path(file);
    EXPECT_EQ(path.isArchive(fileSystem), c.archive);
    EXPECT_EQ(path.kind(), PathKind::File);
}

// Pairs of cases sit on either side of a limit. "CD001" at 32769 ends at 32774, so a file of 32773
// bytes lacks its last character and fails. The two cabinet cases differ only in the eighth byte,
// which shows that the zeros after "MSCF" count too. Backup.TAR.GZ holds plain text and passes by
// its name alone.
INSTANTIATE_TEST_SUITE_P(Table, ArchiveRecognition, testing::Values(
    // A ZIP signature makes an archive unless the name is an office document's.
    RecognitionCase{"letter.DOCX", content(64, 0, kZip), false},
    RecognitionCase{"table.ods", content(64, 0, kZipEnd), false},
    RecognitionCase{"blob.bin", content(64, 0, kZip), true},
    RecognitionCase{"spanned.dat", content(64, 0, std::string("PK\x07\x08", 4)), true},
    // The office exception belongs to the ZIP family only.
    RecognitionCase{"odd.docx", content(64, 0, kSevenZip), true},
    RecognitionCase{"packed.dat", content(64, 0, kRar), true},
    RecognitionCase{"setup.dat", content(64, 0, kCabinet), true},
    RecognitionCase{"almost_cab.dat", content(64, 0, std::string("MSCF\0\0\0\1", 8)), false},
    // "ustar" at 257 needs 262 bytes.
    RecognitionCase{"tape300.dat", content(300, 257, "ustar"), true},
    RecognitionCase{"tape262.dat", content(262, 257, "ustar"), true},
    RecognitionCase{"tape261.dat", content(261, 257, "ustar"), false},
    RecognitionCase{"tape200.dat", content(200, 0, "ustar"), false},
    // "CD001" at 32769 lies beyond the first read.
    RecognitionCase{"disc.img", content(32774, 32769, "CD001"), true},
    RecognitionCase{"disc_cut.img", content(32773, 32769, "CD001"), false},
    // Neither the name nor gzip's own signature makes an archive.
    RecognitionCase{"plain.gz", content(64, 0, kGzip), false},
    RecognitionCase{"Backup.TAR.GZ", "not really compressed", true},
    RecognitionCase{"empty.dat", "", false},
    RecognitionCase{"notes.txt", "PK is just text here\r\n", false}));

struct NameCase {
    const char* name;
    bool archive;
};

class ArchiveName : public testing::TestWithParam<NameCase> {};

// Works on the string alone, so no file of that name has to exist.
TEST_P(ArchiveName, MatchesTheSuffixIgnoringAsciiCase) {
    EXPECT_EQ(isArchiveName(GetParam().name), GetParam().archive) << GetParam().name;
}

// The dot belongs to the suffix: ".zip" matches and "zip" does not. "x.zipx" shows that the suffix
// must end the name, and "x.gz" that gzip counts only behind a tar suffix.
INSTANTIATE_TEST_SUITE_P(Table, ArchiveName, testing::Values(
    NameCase{"a.zip", true}, NameCase{"A.ZIP", true}, NameCase{"lib.Jar", true},
    NameCase{"x.7z", true}, NameCase{"x.tar.bz2", true}, NameCase{"x.tbz2", true},
    NameCase{"x.TAR.XZ", true}, NameCase{"x.tar.zst", true}, NameCase{"x.tzst", true},
    NameCase{"x.cab", true}, NameCase{"x.iso", true}, NameCase{".zip", true},
    NameCase{"zip", false}, NameCase{"x.gz", false}, NameCase{"x.zipx", false},
    NameCase{"x.docx", false}, NameCase{"", false},
    NameCase{"\xC3\x84.RAR", true}));  // bytes above 0x7F are compared as they are

struct WildcardCase {
    const wchar_t* path;
    bool wildcard;
};

class Wildcard : public testing::TestWithParam<WildcardCase> {};

TEST_P(Wildcard, OnlyTheLastComponentCounts) {
    EXPECT_EQ(hasWildcard(GetParam().path), GetParam().wildcard);
}

INSTANTIATE_TEST_SUITE_P(Table, Wildcard, testing::Values(
    WildcardCase{L"C:\\a\\*.txt", true}, WildcardCase{L"C:\\a\\report?.txt", true},
    WildcardCase{L"C:\\a*\\b.txt", false}, WildcardCase{L"C:\\a?\\b", false},
    WildcardCase{L"C:\\a\\b.txt", false}, WildcardCase{L"*", true}, WildcardCase{L"", false}));

// The path of a name relative to the test's folder; "" stays empty.
struct KindCase {
    // Read as UTF-8 and joined to the temporary folder's path, with forward slashes allowed.
    const char* relative;
    PathKind kind;
};

class Classify : public testing::TestWithParam<KindCase> {};

TEST_P(Classify, RealFoldersAndFiles) {
    TempFolder folder;
    fs::create_directory(folder.path() / "sub");
    write_file(folder.path() / "sub" / "file.txt", "x");
    const std::string relative = GetParam().relative;
    RealFileSystem fileSystem;
    // The empty case needs its own branch: joining "" to the folder would name the folder itself
    // and yield Folder instead of Empty.
    ItemPath path(relative.empty() ? fs::path() : folder.path() / fs::u8path(relative));
    EXPECT_EQ(path.classify(fileSystem), GetParam().kind);
    EXPECT_EQ(path.kind(), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Table, Classify, testing::Values(
    KindCase{"sub/file.txt", PathKind::File},
    KindCase{"sub", PathKind::Folder},
    KindCase{"sub/", PathKind::Folder},
    KindCase{"sub/missing.txt", PathKind::Missing},    // missing file in an existing folder
    KindCase{"gone/file.txt", PathKind::Missing},      // file in a missing folder
    KindCase{"sub/*.txt", PathKind::Wildcard},
    KindCase{"sub/nothing?.doc", PathKind::Wildcard},  // matching nothing is still a pattern
    KindCase{"gone/*.txt", PathKind::Missing},
    KindCase{"su*/file.txt", PathKind::Missing},       // a mask in a folder component is no pattern
    KindCase{"sub/../sub/./file.txt", PathKind::File},
    KindCase{"", PathKind::Empty}));

// Records every question and answers from a fixed set of folders and files.
class RecordingQueries : public IFileSystem {
public:
    // Entries are compared as exact native strings, so they must be written with backslashes and
    // in the same case as the path that is asked about.
    std::vector<std::wstring> folders;
    std::vector<std::wstring> files;
    std::vector<std::wstring> asked;

    // Logs two questions when the path is not among the files, since the folders are then searched
    // as well, and one when it is.
    bool exists(const fs::path& path) override { return has(files, path, L"exists ") || has(folders, path, L"exists "); }
    bool isFile(const fs::path& path) override { return has(files, path, L"isFile "); }
    bool isDirectory(const fs::path& path) override { return has(folders, path, L"isDirectory "); }
    bool remove(const fs::path&) override { return false; }
    void checkRemovable(const fs::path&) override {}
    void rename(const fs::path&, const fs::path&) override {}
    void replaceFile(const fs::path&, const fs::path&) override {}
    void link(const fs::path&, const fs::path&) override {}
    void copyFile(const fs::path&, const fs::path&, const CopySteps&) override {}
    // Reports failure through the error code together with an empty path, so no numbered name is
    // ever made.
    fs::path makeNumbered(const fs::path&, const NameMaker&, uint32_t& error) override {
        error = ERROR_FILE_EXISTS;
        return {};
    }
    FFPtr findEntry(const fs::path&) override { return nullptr; }
    // Logs the attempt and delivers no bytes, so content checks see an empty file.
    size_t readAt(const fs::path& path, uint64_t, void*, size_t) override {
        asked.push_back(L"readAt " + path.native());
        return 0;
    }

private:
    // The question is logged before the lookup, so a miss leaves a trace too.
    bool has(const std::vector<std::wstring>& set, const fs::path& path, const std::wstring& what) {
        asked.push_back(what + path.native());
        return std::find(set.begin(), set.end(), path.native()) != set.end();
    }
};

TEST(ItemPathClassify, EmptyPathTouchesNothingAndAPatternAsksOnlyAboutItsFolder) {
    RecordingQueries fileSystem;
    fileSystem.folders = {L"C:\\data"};
    ItemPath empty;
    EXPECT_EQ(empty.classify(fileSystem), PathKind::Empty);
    EXPECT_FALSE(empty.isArchive(fileSystem));
    // Covers both calls above: neither classify() nor isArchive() may ask anything for an empty
    // path.
    EXPECT_TRUE(fileSystem.asked.empty());

    ItemPath pattern(L"C:/data/*.log");
    EXPECT_EQ(pattern.classify(fileSystem), PathKind::Wildcard);
    // Comparing the whole log proves that this was the only question. It also shows the path in
    // its normal form, as "C:/data" would not have matched the folder listed with a backslash.
    EXPECT_EQ(fileSystem.asked, std::vector<std::wstring>{L"isDirectory C:\\data"});
}

TEST(ItemPathAssign, KeepsTheNormalFormAndForgetsTheVerdicts) {
    TempFolder folder;
    const fs::path file = folder.path() / "payload.bin";
    write_file(file, content(32, 0, kZip));
    RealFileSystem fileSystem;

    // "." is dropped, "b/.." cancels out and the slashes turn into backslashes. No file system is
    // passed in, so this is done on the text alone.
    ItemPath path(L"C:/a/./b/../c.txt");
    EXPECT_EQ(path.path().native(), L"C:\\a\\c.txt");
    EXPECT_EQ(path.kind(), PathKind::Unclassified);

    path.assign(file);
    EXPECT_TRUE(path.isArchive(fileSystem));
    // The content verdict holds for the assigned path: a new content is not read again...
    write_file(file, "plain text now");
    EXPECT_TRUE(path.isArchive(fileSystem));
    // ...until the path is assigned anew.
    path.assign(file);
    // Must come before the next isArchive() call, which would classify the path again and hide
    // whether assign() had reset it.
    EXPECT_EQ(path.kind(), PathKind::Unclassified);
    EXPECT_FALSE(path.isArchive(fileSystem));
}

// Both names end in ".zip", which the name rule accepts, so the refusals show that the kind of the
// path outweighs its name.
TEST(ItemPathIsArchive, OnlyFilesAreArchives) {
    TempFolder folder;
    fs::create_directory(folder.path() / "folder.zip");
    RealFileSystem fileSystem;
    ItemPath folderNamedZip(folder.path() / "folder.zip");
    EXPECT_FALSE(folderNamedZip.isArchive(fileSystem));
    EXPECT_EQ(folderNamedZip.kind(), PathKind::Folder);
    ItemPath missing(folder.path() / "missing.zip");
    EXPECT_FALSE(missing.isArchive(fileSystem));
    EXPECT_EQ(missing.kind(), PathKind::Missing);
}

}  // namespace
