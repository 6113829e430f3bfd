// The archive reader over archives that everyday Linux tools wrote at test
// time (make_archive_fixtures.sh): listings against the source tree, names
// that try to leave their folder, legacy names, damaged archives and members
// not as long as their headers say.
#include <windows.h>
#include <xxhash.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "compare/item_selection.h"
#include "file/archive_file.h"
#include "file/file_file_reader.h"
#include "file/folder_entry.h"
#include "file/libarchive_reader.h"
#include "file/not_entered_reason.h"
#include "item/directory_object.h"
#include "item/item.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

const fs::path kFixtures = CORVANTA_ARCHIVE_FIXTURES;
// Archives kept with the tests, which no tool here writes.
const fs::path kCommittedFixtures = CORVANTA_COMMITTED_ARCHIVE_FIXTURES;

StatusIO& quiet() {
    return NullStatusIO::instance();
}

std::unique_ptr<LibarchiveReader> readerOf(const fs::path& archive) {
    auto reader = std::make_unique<LibarchiveReader>(std::make_shared<FileFileReader>());
    EXPECT_TRUE(reader->open(archive)) << str::path_to_utf8(archive) << ": " << reader->lastError();
    return reader;
}

std::wstring shownPath(const FF& entry) {
    if (entry.isFolder())
        return entry.relPath + L"\\";
    return entry.parent ? entry.parent->relPath + L"\\" + entry.name : entry.name;
}

struct Listing {
    bool listed = false;
    std::string error;
    std::vector<FFPtr> entries;

    std::vector<std::wstring> paths() const {
        std::vector<std::wstring> shown;
        for (const FFPtr& entry : entries)
            shown.push_back(shownPath(*entry));
        return shown;
    }
    std::set<std::wstring> filePaths() const {
        std::set<std::wstring> shown;
        for (const FFPtr& entry : entries)
            if (!entry->isFolder())
                shown.insert(shownPath(*entry));
        return shown;
    }
    const FF* find(const std::wstring& path) const {
        for (const FFPtr& entry : entries)
            if (shownPath(*entry) == path)
                return entry.get();
        return nullptr;
    }
};

Listing listArchive(const fs::path& archive, const std::wstring& subPath = L"", StatusIO& status = quiet()) {
    Listing listing;
    LibarchiveReader reader(std::make_shared<FileFileReader>());
    if (!reader.open(archive)) {
        listing.error = reader.lastError();
        return listing;
    }
    listing.listed = reader.listInto(listing.entries, subPath, L"", INT_MAX, status);
    listing.error = reader.lastError();
    return listing;
}

// The last-write time of a file as a FILETIME value (UTC); 0 when unread.
uint64_t writeTimeOf(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// sub\dated.txt of the source tree was written at 2021-06-15 12:34:56 UTC.
uint64_t datedFileTime() {
    const SYSTEMTIME utc{2021, 6, 2, 15, 12, 34, 56, 0};
    FILETIME time{};
    EXPECT_TRUE(SystemTimeToFileTime(&utc, &time));
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

uint64_t hashOf(const std::string& bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

// The source tree every tree archive was packed from.
const std::vector<std::wstring> kTreeFiles = {L"\u00fcn\u00ef\\\u65e5\u672c.txt", L"random.bin", L"plain.txt",
                                              L"sub\\dated.txt"};
const std::vector<std::wstring> kTreeFolders = {L"\u00fcn\u00ef\\", L"sub\\", L"empty\\"};

struct TreeArchive {
    const char* name;
    bool hasEmptyFolder;  // zip -D stores no folder entries
    const char* format;   // as users name it
};

TEST(ArchiveReader, EveryToolsArchiveListsTheSourceTreeWithHashesDatesAndExtractableMembers) {
    const TreeArchive archives[] = {
        {"tree.tar.gz", true, "tar.gz"},   {"tree-gnu.tar", true, "tar"}, {"tree.zip", true, "zip"},
        {"tree-nodirs.zip", false, "zip"}, {"tree.7z", true, "7z"},       {"tree.xar", true, "xar"},
    };
    // Packed at 2021-06-15 12:34:56 UTC; the tests run in Europe/Berlin.
    const uint32_t datedTime = packTimeWord(14, 34, 56);
    const uint32_t datedDate = packDateWord(2021, 6, 15);
    for (const TreeArchive& archive : archives) {
        SCOPED_TRACE(archive.name);
        const fs::path path = kFixtures / archive.name;
        const Listing listing = listArchive(path);
        ASSERT_TRUE(listing.listed) << listing.error;
        EXPECT_EQ(readerOf(path)->formatName(), archive.format);

        std::set<std::wstring> expected(kTreeFiles.begin(), kTreeFiles.end());
        for (const std::wstring& folder : kTreeFolders)
            if (archive.hasEmptyFolder || folder != L"empty\\")
                expected.insert(folder);
        const std::vector<std::wstring> paths = listing.paths();
        EXPECT_EQ(std::set<std::wstring>(paths.begin(), paths.end()), expected);
        EXPECT_EQ(paths.size(), expected.size()) << "an entry listed twice";

        for (const std::wstring& file : kTreeFiles) {
            SCOPED_TRACE(str::to_utf8(file));
            const FF* entry = listing.find(file);
            ASSERT_NE(entry, nullptr);
            const std::string source = read_file(kFixtures / L"tree" / file);
            EXPECT_EQ(entry->size, source.size());
            EXPECT_TRUE(entry->contentHash.valid);
            EXPECT_EQ(entry->contentHash.value, hashOf(source));

            TempFolder out;
            const fs::path extracted = out.path() / L"member";
            std::unique_ptr<LibarchiveReader> reader = readerOf(path);
            ASSERT_TRUE(reader->extractTo(path, quiet(), file, extracted)) << reader->lastError();
            EXPECT_TRUE(read_file(extracted) == source);
            if (file == L"sub\\dated.txt") {
                EXPECT_EQ(writeTimeOf(extracted), datedFileTime()) << "the copy carries the member's time";
            }
        }
        const FF* dated = listing.find(L"sub\\dated.txt");
        ASSERT_NE(dated, nullptr);
        EXPECT_EQ(dated->time, datedTime);
        EXPECT_EQ(dated->date, datedDate);
        EXPECT_EQ(dated->writeTime, 0u);
    }
}

// What opening a member gives, or the reason it cannot be opened.
struct Opened {
    bool extracted = false;
    std::string bytes;
    std::string error;
};

Opened openMember(const fs::path& archive, const std::wstring& member) {
    Opened opened;
    TempFolder out;
    std::unique_ptr<LibarchiveReader> reader = readerOf(archive);
    opened.extracted = reader->extractTo(archive, quiet(), member, out.path() / L"m");
    opened.error = reader->lastError();
    if (opened.extracted)
        opened.bytes = read_file(out.path() / L"m");
    return opened;
}

// The archives' hard link has the bytes of its target and its symbolic link
// those of its target text, in the listing and when opened; neither is an
// empty file. GNU tar stores the hard link as a link, zip -y as a copy.
TEST(ArchiveLinks, LinkMembersHaveTheBytesTheyStandForListedAndOpened) {
    const std::string target = "target bytes\n";
    const std::string linkText = "target.txt";
    for (const char* name : {"links.tar", "links.zip"}) {
        SCOPED_TRACE(name);
        const fs::path path = kFixtures / name;
        const Listing listing = listArchive(path);
        ASSERT_TRUE(listing.listed) << listing.error;
        const FF* file = listing.find(L"target.txt");
        const FF* hard = listing.find(L"hard");
        const FF* link = listing.find(L"link");
        ASSERT_TRUE(file != nullptr && hard != nullptr && link != nullptr);

        EXPECT_FALSE(hard->isSymbolicLink());
        EXPECT_EQ(hard->size, target.size());
        EXPECT_TRUE(hard->contentHash.valid);
        EXPECT_EQ(hard->contentHash.value, hashOf(target));
        EXPECT_EQ(hard->compare(*file, true, true, false, true), EntryCompareResult::Equal);

        EXPECT_TRUE(link->isSymbolicLink());
        EXPECT_EQ(link->size, linkText.size());
        EXPECT_TRUE(link->contentHash.valid);
        EXPECT_EQ(link->contentHash.value, hashOf(linkText));
        // Nor is it equal to a file that holds its target text.
        FF plain = *link;
        plain.attributes = 0;
        plain.reparseTag = 0;
        EXPECT_EQ(link->compare(plain, false, false, false, false), EntryCompareResult::Different);

        EXPECT_EQ(openMember(path, L"hard").bytes, target);
        EXPECT_EQ(openMember(path, L"link").bytes, linkText);
        EXPECT_EQ(openMember(path, L"target.txt").bytes, target);
    }
}

struct HardLinkCase {
    const char* archive;
    const wchar_t* subPath;
    const wchar_t* member;  // as listed below the sub-path
    const char* bytes;      // null: the link reaches no file
    const char* error;      // what the listing and the opening say then
};

// Every link ends, in the listing and when opened: a chain, a target that
// comes later or lies outside the sub-path listed give the bytes; a missing
// target, a loop and a chain too long fail with the link named, and keep what
// was listed.
TEST(ArchiveLinks, HardLinkChainsResolveAndLinksThatReachNoFileFail) {
    const HardLinkCase cases[] = {
        {"hard-chain.tar", L"", L"third", "chain end\n", nullptr},
        {"hard-chain.tar", L"", L"first", "chain end\n", nullptr},
        {"hard-later.tar", L"", L"early", "comes later\n", nullptr},
        {"hard-outside.tar", L"sub/", L"hard", "outside the sub-path\n", nullptr},
        {"hard-outside.tar", L"", L"sub\\hard", "outside the sub-path\n", nullptr},
        {"hard-missing.tar", L"", L"orphan", nullptr, "hard link \"orphan\" names no file of the archive"},
        {"hard-loop.tar", L"", L"one", nullptr, "is one of a chain of more than 64 links"},
        {"hard-long.tar", L"", L"link64", "end\n", "hard link \"link65\" is one of a chain of more than 64 links"},
    };
    for (const HardLinkCase& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + str::to_utf8(c.member));
        const fs::path path = kFixtures / c.archive;
        const Listing listing = listArchive(path, c.subPath);
        const FF* link = listing.find(c.member);
        ASSERT_NE(link, nullptr);
        const std::wstring inArchive = std::wstring(c.subPath) + c.member;
        if (c.error != nullptr) {
            EXPECT_FALSE(listing.listed);
            EXPECT_NE(listing.error.find(c.error), std::string::npos) << listing.error;
            EXPECT_GT(listing.filePaths().size(), 1u) << "what came before stays listed";
        } else {
            EXPECT_TRUE(listing.listed) << listing.error;
        }
        if (c.bytes != nullptr) {
            EXPECT_EQ(link->size, std::string(c.bytes).size());
            EXPECT_TRUE(link->contentHash.valid);
            EXPECT_EQ(link->contentHash.value, hashOf(c.bytes));
            const Opened opened = openMember(path, inArchive);
            EXPECT_TRUE(opened.extracted) << opened.error;
            EXPECT_EQ(opened.bytes, c.bytes);
        } else {
            EXPECT_FALSE(link->contentHash.valid);
            const Opened opened = openMember(path, inArchive);
            EXPECT_FALSE(opened.extracted);
            EXPECT_NE(opened.error.find(c.error), std::string::npos) << opened.error;
        }
    }
    const Opened tooLong = openMember(kFixtures / "hard-long.tar", L"link65");
    EXPECT_FALSE(tooLong.extracted);
    EXPECT_NE(tooLong.error.find("hard link \"link65\" is one of a chain of more than 64 links"), std::string::npos)
        << tooLong.error;
}

TEST(ArchiveReader, ARepeatedMemberIsListedOnceAndTimesBefore1980HaveNoDate) {
    const Listing twice = listArchive(kFixtures / "twice.tar");
    ASSERT_TRUE(twice.listed) << twice.error;
    EXPECT_EQ(twice.paths(), (std::vector<std::wstring>{L"one.txt"}));

    const Listing old = listArchive(kFixtures / "old.tar");
    ASSERT_TRUE(old.listed) << old.error;
    ASSERT_EQ(old.paths(), std::vector<std::wstring>{L"two.txt"});
    EXPECT_EQ(old.entries[0]->date, 0u);
    EXPECT_EQ(old.entries[0]->time, 0u);
    EXPECT_EQ(old.entries[0]->dateTimeText(), "");
}

struct RepeatCase {
    const char* archive;
    const wchar_t* subPath;
    // Every entry as listed, in order, with the bytes of each file; a folder
    // ends in '\'.
    std::vector<std::pair<std::wstring, std::string>> entries;
};

// A path the archive holds more than once is what extracting the archive
// leaves there: its last member, listed once where the first one was; a hard
// link has what its target's path held where the link stands, however often
// that path comes again after it. Opening each member gives those bytes too.
TEST(ArchiveReader, RepeatedPathsAndTheirLinksAreListedAndOpenedAsExtractingLeavesThem) {
    const RepeatCase cases[] = {
        // GNU tar's `tar rf`: the path again, and a hard link naming it after or before the repeat.
        {"appended-twice.tar", L"", {{L"a.txt", "second version\n"}, {L"h", "second version\n"}}},
        {"link-before-repeat.tar", L"", {{L"a.txt", "appended later\n"}, {L"h", "before the repeat\n"}}},
        {"twice.tar", L"", {{L"one.txt", "one\n"}}},
        // A file and a folder of one name: what extracting keeps.
        {"names-taken.tar",
         L"",
         {{L"x", "file x\n"}, {L"y\\", ""}, {L"y\\in.txt", "in y\n"}, {L"z\\", ""}, {L"z\\in.txt", "in z\n"}}},
        // Links to paths repeated after them, chains through them, a link that
        // comes before its target's first member, a link replaced by a file,
        // a link naming its own path.
        {"repeat-links.tar",
         L"",
         {{L"t.txt", "three\n"},
          {L"l1", "one\n"},
          {L"l2", "two\n"},
          {L"l3", "one\n"},
          {L"early", "first late\n"},
          {L"late.txt", "second late\n"},
          {L"r", "own\n"},
          {L"self", "self before\n"}}},
        // The same through the second pass, for targets outside the sub-path.
        {"repeat-outside.tar",
         L"",
         {{L"top.txt", "top two\n"},
          {L"sub\\", ""},
          {L"sub\\h", "top one\n"},
          {L"sub\\later", "top two\n"},
          {L"sub\\chain", "top one\n"}}},
        {"repeat-outside.tar", L"sub/", {{L"h", "top one\n"}, {L"later", "top two\n"}, {L"chain", "top one\n"}}},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " below '" + str::to_utf8(c.subPath) + "'");
        const fs::path path = kFixtures / c.archive;
        const Listing listing = listArchive(path, c.subPath);
        ASSERT_TRUE(listing.listed) << listing.error;
        std::vector<std::wstring> expected;
        for (const auto& [shown, bytes] : c.entries)
            expected.push_back(shown);
        EXPECT_EQ(listing.paths(), expected);
        for (const auto& [shown, bytes] : c.entries) {
            if (shown.ends_with(L'\\'))
                continue;
            SCOPED_TRACE(str::to_utf8(shown));
            const FF* file = listing.find(shown);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->size, bytes.size());
            EXPECT_TRUE(file->contentHash.valid);
            EXPECT_EQ(file->contentHash.value, hashOf(bytes));
            const Opened opened = openMember(path, std::wstring(c.subPath) + shown);
            EXPECT_TRUE(opened.extracted) << opened.error;
            EXPECT_EQ(opened.bytes, bytes);
        }
    }
}

TEST(ArchiveReader, SubPathListsOnlyWhatLiesBelowItRelativeToIt) {
    const Listing below = listArchive(kFixtures / "tree.zip", L"sub/");
    ASSERT_TRUE(below.listed) << below.error;
    EXPECT_EQ(below.paths(), std::vector<std::wstring>{L"dated.txt"});
}

TEST(ArchiveReader, LegacyZipNamesAreReadAsCodePage437) {
    const fs::path path = kFixtures / "cp437.zip";
    const Listing listing = listArchive(path);
    ASSERT_TRUE(listing.listed) << listing.error;
    EXPECT_EQ(listing.paths(), std::vector<std::wstring>{L"\u00dc-name.txt"});

    TempFolder out;
    std::unique_ptr<LibarchiveReader> reader = readerOf(path);
    ASSERT_TRUE(reader->extractTo(path, quiet(), L"\u00dc-name.txt", out.path() / L"m")) << reader->lastError();
    EXPECT_EQ(read_file(out.path() / L"m"), "legacy\n");
}

// Extracts every listed file into `folder`, each named by its last listed
// component, and gives the names found there afterwards.
std::set<std::wstring> extractEachBeside(const fs::path& archive, const Listing& listing, const fs::path& folder) {
    for (const FFPtr& entry : listing.entries) {
        if (entry->isFolder())
            continue;
        std::unique_ptr<LibarchiveReader> reader = readerOf(archive);
        EXPECT_TRUE(reader->extractTo(archive, quiet(), shownPath(*entry), folder / entry->name))
            << str::to_utf8(shownPath(*entry)) << ": " << reader->lastError();
    }
    std::set<std::wstring> names;
    for (const fs::directory_entry& found : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(found.path(), folder).wstring());
    return names;
}

TEST(ArchiveReader, NamesThatTryToLeaveTheirFolderAreListedAndExtractedInsideIt) {
    struct Hostile {
        const char* archive;
        std::set<std::wstring> files;
    };
    const Hostile archives[] = {
        {"evil.zip",
         {L"evil.txt", L"etc\\passwd", L"Windows\\win.ini", L"evil.exe", L"server\\share\\y.txt", L"a\\b.txt",
          L"dir\\x.txt", L"notes.txt_x.exe", L"_NUL.txt", L"_con", L"trail__", L"ok\\\u00fcn\u00ef.txt", L"CONFIG.SYS",
          L"nul2.txt", L"COM10"}},
        {"evil.tar", {L"evil.txt", L"etc\\evil.txt"}},
    };
    for (const Hostile& hostile : archives) {
        SCOPED_TRACE(hostile.archive);
        const fs::path path = kFixtures / hostile.archive;
        const Listing listing = listArchive(path);
        ASSERT_TRUE(listing.listed) << listing.error;
        EXPECT_EQ(listing.filePaths(), hostile.files);

        TempFolder root;
        const fs::path out = root.path() / L"out";
        fs::create_directory(out);
        std::set<std::wstring> expected;
        for (const std::wstring& file : hostile.files)
            expected.insert(file.substr(file.rfind(L'\\') + 1));
        EXPECT_EQ(extractEachBeside(path, listing, out), expected);
        EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 1);
    }
}

TEST(ArchiveReader, ADamagedArchiveFailsWithLibarchivesTextAndKeepsWhatCameBefore) {
    struct Damaged {
        const char* archive;
        std::vector<std::wstring> kept;  // entries that must be listed before the damage
        const wchar_t* behind;           // a member behind the damage
    };
    const Damaged archives[] = {
        {"cut-header.tar", {L"one.txt", L"two.txt"}, L"three.txt"},
        {"cut-member.tar.gz", {L"plain.txt"}, L"sub\\dated.txt"},
        {"cut-member.zip", {L"plain.txt"}, L"random.bin"},
    };
    for (const Damaged& damaged : archives) {
        SCOPED_TRACE(damaged.archive);
        const fs::path path = kFixtures / damaged.archive;
        Listing listing;
        ASSERT_NO_THROW(listing = listArchive(path));
        EXPECT_FALSE(listing.listed);
        EXPECT_FALSE(listing.error.empty());
        for (const std::wstring& kept : damaged.kept)
            EXPECT_NE(listing.find(kept), nullptr) << str::to_utf8(kept);
        if (std::string(damaged.archive) == "cut-header.tar") {
            EXPECT_EQ(listing.paths(), damaged.kept);
        }

        TempFolder out;
        std::unique_ptr<LibarchiveReader> reader = readerOf(path);
        EXPECT_FALSE(reader->extractTo(path, quiet(), damaged.behind, out.path() / L"m"));
        EXPECT_NE(reader->lastError(), "file not found in archive");
        EXPECT_FALSE(reader->lastError().empty());
    }

    LibarchiveReader reader(std::make_shared<FileFileReader>());
    bool opened = true;
    ASSERT_NO_THROW(opened = reader.open(kFixtures / "cut-half.7z"));
    EXPECT_FALSE(opened);
    // The reading that could seek says why, not the one that could not.
    EXPECT_EQ(reader.lastError(),
              "reading the first member's header: libarchive answered ARCHIVE_FATAL and gave no reason");
}

// A gzip member after the first whose header holds a name past the bound a
// header's name has, or is cut short, fails the archive with that reason:
// the tar's members after it never vanish as if the data ended there.
TEST(ArchiveReader, AGzipMemberHeaderPastItsBoundOrCutFailsTheArchive) {
    const std::pair<const char*, const char*> cases[] = {
        {"long-name-member.tar.gz", "gzip member's name is longer than 1048576 bytes"},
        {"cut-member-header.tar.gz", "Damaged or truncated gzip member header"},
    };
    for (const auto& [archive, reason] : cases) {
        SCOPED_TRACE(archive);
        const Listing listing = listArchive(kFixtures / archive);
        EXPECT_FALSE(listing.listed);
        EXPECT_TRUE(listing.error.ends_with(reason)) << listing.error;
        EXPECT_EQ(listing.find(L"second.txt"), nullptr);
    }
}

// A ZIP member passed on the way to another is stepped over by its sizes, as
// extracting tools do, not inflated: damage in its data fails the listing,
// which reads it, but not the opening of the member after it.
TEST(ArchiveReader, AZipMemberIsPassedByItsSizes) {
    const fs::path archive = kFixtures / "damaged-first.zip";
    const Listing listing = listArchive(archive);
    EXPECT_FALSE(listing.listed);
    const Opened second = openMember(archive, L"second.txt");
    EXPECT_TRUE(second.extracted) << second.error;
    EXPECT_EQ(second.bytes, "second\n");
}

// A member is read to its end and must hold as many bytes as its header
// gives: one that ends early or runs on is damaged, and the analysis names it.
TEST(ArchiveReader, AMemberNotAsLongAsItsHeaderSaysIsDamagedAndNamed) {
    struct Damaged {
        const char* archive;
        const wchar_t* member;
        std::string problem;  // what follows the member's name
    };
    const Damaged damaged[] = {
        // The first of a set of volumes, the member going on in the next.
        {"rar5-first-volume.rar", L"member.txt", " ends after 100 of the 1000 bytes its header gives"},
        {"tar-first-volume.tar", L"random.bin", ": Truncated tar archive"},
        {"zip-first-piece.z01", L"random.bin", ": ZIP decompression failed"},
        // Data that ends before the member's size.
        {"rar5-cut-short.rar", L"member.txt", " ends after 100 of the 1000 bytes its header gives"},
        // No data at all, though libarchive gives the end of the member at
        // its size, as if the whole of it were a hole; one of a terabyte
        // ends as soon.
        {"rar4-no-data.rar", L"member.bin", " ends after 0 of the 4096 bytes its header gives"},
        {"rar4-no-terabyte.rar", L"member.bin", " ends after 0 of the 1099511627776 bytes its header gives"},
    };
    for (const Damaged& c : damaged) {
        SCOPED_TRACE(c.archive);
        const fs::path path = kFixtures / c.archive;
        const std::string named = "member \"" + str::to_utf8(c.member) + "\"" + c.problem;
        const Listing listing = listArchive(path);
        EXPECT_FALSE(listing.listed);
        EXPECT_TRUE(listing.error.starts_with(named)) << listing.error;

        TempFolder out;
        std::unique_ptr<LibarchiveReader> reader = readerOf(path);
        EXPECT_FALSE(reader->extractTo(path, quiet(), c.member, out.path() / L"m"));
        EXPECT_TRUE(std::string(reader->lastError()).starts_with(named)) << reader->lastError();
    }

    // Whole members beside them: a sparse file's hole at its end is its
    // bytes, and a size given only after the data is the size of the bytes.
    std::string sparse(1048576, '\0');
    sparse.replace(4096, 4, "data");
    std::string hundred;
    for (int byte = 0; byte < 100; ++byte)
        hundred.push_back(static_cast<char>(byte));
    std::string streamed;
    for (int copy = 0; copy < 3; ++copy)
        streamed += "streamed member bytes\n";
    const std::tuple<const char*, const wchar_t*, std::string> whole[] = {
        {"sparse.tar", L"sparse.bin", sparse},
        {"rar5-whole.rar", L"member.txt", hundred},
        {"no-end-record.zip", L"streamed.txt", streamed},
        // 65 bytes of content, whose end libarchive gives four bytes on.
        {"runs-on.warc", L"member.txt", std::string(65, 'x')},
    };
    for (const auto& [archive, member, bytes] : whole) {
        SCOPED_TRACE(archive);
        const fs::path path = kFixtures / archive;
        const Listing listing = listArchive(path);
        ASSERT_TRUE(listing.listed) << listing.error;
        const FF* file = listing.find(member);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->size, bytes.size());
        EXPECT_TRUE(file->contentHash.valid);
        EXPECT_EQ(file->contentHash.value, hashOf(bytes));

        TempFolder out;
        std::unique_ptr<LibarchiveReader> reader = readerOf(path);
        ASSERT_TRUE(reader->extractTo(path, quiet(), member, out.path() / L"m")) << reader->lastError();
        EXPECT_EQ(read_file(out.path() / L"m"), bytes);
    }
}

// A sparse member is as long as its file, holes and all: an all-hole member
// has no data block at all, a hole at the end comes after the last block
// (here after exactly one 64 KiB read), and holes before or between blocks
// lie between the offsets libarchive gives. Each writer's sparse forms,
// plain and compressed, list the file's size and hash and open as its bytes.
TEST(ArchiveSparse, EverySparseLayoutListsAndOpensAsItsFile) {
    const char* const layouts[] = {"all-hole", "hole-first", "hole-last", "between"};
    const char* const writers[] = {"gnu", "pax0.0", "pax0.1", "pax1.0", "bsdtar"};
    const char* const compressions[] = {"", ".gz", ".bz2"};
    for (const char* layout : layouts) {
        const std::wstring member = str::to_utf16(layout) + L".bin";
        const std::string bytes = read_file(kFixtures / L"sparse" / member);
        ASSERT_EQ(bytes.size(), 1048576u);
        for (const char* writer : writers)
            for (const char* compression : compressions) {
                const std::string name = std::string("sparse-") + layout + "-" + writer + ".tar" + compression;
                SCOPED_TRACE(name);
                const fs::path path = kFixtures / name;
                const Listing listing = listArchive(path);
                ASSERT_TRUE(listing.listed) << listing.error;
                ASSERT_EQ(listing.paths(), std::vector<std::wstring>{member});
                const FF& file = *listing.entries[0];
                EXPECT_EQ(file.size, bytes.size());
                EXPECT_TRUE(file.contentHash.valid);
                EXPECT_EQ(file.contentHash.value, hashOf(bytes));
                const Opened opened = openMember(path, member);
                EXPECT_TRUE(opened.extracted) << opened.error;
                EXPECT_TRUE(opened.bytes == bytes) << "opened " << opened.bytes.size() << " bytes";
            }
    }
}

struct NamedMember {
    std::wstring path;  // as listed; a folder ends in '\'
    std::string bytes;  // a file's bytes, a symbolic link's target text
    bool symbolicLink = false;
};

// Checks that `archive` lists exactly `members`, in order, and that each
// file and link opens as its bytes.
void expectMembers(const fs::path& archive, const std::vector<NamedMember>& members) {
    const Listing listing = listArchive(archive);
    ASSERT_TRUE(listing.listed) << listing.error;
    std::vector<std::wstring> expected;
    for (const NamedMember& member : members)
        expected.push_back(member.path);
    EXPECT_EQ(listing.paths(), expected);
    for (const NamedMember& member : members) {
        if (member.path.ends_with(L'\\'))
            continue;
        SCOPED_TRACE(str::to_utf8(member.path));
        const FF* file = listing.find(member.path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->isSymbolicLink(), member.symbolicLink);
        EXPECT_EQ(file->size, member.bytes.size());
        EXPECT_TRUE(file->contentHash.valid);
        EXPECT_EQ(file->contentHash.value, hashOf(member.bytes));
        const Opened opened = openMember(archive, member.path);
        EXPECT_TRUE(opened.extracted) << opened.error;
        EXPECT_EQ(opened.bytes, member.bytes);
    }
}

const std::wstring kWave = L"\U0001F44B\U0001F30E.txt";
const std::wstring kEAcute = L"\u00e9.txt";

// Names stored as UTF-8 bytes are read as such in every format that stores
// bytes: a cpio's, and a RAR 4's without its Unicode flag.
TEST(ArchiveNames, Utf8NamesOfCpioAndRar4AreReadAsUtf8) {
    expectMembers(kFixtures / "utf8-name.cpio", {{L"caf\u00e9.txt", "cafe\n"}});
    expectMembers(kFixtures / "rar4-utf8-name.rar", {{L"caf\u00e9.txt", "cafe\n"}});
}

// RAR keeps its names in UTF-8, which libarchive gives as nothing else when
// they do not fit the code page: a file, a hard link and a symbolic link
// named outside the Basic Multilingual Plane, a folder and a name of a
// legacy code page are all listed.
TEST(ArchiveNames, Rar5NamesOutsideTheCodePageAreListedWithTheirLinks) {
    const std::string wave = "waving at the world\n";
    expectMembers(kFixtures / "rar5-unicode.rar", {
                                                      {kWave, wave},
                                                      {L"\U0001F517\U0001F44B.txt", wave},
                                                      {L"\U0001F30D-link", str::to_utf8(kWave), true},
                                                      {L"\U0001F4C1\\", ""},
                                                      {L"\U0001F4C1\\" + kEAcute, "e acute\n"},
                                                  });
}

// ISO 9660 names are read as UTF-8 first, as other formats' are: the bytes of
// a plain image's names and Rock Ridge's, and Joliet's UTF-16; a Rock Ridge
// name that is not UTF-8 is read the legacy way.
TEST(ArchiveNames, IsoNamesOfEveryKindAreReadAsUtf8First) {
    const std::vector<NamedMember> names = {{kWave, "waving at the world\n"}, {kEAcute, "e acute\n"}};
    for (const char* image : {"names-plain.iso", "names-rockridge.iso", "names-joliet.iso", "names-both.iso"}) {
        SCOPED_TRACE(image);
        expectMembers(kFixtures / image, names);
    }
    SCOPED_TRACE("legacy-rockridge.iso");
    expectMembers(kFixtures / "legacy-rockridge.iso", {{L"\u00e9\u00e9.txt", "e acute\n"}});
}

// A member the listing cannot take fails the archive, named with the
// reason; what came before it stays listed.
TEST(ArchiveNames, AMemberTheListingCannotTakeFailsTheArchiveNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"dots-name.tar", "member \"..\" names no path inside the archive"},
        // A folder without a name is no top of the archive but in an ISO
        // image (whose Joliet names list above).
        {"nameless-folder.tar", "member #2 has no name"},
    };
    for (const auto& [archive, error] : cases) {
        SCOPED_TRACE(archive);
        const Listing listing = listArchive(kFixtures / archive);
        EXPECT_FALSE(listing.listed);
        EXPECT_EQ(listing.error, error);
        EXPECT_EQ(listing.paths(), std::vector<std::wstring>{L"before.txt"});
    }
    // When the first member is the one, the reading that could seek names it,
    // not the streaming one tried after it.
    const Listing first = listArchive(kFixtures / "dots-first.7z");
    EXPECT_FALSE(first.listed);
    EXPECT_EQ(first.error, "member \"..\" names no path inside the archive");
    EXPECT_TRUE(first.paths().empty());
}

// A failure libarchive gives no text for is named by what was being read
// and the status libarchive answered, never as a bare "error".
TEST(ArchiveReader, AFailureLibarchiveGivesNoReasonForSaysWhatWasRead) {
    const Listing listing = listArchive(kFixtures / "encrypted-names.zip");
    EXPECT_FALSE(listing.listed);
    EXPECT_EQ(listing.error,
              "reading the header after member \"a.txt\": libarchive answered ARCHIVE_FATAL and gave "
              "no reason");
    EXPECT_EQ(listing.paths(), std::vector<std::wstring>{L"a.txt"});
}

// Only a warning known to leave the listing whole lets it go on; every
// other fails it, named: libarchive passed over content (a folder beyond the
// image's end), gave up on 33 nested long names (the member listed empty,
// its real header and data consumed), or could not parse a Solaris or GNU
// sparse map (bytes of data handed on as zeros), also when a warning known
// to be harmless came after it.
TEST(ArchiveReader, OnlyWarningsKnownToLeaveTheListingWholeLetItGoOn) {
    const Listing damaged = listArchive(kFixtures / "dir-beyond-end.iso");
    EXPECT_FALSE(damaged.listed);
    EXPECT_EQ(damaged.error, "Directory is beyond end-of-media: dir");
    EXPECT_EQ(damaged.paths(), std::vector<std::wstring>{L"top.txt"});

    const std::pair<const char*, const char*> failing[] = {
        {"nested-1.tar", "Too many special headers"},
        {"holes-1.tar", "Parse error: SUN.holesdata"},
        {"empty-holesdata.tar", "Parse error: SUN.holesdata"},
        // A warning known to be harmless (an owner's name) hides none before it.
        {"sparse-map.tar", "Parse error: GNU.sparse.map"},
        {"sparse-map-owner.tar", "Parse error: GNU.sparse.map"},
    };
    for (const auto& [archive, warning] : failing) {
        SCOPED_TRACE(archive);
        const Listing listing = listArchive(kFixtures / archive);
        EXPECT_FALSE(listing.listed);
        EXPECT_TRUE(listing.error.ends_with(std::string(": ") + warning)) << listing.error;
    }

    // An owner's name that is not UTF-8 is no part of what is compared.
    expectMembers(kFixtures / "owner-not-utf8.tar", {{L"owned.txt", "owned\n"}});
}

// A tar header whose checksum fails is not skipped with the member it
// heads: the archive fails, saying where.
TEST(ArchiveReader, ADamagedHeaderFailsTheArchiveSayingWhere) {
    const Listing listing = listArchive(kFixtures / "bad-checksum.tar");
    EXPECT_FALSE(listing.listed);
    EXPECT_EQ(listing.error, "Damaged tar archive at byte 1024, after member \"one.txt\"");
    TempFolder out;
    std::unique_ptr<LibarchiveReader> reader = readerOf(kFixtures / "bad-checksum.tar");
    EXPECT_FALSE(reader->extractTo(kFixtures / "bad-checksum.tar", quiet(), L"three.txt", out.path() / L"m"));
    EXPECT_EQ(reader->lastError(), listing.error);
}

// Members libarchive gives an end past their data without their being
// sparse: a hard link whose header repeats its file's size has its file's
// bytes, a FIFO whose header gives a size is empty.
TEST(ArchiveReader, AnEndPastTheDataIsNoHoleOfAMemberThatIsNotSparse) {
    expectMembers(kFixtures / "sized-link.tar",
                  {{L"a.txt", "linked bytes\n"}, {L"b", "linked bytes\n"}, {L"c.txt", "after\n"}});
    expectMembers(kFixtures / "sized-fifo.tar", {{L"a.txt", "before\n"}, {L"fifo", ""}, {L"c.txt", "after\n"}});
}

// The members as extracting leaves them: a zisofs file whose last blocks
// are all zeros (stored as no bytes) holds its whole size, and so does a
// second name of a zisofs file (never zeros of its own); a GNU ar's
// long-name table is the format's own, no member.
TEST(ArchiveReader, MembersHoldWhatExtractingThemLeaves) {
    expectMembers(kFixtures / "zisofs-tail.iso", {{L"tail.bin", read_file(kFixtures / L"zisofs" / L"tail.bin")}});
    const std::string linked = read_file(kFixtures / L"zisofs-link" / L"hz.bin");
    ASSERT_EQ(linked.size(), 1000006u);
    expectMembers(kFixtures / "zisofs-link.iso", {{L"hl.bin", linked}, {L"hz.bin", linked}});
    expectMembers(kFixtures / "long-names.a", {{L"a-member-with-a-long-name.txt", "long named member\n"}});
}

// Tiny archives that kept libarchive reading with memory growing (a gzip
// stream that unpacks into gzip headers without end, a 7z claiming a hundred
// million folders, an ISO whose continuation areas name each other) or at
// full processor (a xar whose file is linked twice, named .tar so that it
// opens) end with a reason; one whose decoder would allocate 4 GiB meets
// the memory bound.
TEST(ArchiveReader, NoArchiveReadsWithoutEndOrPastTheMemoryBound) {
    for (const char* name : {"gzip_recursive.tgz", "folders_oom.7z", "ce_loop.iso"}) {
        SCOPED_TRACE(name);
        const Listing listing = listArchive(kCommittedFixtures / name);
        EXPECT_FALSE(listing.listed);
        EXPECT_FALSE(listing.error.empty());
    }
    const Listing doubleLink = listArchive(kCommittedFixtures / "xar-doublelink.tar");
    EXPECT_FALSE(doubleLink.listed);
    EXPECT_EQ(doubleLink.error, "File with multiple link attributes");
    // Where libarchive gives a reason of its own, it comes first.
    const Listing oversize = listArchive(kCommittedFixtures / "lha_oversize_header.lzh");
    EXPECT_FALSE(oversize.listed);
    EXPECT_EQ(oversize.error,
              "Truncated LHa header; reading it takes more than 2048 MiB of memory, the most an archive may take");
    const Listing huge = listArchive(kFixtures / "huge-dictionary.7z");
    EXPECT_FALSE(huge.listed);
    EXPECT_EQ(huge.error,
              "member \"small.txt\": Lzma library error: Cannot allocate memory; reading it takes more than 2048 MiB "
              "of memory, the most an archive may take");
}

// Nothing but the archive's own bytes is read, and no program is started: an
// mtree file naming a file of the disk, and data that libarchive would have
// a program of the packer's name unpack, are no archives.
TEST(ArchiveReader, NothingBeyondTheArchiveIsReadAndNoProgramStarted) {
    for (const char* name :
         {"names-a-local-file.tar", "packed-by-lrzip.tar", "packed-by-lzop.tar", "packed-by-grzip.tar"}) {
        SCOPED_TRACE(name);
        LibarchiveReader reader(std::make_shared<FileFileReader>());
        EXPECT_FALSE(reader.open(kFixtures / name));
        EXPECT_EQ(reader.lastError(), "Unrecognized archive format");
    }
}

// An archive damaged past what can be read never compares "identical": the
// analysis fails and names the member or folder it could not reach.
struct UnreachableContent {
    const char* archive;
    const wchar_t* diskFile;
    std::string diskText;
    const char* error;
};

TEST(ArchiveSide, ContentTheArchiveCannotReachFailsTheAnalysis) {
    const UnreachableContent cases[] = {
        // The first volume of a set whose member goes on in a volume not at hand.
        {"rar5-first-volume.rar", L"member.txt", std::string(1000, 'm'),
         "member \"member.txt\" ends after 100 of the 1000 bytes its header gives"},
        // An image whose folder lies beyond its end.
        {"dir-beyond-end.iso", L"top.txt", "top\n", "Directory is beyond end-of-media: dir"},
        // A header whose checksum fails, before a member the folder lacks.
        {"bad-checksum.tar", L"one.txt", "one\n", "Damaged tar archive at byte 1024, after member \"one.txt\""},
        // A decoder that would take more memory than an archive may.
        {"huge-dictionary.7z", L"small.txt", "small\n",
         "member \"small.txt\": Lzma library error: Cannot allocate memory; reading it takes more than 2048 MiB of "
         "memory, the most an archive may take"},
    };
    for (const UnreachableContent& c : cases) {
        SCOPED_TRACE(c.archive);
        TempFolder disk;
        write_file(disk.path() / c.diskFile, c.diskText);
        const fs::path archive = (kFixtures / c.archive).make_preferred();
        CompareSettings settings;
        ItemSelection pair(settings);
        const std::string left = str::path_to_utf8(archive);
        const std::string right = str::path_to_utf8(disk.path());
        pair.setPaths(left, right, left, right);
        EXPECT_FALSE(pair.analyze(quiet()));
        EXPECT_EQ(pair.errorText(), "cannot read archive " + left + ": " + c.error);
    }
}

// A newc cpio sends the data of a set of hard links with its last name:
// extracting gives every name of the set the data, and so does the listing,
// but not a name stored again since (it holds its own file), nor one linked
// to the file the set's first name held before that name was stored again.
TEST(ArchiveLinks, EveryNameOfACpioLinkSetHoldsTheDataItsLastNameCarries) {
    const std::string shared = "shared by three names\n";
    expectMembers(kFixtures / "links-newc.cpio", {{L"a", shared}, {L"b", shared}, {L"c", shared}});
    SCOPED_TRACE("links-name-again.cpio");
    expectMembers(kFixtures / "links-name-again.cpio", {{L"a", "DDDD"}, {L"b", "EEEE"}, {L"c", "DDDD"}});
    SCOPED_TRACE("links-target-again.cpio");
    expectMembers(kFixtures / "links-target-again.cpio", {{L"a", "DDDD"}, {L"b", ""}, {L"c", "DDDD"}});
}

// Two archives that differ only in a member below a symbolic link member,
// which extracting leaves out: the link's row is not entered and counted so,
// never identical; so is a file with a member below it.
TEST(ArchiveSide, AMemberBelowALinkOrAFileLeavesItsRowNotEntered) {
    const auto analyzed = [](const fs::path& left, const fs::path& right) {
        CompareSettings settings;
        settings.dirFlags = dir_flags::Recursive;
        settings.subDirLevel = 100;
        auto pair = std::make_unique<ItemSelection>(settings);
        const std::string leftText = str::path_to_utf8(fs::path(left).make_preferred());
        const std::string rightText = str::path_to_utf8(fs::path(right).make_preferred());
        pair->setPaths(leftText, rightText, leftText, rightText);
        EXPECT_TRUE(pair->analyze(quiet())) << pair->errorText();
        return pair;
    };
    const auto links = analyzed(kFixtures / "below-link-1.tar", kFixtures / "below-link-2.tar");
    const EntryCounts& counts = links->summaryCounts();
    EXPECT_EQ(counts.notEntered, 1);
    EXPECT_EQ(counts.namedMembersBelowLeftOut, 1);
    EXPECT_EQ(counts.notEnteredFolders, std::vector<std::wstring>{L"lnk"});

    const Listing file = listArchive(kFixtures / "below-file.tar");
    ASSERT_TRUE(file.listed) << file.error;
    ASSERT_EQ(file.paths(), std::vector<std::wstring>{L"f.txt"});
    EXPECT_EQ(file.entries[0]->notEntered, not_entered_reason::kMembersBelowLeftOut);
}

// Counts progress reports and asks to stop at the first.
class StopAtFirstEntry final : public StatusIO {
public:
    bool poll() override { return reports > 0; }
    bool isLive() override { return false; }
    bool aborted() override { return reports > 0; }
    bool progress(int, int) override {
        ++reports;
        return true;
    }
    int reports = 0;
};

TEST(ArchiveReader, AnAbortEndsTheListingAsAFailureWithoutASecondPass) {
    StopAtFirstEntry status;
    const Listing listing = listArchive(kFixtures / "tree.zip", L"", status);
    EXPECT_FALSE(listing.listed);
    EXPECT_EQ(status.reports, 1);
}

// Asks to stop at the first poll, and counts the polls.
class StopAtFirstPoll final : public StatusIO {
public:
    bool poll() override {
        ++polls;
        return true;
    }
    bool isLive() override { return false; }
    bool aborted() override { return polls > 0; }
    bool progress(int, int) override { return polls > 0; }
    int polls = 0;
};

// A few kilobytes of tar stand for a gigabyte of hole: reading it stops when
// asked, long before its end, and the listing is cancelled.
TEST(ArchiveReader, AStopEndsTheReadingOfAHugeMember) {
    StopAtFirstPoll status;
    const Listing listing = listArchive(kFixtures / "sparse-gigabyte.tar", L"", status);
    EXPECT_FALSE(listing.listed);
    EXPECT_EQ(listing.error, "listing cancelled");
    EXPECT_EQ(status.polls, 1);
}

TEST(ArchiveReader, MissingMembersAndUnopenedReadersSaySo) {
    const fs::path path = kFixtures / "tree.zip";
    TempFolder out;
    std::unique_ptr<LibarchiveReader> reader = readerOf(path);
    EXPECT_FALSE(reader->extractTo(path, quiet(), L"absent.txt", out.path() / L"m"));
    EXPECT_EQ(reader->lastError(), "file not found in archive");
    // A folder is no member to extract.
    EXPECT_FALSE(reader->extractTo(path, quiet(), L"sub", out.path() / L"m"));
    EXPECT_EQ(reader->lastError(), "file not found in archive");

    LibarchiveReader unopened(std::make_shared<FileFileReader>());
    std::vector<FFPtr> entries;
    EXPECT_FALSE(unopened.listInto(entries, L"", L"", INT_MAX, quiet()));
    EXPECT_EQ(unopened.lastError(), "archive not opened");

    // Without a file reader the archive is opened by its name.
    LibarchiveReader byName(nullptr);
    ASSERT_TRUE(byName.open(path)) << byName.lastError();
    EXPECT_TRUE(byName.listInto(entries, L"", L"", INT_MAX, quiet())) << byName.lastError();
    EXPECT_EQ(entries.size(), kTreeFiles.size() + kTreeFolders.size());
}

TEST(ArchiveSide, AnArchiveSideListsAndOpensItsMembersThroughLibarchive) {
    Item archive(kFixtures / "tree.tar.gz");
    CompareSettings settings;
    settings.dirFlags = dir_flags::Recursive;
    settings.subDirLevel = 100;
    ASSERT_TRUE(archive.createBaseItem(settings, quiet())) << archive.errorText();
    ASSERT_TRUE(archive.load(settings, quiet())) << archive.errorText();
    auto& folder = dynamic_cast<DirectoryObject&>(*archive.baseItem());
    EXPECT_EQ(folder.entries().size(), kTreeFiles.size() + kTreeFolders.size());
    EXPECT_EQ(folder.archiveFormat(), "tar.gz");

    Item member;
    ASSERT_TRUE(member.openEntry(fs::path(L"sub\\dated.txt"), archive, quiet())) << member.errorText();
    EXPECT_EQ(read_file(member.path()), "dated\n");
    EXPECT_EQ(writeTimeOf(member.path()), datedFileTime()) << "the member's own time, not the extraction's";
}

// Opened from the side, as the window opens a row: a hard link shows its
// target's bytes, a symbolic link its target text.
TEST(ArchiveSide, LinkMembersOpenAsTheBytesTheyStandFor) {
    Item archive(kFixtures / "links.tar");
    CompareSettings settings;
    ASSERT_TRUE(archive.createBaseItem(settings, quiet())) << archive.errorText();
    ASSERT_TRUE(archive.load(settings, quiet())) << archive.errorText();
    EXPECT_EQ(dynamic_cast<DirectoryObject&>(*archive.baseItem()).archiveFormat(), "tar");
    for (const auto& [name, bytes] : {std::pair{L"hard", "target bytes\n"}, std::pair{L"link", "target.txt"}}) {
        Item member;
        ASSERT_TRUE(member.openEntry(fs::path(name), archive, quiet())) << member.errorText();
        EXPECT_EQ(read_file(member.path()), bytes) << str::to_utf8(name);
    }
}

}  // namespace
