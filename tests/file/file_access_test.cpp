/*
 * Checks the file system layer against real files on disk: looking up one entry, listing a folder,
 * making numbered names, reading at an offset, and removing, renaming, linking and copying. Each
 * test works in a TempFolder of its own, prepares files there, makes its calls through
 * RealFileSystem, FindFile or NewFile, and then looks at the disk as well as at the result. Where
 * one rule has many inputs, a parameterised test takes its rows from the table that follows it.
 * Renames and copies are told apart by the identity UnfinishedSaves reads from a file, since equal
 * bytes alone would not show which of the two took place.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file/find_file.h"
#include "file/new_file.h"
#include "file/real_file_system.h"
#include "file/unfinished_saves.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/numbered_file.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

// Gives a UTC calendar time as a 64-bit FILETIME value, the count of 100 ns units since 1601. The
// conversion refuses an impossible date, which the expectation reports as a test failure.
uint64_t utcFileTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms = 0) {
    // SYSTEMTIME has the day of the week between month and day. It is left 0 because
    // SystemTimeToFileTime ignores it.
    const SYSTEMTIME utc{year, month, 0, day, hour, minute, second, ms};
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&utc, &ft));
    // The high half is widened before the shift; shifting a 32-bit DWORD by 32 would be undefined.
    return static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

// Sets only the last write time of a file that must already exist. The failed assertion leaves
// just this helper, not the calling test, which then runs on with the old time.
void setWriteTime(const fs::path& path, uint64_t time) {
    // FILE_WRITE_ATTRIBUTES is all the access SetFileTime needs, and FILE_FLAG_BACKUP_SEMANTICS
    // lets the same call open a folder too.
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // FILETIME holds the low half first; the cast to DWORD cuts the upper 32 bits off.
    const FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    // The two null pointers leave the creation and last access times as they are.
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &ft));
    CloseHandle(file);
}

// The local times below are those of Europe/Berlin, the zone the test runner
// sets: UTC+1 in winter, UTC+2 in summer.
bool berlinTimeZone() {
    TIME_ZONE_INFORMATION zone;
    GetTimeZoneInformation(&zone);
    // Bias is in minutes and is what must be added to local time to get UTC, so UTC+1 reads as
    // -60, and DaylightBias adds another -60 in summer. The months tell when the clocks change.
    // Any zone with these same values passes as well, which is enough for the times expected here.
    return zone.Bias == -60 && zone.DaylightBias == -60 && zone.DaylightDate.wMonth == 3 &&
           zone.StandardDate.wMonth == 10;
}

// One write time in UTC with the date and time words that the entry should show for it in local
// time.
struct LocalTimeCase {
    const char* name;
    uint64_t utc;
    uint32_t date;
    uint32_t time;
};

class FindEntryLocalTime : public testing::TestWithParam<LocalTimeCase> {};

TEST_P(FindEntryLocalTime, PacksTheLocalTimeOfTheWriteTimeAndKeepsTheFullFileTime) {
    if (!berlinTimeZone())
        GTEST_SKIP() << "expects the time zone Europe/Berlin";
    TempFolder folder;
    const fs::path file = folder.path() / L"stamped.txt";
    write_file(file, "12345");
    // This has to come after the file is written, because writing would set the time anew.
    setWriteTime(file, GetParam().utc);

    const FFPtr entry = RealFileSystem().findEntry(file);
    ASSERT_TRUE(entry);
    // The full value keeps what the packed words cannot show, such as the 250 ms of the winter
    // case.
    EXPECT_EQ(entry->writeTime, GetParam().utc);
    EXPECT_EQ(entry->date, GetParam().date);
    EXPECT_EQ(entry->time, GetParam().time);
    EXPECT_EQ(entry->name, L"stamped.txt");
    EXPECT_EQ(entry->size, 5u);
    EXPECT_EQ(entry->size32, 5);
    EXPECT_FALSE(entry->isFolder());
}

// The offset must be the one in force on the date of the file, not on the day the test runs:
// 11:30:45 UTC becomes 12:30:45 in January and 13:30:45 in July. In the last row 23:30 UTC on 31
// December is 00:30 on 1 January 2025, so day, month and year have to come from the converted time
// too.
INSTANTIATE_TEST_SUITE_P(Table, FindEntryLocalTime, testing::Values(
    LocalTimeCase{"winter", utcFileTime(2024, 1, 15, 11, 30, 45, 250), packDateWord(2024, 1, 15),
                  packTimeWord(12, 30, 45)},
    LocalTimeCase{"summer", utcFileTime(2024, 7, 15, 11, 30, 45), packDateWord(2024, 7, 15),
                  packTimeWord(13, 30, 45)},
    LocalTimeCase{"new_year_local_only", utcFileTime(2024, 12, 31, 23, 30, 0), packDateWord(2025, 1, 1),
                  packTimeWord(0, 30, 0)}),
    [](const testing::TestParamInfo<LocalTimeCase>& info) { return std::string(info.param.name); });

// Windows tells the two cases apart by code: a missing name in an existing folder is an ordinary
// answer and gives null, while a missing folder on the way is an error and throws. Callers
// therefore need both a null check and a handler.
TEST(FindEntry, MissingFileIsNullButAFileInAMissingFolderThrowsNamingThePath) {
    TempFolder folder;
    RealFileSystem fileSystem;
    EXPECT_EQ(fileSystem.findEntry(folder.path() / L"absent.txt"), nullptr);

    const fs::path inMissing = folder.path() / L"no-such-folder" / L"absent.txt";
    try {
        fileSystem.findEntry(inMissing);
        FAIL() << "no exception";
    } catch (const WindowsError& e) {
        EXPECT_EQ(e.code(), std::error_code(ERROR_PATH_NOT_FOUND, std::system_category()));
        // A search with rfind from position 0 can match only at the start, so this tests for a
        // prefix. The system's message text after it depends on the language of Windows and is
        // left out of the comparison.
        EXPECT_EQ(std::string(e.what()).rfind(str::path_to_utf8(inMissing) + ": Error (3): ", 0), 0u) << e.what();
    }
}

// The lookup of a folder gives the entry of the folder itself, not the first entry inside it.
TEST(FindEntry, FolderOwnEntryIsAFolder) {
    TempFolder folder;
    fs::create_directory(folder.path() / L"inner");
    const FFPtr entry = RealFileSystem().findEntry(folder.path() / L"inner");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isFolder());
    EXPECT_EQ(entry->name, L"inner");
}

TEST(FindFileEnumeration, ListsEveryNameAndEndsQuietly) {
    TempFolder folder;
    write_file(folder.path() / L"one.txt", "1");
    write_file(folder.path() / L"two.log", "22");
    fs::create_directory(folder.path() / L"sub");

    std::set<std::wstring> names;
    const std::unique_ptr<IFindFile> find = makeFindFile((folder.path() / L"*").native());
    // The first entry is already loaded when the constructor returns, so the loop tests isValid()
    // first and calls next() only after using an entry. Calling next() at the top would lose the
    // first one.
    for (bool more = find->isValid(); more; more = find->next())
        names.insert(find->entry()->name);
    // The end is a lasting state: the entry is gone and a further next() answers false again
    // instead of throwing.
    EXPECT_FALSE(find->isValid());
    EXPECT_EQ(find->entry(), nullptr);
    EXPECT_FALSE(find->next());
    // The pattern * also matches the folder's own dot entries. Erasing a name that is not in the
    // set does nothing, so the test does not depend on them.
    names.erase(L".");
    names.erase(L"..");
    // Names are compared as a set because the order of an enumeration is up to the file system.
    EXPECT_EQ(names, (std::set<std::wstring>{L"one.txt", L"sub", L"two.log"}));
}

// Finding nothing in an existing folder is not an error: the constructor returns normally and the
// object is at its end from the start.
TEST(FindFileEnumeration, PatternWithoutMatchIsEmpty) {
    TempFolder folder;
    write_file(folder.path() / L"one.txt", "1");
    FindFile find((folder.path() / L"*.none").native());
    EXPECT_FALSE(find.isValid());
    EXPECT_EQ(find.entry(), nullptr);
}

// The folder is what is missing, so the message should name it and not the search pattern handed
// to the constructor.
TEST(FindFileEnumeration, StarInAMissingFolderThrowsNamingTheFolder) {
    TempFolder folder;
    const fs::path missing = folder.path() / L"gone";
    try {
        FindFile find((missing / L"*").native());
        FAIL() << "no exception";
    } catch (const WindowsError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(str::path_to_utf8(missing) + ": ", 0), 0u) << e.what();
        // The prefix above already fixes the start of the message; this makes sure that the
        // pattern does not turn up further on either.
        EXPECT_EQ(std::string(e.what()).find("gone\\*"), std::string::npos) << e.what();
    }
}

// A code of 0 means that a call failed without setting an error. It is taken as the end of the
// listing, not thrown as an error that would read as success.
TEST(FindFileEnumeration, FailedCallWithoutErrorCodeEndsTheEnumeration) {
    TempFolder folder;
    write_file(folder.path() / L"one.txt", "1");
    FindFile find((folder.path() / L"*").native());
    ASSERT_TRUE(find.isValid());
    EXPECT_FALSE(find.handleError(0));
    EXPECT_FALSE(find.isValid());
    // The folder still has entries to list, so a false here shows that handleError() closed the
    // enumeration and not that it ran out.
    EXPECT_FALSE(find.next());
}

// Feeds codes in directly, as a real failure in the middle of a listing is hard to bring about.
TEST(FindFileEnumeration, OtherErrorsThrowWithTheirCode) {
    TempFolder folder;
    write_file(folder.path() / L"one.txt", "1");
    FindFile find((folder.path() / L"one.txt").native());
    try {
        find.handleError(ERROR_ACCESS_DENIED);
        FAIL() << "no exception";
    } catch (const WindowsError& e) {
        EXPECT_EQ(e.code(), std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
    }
    // The enumeration is ended before the exception leaves, so a caller that catches it holds an
    // object in its end state, not one stuck on a stale entry.
    EXPECT_FALSE(find.isValid());
    // ERROR_NO_MORE_FILES is the normal end of a listing and gives false without an exception,
    // even on an enumeration that has already ended.
    EXPECT_FALSE(find.handleError(ERROR_NO_MORE_FILES));
}

struct KindCase {
    const char* name;
    const wchar_t* path;  // below the test folder
    bool exists, isFile, isDirectory;
};

class PathKindQueries : public testing::TestWithParam<KindCase> {};

// The three queries answer false for a path that cannot be reached and do not throw, unlike
// findEntry(), which throws when a folder on the way is missing.
TEST_P(PathKindQueries, TellFilesFoldersAndMissingPathsApart) {
    TempFolder folder;
    write_file(folder.path() / L"file.txt", "x");
    fs::create_directory(folder.path() / L"folder");
    RealFileSystem fileSystem;
    const fs::path path = folder.path() / GetParam().path;
    EXPECT_EQ(fileSystem.exists(path), GetParam().exists);
    EXPECT_EQ(fileSystem.isFile(path), GetParam().isFile);
    EXPECT_EQ(fileSystem.isDirectory(path), GetParam().isDirectory);
}

// An existing path is either a file or a folder, and a missing one is neither. The last two rows
// have a parent that is absent or is itself a file; both must read as plainly missing.
INSTANTIATE_TEST_SUITE_P(Table, PathKindQueries, testing::Values(
    KindCase{"file", L"file.txt", true, true, false},
    KindCase{"folder", L"folder", true, false, true},
    KindCase{"missing", L"absent.txt", false, false, false},
    KindCase{"in_missing_folder", L"absent\\x.txt", false, false, false},
    KindCase{"below_a_file", L"file.txt\\x.txt", false, false, false}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// The files and folders are made before the call; input is the name asked for and expected the
// numbered name that should come out of it.
struct NumberedCase {
    const char* name;
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;
    const wchar_t* input;
    const wchar_t* expected;
};

class NumberedName : public testing::TestWithParam<NumberedCase> {};

// Makes an empty file new, as the save and an extraction do.
uint32_t make_new_file(const fs::path& name) {
    // CREATE_NEW makes the test for the name and the making of the file one step, and fails with
    // ERROR_FILE_EXISTS if the name is taken. The error is read while the handle object still
    // lives, before its destructor can run another call.
    const FileHandle made(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    return made ? ERROR_SUCCESS : GetLastError();
}

TEST_P(NumberedName, IsTheFirstUnusedNumberAndIsMade) {
    TempFolder folder;
    for (const std::wstring& name : GetParam().files)
        write_file(folder.path() / name, "x");
    for (const std::wstring& name : GetParam().folders)
        fs::create_directory(folder.path() / name);
    uint32_t error = ERROR_SUCCESS;
    // makeNumbered() hands one candidate after another to the maker and returns the first that it
    // reports as made, so the file already exists when the path comes back.
    const fs::path made = RealFileSystem().makeNumbered(folder.path() / GetParam().input, make_new_file, error);
    EXPECT_EQ(made, folder.path() / GetParam().expected);
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_SUCCESS));
    EXPECT_TRUE(fs::is_regular_file(made));
    for (const std::wstring& name : GetParam().files)
        EXPECT_EQ(read_file(folder.path() / name), "x") << "what was there stays";
}

// The number takes the place of the last extension and starts at 000, so report.txt becomes
// report.000 and a.tar.gz becomes a.tar.000. With 000 and 002 taken the gap 001 is used, not 003.
// A folder occupies a number just as a file does. A leading dot starts the name and not an
// extension, so .profile gets the number appended.
INSTANTIATE_TEST_SUITE_P(Table, NumberedName, testing::Values(
    NumberedCase{"free_at_once", {}, {}, L"report.txt", L"report.000"},
    NumberedCase{"next_after_files", {L"report.000", L"report.001"}, {}, L"report.txt", L"report.002"},
    NumberedCase{"gap_is_used", {L"report.000", L"report.002"}, {}, L"report.txt", L"report.001"},
    NumberedCase{"folder_is_not_free", {L"report.000"}, {L"report.001"}, L"report.txt", L"report.002"},
    NumberedCase{"only_last_extension", {}, {}, L"a.tar.gz", L"a.tar.000"},
    NumberedCase{"leading_dot_is_no_extension", {}, {}, L".profile", L".profile.000"},
    NumberedCase{"no_extension", {L"notes.000"}, {}, L"notes", L"notes.001"}),
    [](const testing::TestParamInfo<NumberedCase>& info) { return std::string(info.param.name); });

// Each name is made at once, never found free first and made later: one
// another running copy takes meanwhile gives way to the next and keeps its
// bytes, and any other failure ends the search there.
TEST(NumberedNameMaking, ANameTakenMeanwhileGivesWayAndAnotherFailureEndsTheSearch) {
    TempFolder folder;
    const fs::path path = folder.path() / L"member.txt";
    std::vector<fs::path> tried;
    uint32_t error = ERROR_SUCCESS;
    const fs::path made = RealFileSystem().makeNumbered(
        path,
        [&](const fs::path& name) {
            tried.push_back(name);
            // Plays the other running copy: the name is taken just before the first attempt, so
            // make_new_file() gets ERROR_FILE_EXISTS for 000 and the search goes on to 001.
            if (tried.size() == 1)
                write_file(name, "another copy's");
            return make_new_file(name);
        },
        error);
    EXPECT_EQ(made, folder.path() / L"member.001");
    EXPECT_EQ(tried, (std::vector<fs::path>{folder.path() / L"member.000", folder.path() / L"member.001"}));
    EXPECT_EQ(read_file(folder.path() / L"member.000"), "another copy's");

    tried.clear();
    // Access denied says nothing about the name being taken, and trying the other numbers would
    // likely fail the same way. The search stops after one attempt, returns an empty path and
    // hands the maker's code on.
    EXPECT_EQ(RealFileSystem().makeNumbered(
                  path,
                  [&](const fs::path& name) -> uint32_t {
                      tried.push_back(name);
                      return ERROR_ACCESS_DENIED;
                  },
                  error),
              fs::path());
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(tried.size(), 1u);
}

// A file made new takes its final name in one rename, but never in the
// place of a read-only file, which Windows refuses and Wine would allow: the
// read-only file keeps its bytes and the new one stays under its temporary
// name. Kept apart, it takes the next free "_NN" name instead.
TEST(NewFileName, AReadOnlyFileIsNotReplacedAndAKeptNameGivesWay) {
    TempFolder folder;
    const fs::path target = folder.path() / L"out.log";
    write_file(target, "read-only");
    // With out_01.log taken as well, the search for a free name must go past its first candidate
    // and end at out_02.log.
    write_file(folder.path() / L"out_01.log", "another run's");
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    NewFile file;
    // create() gives the file a temporary name beside the target, so the target is untouched until
    // takeName() is called.
    ASSERT_EQ(file.create(target), static_cast<uint32_t>(ERROR_SUCCESS));
    EXPECT_EQ(file.takeName(L"out.log", NameClash::Replace), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    // A refused name must not cost the new file: it stays open and on disk, which is what allows
    // the second takeName() below to succeed.
    EXPECT_TRUE(file.isOpen());
    EXPECT_TRUE(fs::exists(file.temporaryPath()));
    EXPECT_EQ(read_file(target), "read-only");
    EXPECT_EQ(file.takeName(L"out.log", NameClash::KeepExisting), static_cast<uint32_t>(ERROR_SUCCESS));
    EXPECT_EQ(file.finalPath(), folder.path() / L"out_02.log");
    EXPECT_EQ(read_file(folder.path() / L"out_01.log"), "another run's");
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL));
}

// The numbers have three digits, so 000 to 999 are all there are. When they run out the path is
// empty and the error is the one for a taken name, which tells this case from a maker that failed
// for another reason.
TEST(NumberedNameExhausted, AllThousandTakenGivesEmpty) {
    TempFolder folder;
    for (int n = 0; n < 1000; ++n)
        write_file(numbered_form(folder.path() / L"report.txt", Numbering::Extension, n), "");
    uint32_t error = ERROR_SUCCESS;
    EXPECT_EQ(RealFileSystem().makeNumbered(folder.path() / L"report.txt", make_new_file, error), fs::path());
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_EXISTS));
}

// A read of count bytes at offset from the ten-byte file of the test, with the bytes that should
// arrive.
struct ReadCase {
    const char* name;
    uint64_t offset;
    size_t count;
    const char* expected;
};

class ReadAt : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadAt, ReadsWhatTheFileHasThere) {
    TempFolder folder;
    write_file(folder.path() / L"data.bin", "0123456789");
    char buffer[32] = {};
    const size_t read = RealFileSystem().readAt(folder.path() / L"data.bin", GetParam().offset, buffer,
                                                GetParam().count);
    // The string is built from the returned count, so a wrong count fails the test even if the
    // right bytes are in the buffer.
    EXPECT_EQ(std::string(buffer, read), GetParam().expected);
}

// A read is cut at the end of the file: 20 bytes asked for at offset 7 give the 3 bytes 789. An
// offset at the end or far beyond it gives 0 bytes and no error.
INSTANTIATE_TEST_SUITE_P(Table, ReadAt, testing::Values(
    ReadCase{"middle", 3, 4, "3456"},
    ReadCase{"rest_only", 7, 20, "789"},
    ReadCase{"at_end", 10, 4, ""},
    ReadCase{"beyond_end", 1000, 4, ""},
    ReadCase{"nothing_asked", 0, 0, ""}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Failure also comes back as 0 bytes, so a caller cannot tell a missing file from the end of one
// by this result alone.
TEST(ReadAtFailure, MissingFileOrNoBufferReadsNothing) {
    TempFolder folder;
    write_file(folder.path() / L"data.bin", "0123");
    char buffer[8];
    RealFileSystem fileSystem;
    EXPECT_EQ(fileSystem.readAt(folder.path() / L"absent.bin", 0, buffer, 4), 0u);
    EXPECT_EQ(fileSystem.readAt(folder.path() / L"data.bin", 0, nullptr, 4), 0u);
}

TEST(RemovePath, RemovesFilesReadOnlyOnesAndEmptyFoldersOnly) {
    TempFolder folder;
    RealFileSystem fileSystem;
    const fs::path plain = folder.path() / L"plain.txt";
    const fs::path locked = folder.path() / L"locked.txt";
    const fs::path empty = folder.path() / L"empty";
    const fs::path full = folder.path() / L"full";
    write_file(plain, "x");
    write_file(locked, "x");
    // DeleteFileW refuses a read-only file, so remove() has to deal with the attribute itself for
    // this file to go.
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    fs::create_directory(empty);
    fs::create_directory(full);
    write_file(full / L"inside.txt", "x");

    EXPECT_TRUE(fileSystem.remove(plain));
    EXPECT_TRUE(fileSystem.remove(locked));
    EXPECT_TRUE(fileSystem.remove(empty));
    // Removal does not descend into folders: one with content stays whole and the answer is false,
    // as it is for a path that does not exist.
    EXPECT_FALSE(fileSystem.remove(full));
    EXPECT_FALSE(fileSystem.remove(folder.path() / L"absent.txt"));
    EXPECT_FALSE(fs::exists(plain) || fs::exists(locked) || fs::exists(empty));
    EXPECT_TRUE(fs::exists(full / L"inside.txt"));
}

TEST(RenamePath, ReplacesAnExistingTarget) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "a read-only target" : "a plain target");
        TempFolder folder;
        const fs::path to = folder.path() / L"old.txt";
        write_file(folder.path() / L"new.txt", "new");
        write_file(to, "old");
        if (readOnly) {
            ASSERT_TRUE(SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        // The identity is taken before the rename, while the source name still exists, to be
        // compared with what stands under the target name afterwards.
        const auto identity = UnfinishedSaves::identityOf(folder.path() / L"new.txt");
        // A read-only target is replaced here too, which differs from NewFile::takeName() with
        // NameClash::Replace, where such a target is refused.
        RealFileSystem().rename(folder.path() / L"new.txt", to);
        EXPECT_FALSE(fs::exists(folder.path() / L"new.txt"));
        EXPECT_EQ(testing_support::read_file(to), "new");
        EXPECT_EQ(UnfinishedSaves::identityOf(to), identity) << "renamed, not copied";
    }
}

// The target folder does not exist, so the rename cannot take place. The exception must carry
// enough to report it, and the source has to remain under its old name.
TEST(RenamePath, FailureThrowsWithBothPathsAndTheCode) {
    TempFolder folder;
    const fs::path from = folder.path() / L"new.txt";
    const fs::path to = folder.path() / L"missing" / L"new.txt";
    write_file(from, "new");
    try {
        RealFileSystem().rename(from, to);
        FAIL() << "no exception";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_PATH_NOT_FOUND);
        EXPECT_EQ(e.path1(), from);
        EXPECT_EQ(e.path2(), to);
        EXPECT_NE(std::string(e.what()).find("rename"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(from));
}

// Unlike a plain rename, this carries the hidden and system attributes of the replaced file over
// to the new one, so a hidden file stays hidden after it is saved.
TEST(ReplacingRename, TheNewFileTakesTheNameAndTheOldOnesHiddenAndSystemAttributes) {
    TempFolder folder;
    const fs::path from = folder.path() / L"notes.000";
    const fs::path to = folder.path() / L"notes.txt";
    write_file(from, "new");
    write_file(to, "old");
    const DWORD carried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesW(to.c_str(), carried));
    const auto identity = UnfinishedSaves::identityOf(from);
    RealFileSystem().replaceFile(from, to);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(testing_support::read_file(to), "new");
    EXPECT_EQ(UnfinishedSaves::identityOf(to), identity) << "renamed, not copied";
    // Masking leaves other bits, such as the archive attribute, out of the comparison.
    EXPECT_EQ(GetFileAttributesW(to.c_str()) & carried, carried);
}

TEST(ReplacingRename, FailureThrowsWithTheCodeAndLeavesBothFilesAsTheyWere) {
    TempFolder folder;
    const fs::path from = folder.path() / L"notes.000";
    const fs::path to = folder.path() / L"notes.txt";
    write_file(from, "new");
    write_file(to, "old");
    ASSERT_TRUE(SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // Another program holds the file without letting it be replaced.
    HANDLE held = CreateFileW(to.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // The share mode leaves out FILE_SHARE_DELETE, and Windows then refuses to rename another file
    // over this one while the handle is open.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        RealFileSystem().replaceFile(from, to);
        // This records a failure and goes on, where FAIL() would return at once and leave the
        // handle open.
        ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& e) {
        // Only a nonzero code is asked for, since the test does not depend on which one the
        // refusal gives.
        EXPECT_NE(e.code().value(), 0);
        EXPECT_EQ(e.path1(), from);
        EXPECT_EQ(e.path2(), to);
    }
    CloseHandle(held);
    EXPECT_EQ(testing_support::read_file(to), "old");
    EXPECT_EQ(testing_support::read_file(from), "new");
    // The target is hidden, so an attribute given to the new file ahead of the failed rename has
    // to be taken back again.
    EXPECT_EQ(GetFileAttributesW(from.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "the kept file is not left hidden";
}

TEST(LinkAndCopy, ASecondNameIsTheFileItselfAndACopyAnotherFileWithTheSameBytesAndAttributes) {
    TempFolder folder;
    const fs::path original = folder.path() / L"notes.txt";
    write_file(original, "old");
    const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ASSERT_TRUE(SetFileAttributesW(original.c_str(), attributes));
    RealFileSystem fileSystem;

    const fs::path linked = folder.path() / L"linked.BAK";
    // The link is a hard link: both names lead to one file, so the identity is the same and no
    // bytes are copied.
    fileSystem.link(original, linked);
    EXPECT_EQ(UnfinishedSaves::identityOf(linked), UnfinishedSaves::identityOf(original));
    EXPECT_EQ(testing_support::read_file(linked), "old");

    const fs::path copied = folder.path() / L"copied.BAK";
    // Empty CopySteps are allowed; the caller then hears nothing of the progress.
    fileSystem.copyFile(original, copied, {});
    EXPECT_NE(UnfinishedSaves::identityOf(copied), UnfinishedSaves::identityOf(original));
    EXPECT_EQ(testing_support::read_file(copied), "old");
    EXPECT_EQ(GetFileAttributesW(copied.c_str()) & attributes, attributes) << "flushed, still read-only";

    // Neither replaces a name that is taken.
    struct Case {
        const char* what;
        std::function<void()> call;
        int code;
    };
    // A taken name is reported with a different code by each call, so a caller that wants to
    // recognise it must look for the right one. The two files made above serve as the names in the
    // way.
    const Case cases[] = {
        {"link", [&] { fileSystem.link(original, copied); }, ERROR_ALREADY_EXISTS},
        {"copy", [&] { fileSystem.copyFile(original, linked, {}); }, ERROR_FILE_EXISTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Recording the failure without returning lets the second case run even if the first
            // one goes wrong.
            ADD_FAILURE() << "no exception";
        } catch (const fs::filesystem_error& e) {
            EXPECT_EQ(e.code().value(), c.code);
        }
    }
    EXPECT_EQ(testing_support::read_file(copied), "old");
    EXPECT_TRUE(fs::exists(linked));
}

// A copy tells its caller of the new file before any byte is in it, and
// again once its bytes are written with the source's write time, so that a
// record of it can be kept from its first moment.
TEST(LinkAndCopy, ACopyIsKnownFromItsMakingAndWrittenWithTheSourcesTime) {
    TempFolder folder;
    const fs::path original = folder.path() / L"notes.txt";
    write_file(original, "old");
    // A time long past cannot be mistaken for the moment of copying, so finding it on the copy
    // shows that it came from the source.
    setWriteTime(original, utcFileTime(2021, 3, 4, 5, 6, 7));
    const fs::path copied = folder.path() / L"notes.000";
    // Both start empty and are filled only by the callbacks, so the assertions below also show
    // that each callback ran.
    std::optional<UnfinishedSaves::Identity> made;
    std::optional<UnfinishedSaves::Identity> written;
    RealFileSystem().copyFile(original, copied,
                              CopySteps{[&] { made = UnfinishedSaves::identityOf(copied); },
                                        [&] { written = UnfinishedSaves::identityOf(copied); }});
    ASSERT_TRUE(made);
    ASSERT_TRUE(written);
    EXPECT_EQ(made->size, 0u) << "known before any byte is in it";
    // The size has changed from 0 to 3 between the two calls, yet sameFile() holds, so a record
    // made at the first call can still be matched to the finished copy.
    EXPECT_TRUE(made->sameFile(*written));
    EXPECT_EQ(written->size, 3u);
    EXPECT_EQ(written->writeTime, utcFileTime(2021, 3, 4, 5, 6, 7));
    EXPECT_EQ(UnfinishedSaves::identityOf(copied), written) << "flushing and closing change nothing of it";
    EXPECT_EQ(testing_support::read_file(copied), "old");
}

}  // namespace
