/*
 * Checks how a remembered directory entry is compared with the state of the file now. The first
 * tests change real files between taking a FileInfoSnapshot and asking it; the later ones replace
 * the file system with ScriptedFileSystem, to bring about failures and entries that are hard to
 * get from a disk. A snapshot looks its entry up once at construction and again for each check.
 * The tests pin down which outcome each change gives, and when the remembered entry is replaced or
 * kept.
 */
#include "file/file_info_snapshot.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "file/real_file_system.h"
#include "support/temp_folder.h"
#include "util/windows_error.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

// 2024-05-05 04:00:30 UTC in 100 ns units.
constexpr uint64_t kSecond = 10'000'000;
// This is a whole second, so adding a tenth or six tenths of kSecond gives two different times
// within the same second.
constexpr uint64_t kBase = 133'593'552'300'000'000ULL;

// Sets only the last write time of an existing file. It must follow any write to the file, which
// would change the time again.
void setWriteTime(const fs::path& path, uint64_t time) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &ft));
    CloseHandle(file);
}

// Short names that keep the four expected outcomes of a table row readable.
constexpr ChangeCheck kUnchanged = ChangeCheck::Unchanged;
constexpr ChangeCheck kGone = ChangeCheck::Gone;
constexpr ChangeCheck kChanged = ChangeCheck::Changed;
constexpr ChangeCheck kFailed = ChangeCheck::Failed;

// A change made to the watched file after the snapshot is taken, with the outcome of each of the
// four checks that follow, in the order they run.
struct SnapshotCase {
    const char* name;
    std::function<void(const fs::path& file)> change;
    // check twice, then checkAndRemember twice
    ChangeCheck check, checkAgain, remember, rememberAgain;
};

class SnapshotOnDisk : public testing::TestWithParam<SnapshotCase> {};

TEST_P(SnapshotOnDisk, CheckKeepsAndCheckAndRememberAdopts) {
    TempFolder folder;
    fs::create_directory(folder.path() / L"dir");
    const fs::path file = folder.path() / L"dir" / L"watched.txt";
    write_file(file, "first text");
    setWriteTime(file, kBase + kSecond / 10);

    RealFileSystem fileSystem;
    FileInfoSnapshot snapshot(&fileSystem, file);
    // The entry must have been found at construction; without it the checks below would have
    // nothing to compare.
    ASSERT_TRUE(snapshot.remembered());
    GetParam().change(file);

    // The order matters: check() leaves the remembered entry alone, so asking twice gives the same
    // answer, while checkAndRemember() adopts what it finds. A changed file is therefore reported
    // once more by the first checkAndRemember() and is Unchanged for the second.
    EXPECT_EQ(snapshot.check(), GetParam().check);
    EXPECT_EQ(snapshot.check(), GetParam().checkAgain);
    EXPECT_EQ(snapshot.checkAndRemember(), GetParam().remember);
    EXPECT_EQ(snapshot.checkAndRemember(), GetParam().rememberAgain);
}

// In the second row the text keeps its 10 characters and the time moves from 0.1 s to 0.6 s after
// kBase, so a comparison by whole seconds would miss it. In the third the time is put back but the
// size goes from 10 to 11. A deleted file stays Gone on each call, as there is no new entry to
// adopt.
INSTANTIATE_TEST_SUITE_P(Table, SnapshotOnDisk, testing::Values(
    SnapshotCase{"untouched", [](const fs::path&) {}, kUnchanged, kUnchanged, kUnchanged, kUnchanged},
    // Same size, same second, same packed local time: only the full write
    // time tells.
    SnapshotCase{"same_second_same_size_rewrite",
                 [](const fs::path& f) { write_file(f, "other text"); setWriteTime(f, kBase + kSecond * 6 / 10); },
                 kChanged, kChanged, kChanged, kUnchanged},
    SnapshotCase{"same_time_other_size",
                 [](const fs::path& f) { write_file(f, "longer text"); setWriteTime(f, kBase + kSecond / 10); },
                 kChanged, kChanged, kChanged, kUnchanged},
    SnapshotCase{"deleted", [](const fs::path& f) { fs::remove(f); }, kGone, kGone, kGone, kGone},
    // The folder is gone too: the search fails rather than finding nothing.
    SnapshotCase{"folder_deleted", [](const fs::path& f) { fs::remove_all(f.parent_path()); }, kFailed, kFailed,
                 kFailed, kFailed}),
    [](const testing::TestParamInfo<SnapshotCase>& info) { return std::string(info.param.name); });

// Gone must not clear what is remembered. The file is made anew here with the same size and write
// time and counts as Unchanged, so the comparison goes by these values and not by the identity of
// the file on disk.
TEST(SnapshotOnDisk, GoneFileKeepsTheRememberedEntryForItsReturn) {
    TempFolder folder;
    const fs::path file = folder.path() / L"watched.txt";
    write_file(file, "text");
    setWriteTime(file, kBase);
    RealFileSystem fileSystem;
    FileInfoSnapshot snapshot(&fileSystem, file);
    fs::remove(file);
    EXPECT_EQ(snapshot.checkAndRemember(), ChangeCheck::Gone);
    write_file(file, "text");
    setWriteTime(file, kBase);
    EXPECT_EQ(snapshot.checkAndRemember(), ChangeCheck::Unchanged);
}

// A file that is absent at construction is no error, but leaves no entry to compare with.
// NotPossible keeps this apart from both Unchanged and Changed, even once the file has appeared.
TEST(SnapshotOnDisk, MissingFileRemembersNothing) {
    TempFolder folder;
    const fs::path file = folder.path() / L"later.txt";
    RealFileSystem fileSystem;
    FileInfoSnapshot snapshot(&fileSystem, file);
    EXPECT_EQ(snapshot.remembered(), nullptr);
    write_file(file, "now here");
    EXPECT_EQ(snapshot.check(), ChangeCheck::NotPossible);
    EXPECT_EQ(snapshot.checkAndRemember(), ChangeCheck::NotPossible);
}

// The constructor lets the error of the lookup through, while the checks turn the same kind of
// error into Failed. Code that creates a snapshot needs a handler of its own.
TEST(SnapshotOnDisk, FileInMissingFolderFailsTheConstruction) {
    TempFolder folder;
    RealFileSystem fileSystem;
    EXPECT_THROW(FileInfoSnapshot(&fileSystem, folder.path() / L"missing" / L"x.txt"), WindowsError);
}

// Answers from a scripted entry, or throws what the test asks for.
class ScriptedFileSystem final : public IFileSystem {
public:
    // Called for each findEntry(), so a test can swap it between two checks to change what the
    // snapshot sees. It must be set before a snapshot is constructed, because calling an empty
    // std::function throws.
    std::function<FFPtr()> entry;

    bool exists(const fs::path&) override { return true; }
    bool isFile(const fs::path&) override { return true; }
    bool isDirectory(const fs::path&) override { return false; }
    bool remove(const fs::path&) override { return false; }
    void checkRemovable(const fs::path&) override {}
    void rename(const fs::path&, const fs::path&) override {}
    void replaceFile(const fs::path&, const fs::path&) override {}
    void link(const fs::path&, const fs::path&) override {}
    void copyFile(const fs::path&, const fs::path&, const CopySteps&) override {}
    // Acts as if each number were taken, so no name is made.
    fs::path makeNumbered(const fs::path&, const NameMaker&, uint32_t& error) override {
        error = ERROR_FILE_EXISTS;
        return {};
    }
    FFPtr findEntry(const fs::path&) override { return entry(); }
    size_t readAt(const fs::path&, uint64_t, void*, size_t) override { return 0; }
};

// No exception may leave a check, and a failed lookup must not disturb the remembered entry.
TEST(SnapshotFailure, AnyExceptionGivesCheckFailedAndKeepsTheEntry) {
    ScriptedFileSystem fileSystem;
    const FFPtr original = std::make_shared<FF>(0, 0, packDateWord(2024, 1, 1), 4, L"x", 4, kBase);
    fileSystem.entry = [&] { return original; };
    FileInfoSnapshot snapshot(&fileSystem, L"C:\\x");

    fileSystem.entry = []() -> FFPtr { throw std::runtime_error("disk on fire"); };
    EXPECT_EQ(snapshot.check(), ChangeCheck::Failed);
    EXPECT_EQ(snapshot.checkAndRemember(), ChangeCheck::Failed);
    // An int is not derived from std::exception, so only a handler that catches everything turns
    // it into Failed.
    fileSystem.entry = []() -> FFPtr { throw 42; };
    EXPECT_EQ(snapshot.checkAndRemember(), ChangeCheck::Failed);
    // Compares pointers, so the very entry from construction must still be held.
    EXPECT_EQ(snapshot.remembered(), original);
}

TEST(SnapshotCompare, OtherLocalTimeWordsAloneAreNoChange) {
    // The same write time seen with other local time words (another time
    // zone) is the same file.
    ScriptedFileSystem fileSystem;
    fileSystem.entry = [] { return std::make_shared<FF>(0, packTimeWord(10, 0, 0), packDateWord(2024, 1, 1), 4, L"x", 4, kBase); };
    FileInfoSnapshot snapshot(&fileSystem, L"C:\\x");
    // Only the hour in the packed local time goes from 10 to 11; the write time stays kBase.
    // Comparing the packed words would report each file as changed after a move to another zone.
    fileSystem.entry = [] { return std::make_shared<FF>(0, packTimeWord(11, 0, 0), packDateWord(2024, 1, 1), 4, L"x", 4, kBase); };
    EXPECT_EQ(snapshot.check(), ChangeCheck::Unchanged);
}

}  // namespace
