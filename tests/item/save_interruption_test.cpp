// A save stopped after any of its steps, or killed there, leaves the file's
// name with the old bytes or the new ones, and the next save of the file
// clears up what the killed one left, never a file of the user's.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file/unfinished_saves.h"
#include "item/norvo_file.h"
#include "item/save_step_file_system.h"
#include "item/text_item.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/text_fixtures.h"
#include "util/kernel_handle.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

constexpr DWORD kChildGuardMs = 60000;  // a hang guard
constexpr DWORD kLookMs = 50;
// The commit of a save with a backup makes three changes where the backup
// is a link, five where it is a copy (made, written, done); a few more
// stops than that show where the child finishes.
constexpr int kMostStops = 8;

// The bytes the name opens with; none when it names nothing.
std::optional<std::string> bytesAt(const fs::path& path) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return read_file(path);
}

std::string shown(const std::optional<std::string>& bytes) {
    return bytes ? "\"" + *bytes + "\"" : "nothing";
}

std::vector<std::wstring> namesIn(const fs::path& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

// The file loaded and the line added at its end, built and committed.
struct Save {
    NorvoFile file;
    std::unique_ptr<TextItem> written;

    Save(const fs::path& path, UnfinishedSaves& records, IFileSystem* fileSystem = nullptr) {
        if (fileSystem != nullptr)
            file.setFileSystem(fileSystem);
        file.setUnfinishedSaves(&records);
        if (!file.load(path, CompareSettings{}, nullptr))
            ADD_FAILURE() << "cannot load " << path;
    }
    bool build(const std::string& line) {
        std::vector<DiffRow> rows = text_fixtures::unchangedRows(file.lineCount());
        rows.push_back(text_fixtures::addedLeft(file.addExtraLine(line)));
        written = file.buildSavedText(rows, RowFlags::LeftEdited);
        return written != nullptr;
    }
    bool commit(bool backup) { return written && file.commitSave(*written, backup) == SaveCommit::Saved; }
};

bool saveLine(const fs::path& path, const std::string& line, UnfinishedSaves& records) {
    Save save(path, records);
    return save.build(line) && save.commit(true);
}

class Event {
public:
    Event()
        : name_(L"corvanta-save-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter_)),
          handle_(CreateEventW(nullptr, TRUE, FALSE, name_.c_str())) {}
    const std::wstring& name() const { return name_; }
    HANDLE handle() const { return handle_.get(); }

private:
    static inline std::atomic<int> counter_{0};
    std::wstring name_;
    KernelHandle handle_;
};

fs::path childPath() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(std::wstring(self, length)).parent_path() / L"save_child.exe";
}

// How the save makes its backup: a second name of the file, or a copy where
// links are refused.
enum class BackupMade { Link, Copy };

// save_child.exe saving the file with a backup until its stop.
class StoppedSave {
public:
    enum class Outcome { Stopped, Finished, Failed };

    // `stop` as save_child takes it: a number or the name of a moment of the build.
    StoppedSave(const fs::path& path, const fs::path& records, const std::wstring& stop,
                BackupMade backup = BackupMade::Link)
        : child_(L"\"" + childPath().wstring() + L"\" \"" + path.wstring() + L"\" \"" + records.wstring() + L"\" " +
                 stop + L" " + ready_.name() + (backup == BackupMade::Copy ? L" copy" : L" link")) {}
    StoppedSave(const fs::path& path, const fs::path& records, int stop, BackupMade backup = BackupMade::Link)
        : StoppedSave(path, records, std::to_wstring(stop), backup) {}

    Outcome wait() {
        for (DWORD waited = 0; waited < kChildGuardMs; waited += kLookMs) {
            if (WaitForSingleObject(ready_.handle(), kLookMs) == WAIT_OBJECT_0)
                return Outcome::Stopped;
            const DWORD code = child_.waitForExit(0);
            if (code != STILL_ACTIVE)
                return code == 0 ? Outcome::Finished : Outcome::Failed;
        }
        return Outcome::Failed;
    }

    // Ends the child as a crash or a kill would, and waits until it is gone
    // with every handle it held.
    bool kill() {
        const KernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, child_.id()));
        return process && TerminateProcess(process.get(), 9) &&
               WaitForSingleObject(process.get(), kChildGuardMs) == WAIT_OBJECT_0;
    }

private:
    Event ready_;
    testing_support::ChildProcess child_;
};

TEST(SaveInterruption, EveryStepLeavesTheNameWithTheOldOrTheNewBytes) {
    struct Case {
        const char* what;
        bool backup;
        bool oldBackup;
        bool refuseLinks;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"backup replacing an old one", true, true, false, {"link", "replace", "rename"}},
        {"first backup", true, false, false, {"link", "replace", "rename"}},
        {"backup copied where links cannot be made",
         true,
         true,
         true,
         {"copy made", "copy written", "copy", "replace", "rename"}},
        {"no backup", false, true, false, {"replace"}},
    };
    const std::string oldBytes = "old\n";
    const std::string newBytes = "old\nnew\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        TempFolder recordFolder;
        UnfinishedSaves records(recordFolder.path());
        const fs::path path = folder.path() / L"notes.txt";
        const fs::path bak = folder.path() / L"notes.txt.BAK";
        write_file(path, oldBytes);
        if (c.oldBackup)
            write_file(bak, "older\n");
        const std::optional<UnfinishedSaves::Identity> original = UnfinishedSaves::identityOf(path);
        ASSERT_TRUE(original);

        SaveStepFileSystem steps;
        steps.refuseLinks = c.refuseLinks;
        std::vector<std::string> taken;
        steps.afterChange = [&](const std::string& step) {
            taken.push_back(step);
            const std::optional<std::string> now = bytesAt(path);
            EXPECT_TRUE(now == oldBytes || now == newBytes) << "after " << step << " the name holds " << shown(now);
            // The old backup stays until the file is saved; then the new one takes its name.
            const std::optional<std::string> oldBackup =
                c.oldBackup ? std::optional<std::string>("older\n") : std::nullopt;
            EXPECT_EQ(bytesAt(bak), step == "rename" ? std::optional<std::string>(oldBytes) : oldBackup)
                << "after " << step;
        };
        {
            Save save(path, records, &steps);
            ASSERT_TRUE(save.build("new"));
            ASSERT_TRUE(save.commit(c.backup));
        }
        EXPECT_EQ(taken, c.steps) << "the backup is made before the file's one rename and named after it";
        EXPECT_EQ(bytesAt(path), newBytes);
        if (c.backup) {
            EXPECT_EQ(bytesAt(bak), oldBytes);
            // A link keeps the old file itself (its times, attributes and
            // security); a copy is another file.
            EXPECT_EQ(UnfinishedSaves::identityOf(bak) == original, !c.refuseLinks);
        } else {
            EXPECT_EQ(bytesAt(bak), c.oldBackup ? std::optional<std::string>("older\n") : std::nullopt);
        }
        const std::vector<std::wstring> expected = c.backup || c.oldBackup
                                                       ? std::vector<std::wstring>{L"notes.txt", L"notes.txt.BAK"}
                                                       : std::vector<std::wstring>{L"notes.txt"};
        EXPECT_EQ(namesIn(folder.path()), expected) << "no numbered file stays";
        EXPECT_TRUE(namesIn(recordFolder.path()).empty()) << "the finished save keeps no record";
    }
}

// After a kill the file is its old or its new version; the backup is the old
// .BAK, or, once the file was replaced, the old version: under its numbered
// name until the next save gives it the .BAK name. A save without a backup
// shows what the .BAK holds then; a read-only old .BAK is replaced as well.
// Where links are refused, the backup is a copy, another file than the one
// it backs up, killed as soon as it exists (a kill while its bytes are
// written leaves the same record), once written, and once done: the next
// save knows it all the same.
TEST(SaveInterruption, AKilledSaveLeavesTheOldOrNewBytesAndTheNextSaveClearsUp) {
    struct Case {
        const char* what;
        bool readOnlyBackup;
        bool nextSaveBackup;
        BackupMade backup;
        int commitChanges;
    };
    const Case cases[] = {
        {"the next save makes a backup", false, true, BackupMade::Link, 3},
        {"the next save makes none", false, false, BackupMade::Link, 3},
        {"a read-only old backup, the next save makes none", true, false, BackupMade::Link, 3},
        {"a copied backup, the next save makes one", false, true, BackupMade::Copy, 5},
        {"a copied backup, the next save makes none", false, false, BackupMade::Copy, 5},
    };
    const std::string oldBytes = "old\n";
    const std::string newBytes = "old\nnew\n";
    const std::string olderBytes = "older\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int stop = 0;
        for (; stop < kMostStops; ++stop) {
            SCOPED_TRACE("killed at stop " + std::to_string(stop));
            TempFolder folder;
            TempFolder recordFolder;
            const fs::path path = folder.path() / L"notes.txt";
            const fs::path bak = folder.path() / L"notes.txt.BAK";
            const fs::path mine = folder.path() / L"notes.000";
            write_file(path, oldBytes);
            write_file(bak, olderBytes);
            if (c.readOnlyBackup) {
                ASSERT_TRUE(SetFileAttributesW(bak.c_str(), FILE_ATTRIBUTE_READONLY));
            }
            write_file(mine, "the user's own\n");  // the save writes notes.001

            StoppedSave child(path, recordFolder.path(), stop, c.backup);
            const StoppedSave::Outcome outcome = child.wait();
            ASSERT_NE(outcome, StoppedSave::Outcome::Failed);
            if (outcome == StoppedSave::Outcome::Finished)
                break;
            std::optional<std::string> now = bytesAt(path);
            EXPECT_TRUE(now == oldBytes || now == newBytes) << "stopped, the name holds " << shown(now);
            ASSERT_TRUE(child.kill());
            now = bytesAt(path);
            ASSERT_TRUE(now == oldBytes || now == newBytes) << "killed, the name holds " << shown(now);
            // The version before the file as it is now.
            const std::string before = now == newBytes ? oldBytes : olderBytes;

            UnfinishedSaves records(recordFolder.path());
            SaveStepFileSystem nextFiles;
            nextFiles.refuseLinks = c.backup == BackupMade::Copy;
            {
                Save save(path, records, &nextFiles);
                ASSERT_TRUE(save.build("again"));
                EXPECT_TRUE(save.file.keptBackups().empty());
                EXPECT_EQ(bytesAt(bak), before) << "the backup the killed save made is the .BAK";
                ASSERT_TRUE(save.commit(c.nextSaveBackup));
            }
            EXPECT_EQ(bytesAt(path), *now + "again\n");
            EXPECT_EQ(bytesAt(bak), c.nextSaveBackup ? *now : before);
            EXPECT_EQ(bytesAt(mine), "the user's own\n");
            EXPECT_EQ(namesIn(folder.path()), (std::vector<std::wstring>{L"notes.000", L"notes.txt", L"notes.txt.BAK"}))
                << "nothing the killed save wrote stays";
            EXPECT_TRUE(namesIn(recordFolder.path()).empty());
        }
        EXPECT_EQ(stop, c.commitChanges + 1) << "stops after the build and after each of the commit's changes";
    }
}

// The moments a large file's save spends longest in: its numbered file being
// written, and complete but not yet on the disk.
TEST(SaveInterruption, ASaveKilledWhileItsNewTextIsWrittenLeavesNothingAfterTheNextSave) {
    struct Case {
        const wchar_t* stop;
        std::string leftover;  // what the numbered file holds after the kill
        bool replacedByUser;   // the user puts a file of their own under its name
    };
    const Case cases[] = {
        {L"complete", "old\nnew\n", false},
        {L"partial", "old\n", false},
        // The same bytes, perhaps the same file number: only its time tells it from the killed save's file.
        {L"complete", "old\nnew\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.stop).string() + (c.replacedByUser ? ", replaced by the user" : ""));
        TempFolder folder;
        TempFolder recordFolder;
        const fs::path path = folder.path() / L"notes.txt";
        const fs::path bak = folder.path() / L"notes.txt.BAK";
        const fs::path mine = folder.path() / L"notes.000";
        const fs::path numbered = folder.path() / L"notes.001";
        write_file(path, "old\n");
        write_file(bak, "older\n");
        write_file(mine, "the user's own\n");

        StoppedSave child(path, recordFolder.path(), c.stop);
        ASSERT_EQ(child.wait(), StoppedSave::Outcome::Stopped);
        ASSERT_TRUE(child.kill());
        ASSERT_EQ(bytesAt(numbered), c.leftover);
        ASSERT_EQ(namesIn(recordFolder.path()).size(), 1u);
        if (c.replacedByUser) {
            ASSERT_TRUE(DeleteFileW(numbered.c_str()));
            write_file(numbered, c.leftover);
        }

        UnfinishedSaves records(recordFolder.path());
        ASSERT_TRUE(saveLine(path, "again", records));
        EXPECT_EQ(bytesAt(path), "old\nagain\n");
        EXPECT_EQ(bytesAt(bak), "old\n");
        EXPECT_EQ(bytesAt(mine), "the user's own\n");
        if (c.replacedByUser) {
            EXPECT_EQ(bytesAt(numbered), c.leftover) << "the user's file stays";
            EXPECT_EQ(namesIn(folder.path()),
                      (std::vector<std::wstring>{L"notes.000", L"notes.001", L"notes.txt", L"notes.txt.BAK"}));
        } else {
            EXPECT_EQ(namesIn(folder.path()), (std::vector<std::wstring>{L"notes.000", L"notes.txt", L"notes.txt.BAK"}))
                << "the killed save's numbered file is gone";
        }
        EXPECT_TRUE(namesIn(recordFolder.path()).empty());
    }
}

// Killed after the file was replaced, before its backup took the .BAK name:
// that backup is the only copy of the version before.
TEST(SaveInterruption, ABackupLeftByAKilledSaveThatCannotTakeTheBakNameStaysAndIsNamed) {
    TempFolder folder;
    TempFolder recordFolder;
    const fs::path path = folder.path() / L"notes.txt";
    const fs::path bak = folder.path() / L"notes.txt.BAK";
    const fs::path backup = folder.path() / L"notes.001";
    write_file(path, "old\n");
    write_file(bak, "older\n");
    {
        // link, then replace
        StoppedSave child(path, recordFolder.path(), 2);
        ASSERT_EQ(child.wait(), StoppedSave::Outcome::Stopped);
        ASSERT_TRUE(child.kill());
    }
    ASSERT_EQ(bytesAt(path), "old\nnew\n");
    ASSERT_EQ(bytesAt(backup), "old\n");

    UnfinishedSaves records(recordFolder.path());
    // Another program holds the old .BAK without letting it be replaced.
    FileHandle held(CreateFileW(bak.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    Save save(path, records);
    ASSERT_TRUE(save.build("again"));
    const std::vector<KeptBackup> kept = save.file.keptBackups();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, backup);
    EXPECT_TRUE(kept[0].fromInterruptedSave);
    EXPECT_FALSE(kept[0].reason.empty());
    EXPECT_EQ(bytesAt(backup), "old\n");
    EXPECT_EQ(bytesAt(bak), "older\n");
    held.close();
    ASSERT_TRUE(save.commit(false));
    save.written.reset();
    EXPECT_TRUE(namesIn(recordFolder.path()).empty()) << "the user has been told: the file is theirs now";
    ASSERT_TRUE(saveLine(path, "more", records));
    EXPECT_EQ(bytesAt(backup), "old\n") << "a later save leaves it alone";
    EXPECT_EQ(bytesAt(bak), "old\nnew\nagain\n");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::wstring>{L"notes.001", L"notes.txt", L"notes.txt.BAK"}));
}

// A save killed while its backup copy was written, after which another
// program replaced the file by a rename (as editors save): the copy holds
// nothing or part of the version before, and never takes the name of the
// older backup, which stays. A copy recorded as written whole does.
TEST(SaveInterruption, ABackupCopyCutShortNeverReplacesTheOlderBackup) {
    struct Case {
        const char* what;
        int stop;  // the copy made (empty), or its bytes written
        const char* bakAfter;
    };
    const Case cases[] = {
        {"killed once the copy was made, before its bytes", 1, "older\n"},
        {"killed once the copy was written whole", 2, "old\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        TempFolder recordFolder;
        const fs::path path = folder.path() / L"notes.txt";
        const fs::path bak = folder.path() / L"notes.txt.BAK";
        write_file(path, "old\n");
        write_file(bak, "older\n");
        {
            StoppedSave child(path, recordFolder.path(), c.stop, BackupMade::Copy);
            ASSERT_EQ(child.wait(), StoppedSave::Outcome::Stopped);
            ASSERT_TRUE(child.kill());
        }
        ASSERT_EQ(bytesAt(path), "old\n") << "the killed save had not replaced the file";
        // Another program saves the file through a rename: another file now.
        const fs::path theirs = folder.path() / L"theirs.tmp";
        write_file(theirs, "theirs\n");
        ASSERT_TRUE(MoveFileExW(theirs.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));

        UnfinishedSaves records(recordFolder.path());
        Save save(path, records);
        ASSERT_TRUE(save.build("again"));
        EXPECT_EQ(bytesAt(bak), c.bakAfter);
        EXPECT_TRUE(save.file.keptBackups().empty());
        ASSERT_TRUE(save.commit(false));
        save.written.reset();
        EXPECT_EQ(bytesAt(path), "theirs\nagain\n");
        EXPECT_EQ(bytesAt(bak), c.bakAfter) << "a save without a backup leaves the .BAK as it is";
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::wstring>{L"notes.txt", L"notes.txt.BAK"}))
            << "the copy is gone or is the .BAK";
        EXPECT_TRUE(namesIn(recordFolder.path()).empty());
    }
}

TEST(SaveInterruption, OnlyALeftoverThatIsStillTheKilledSavesOwnFileIsRemoved) {
    const auto killedAfterBuilding = [](const fs::path& path, const fs::path& records) {
        StoppedSave child(path, records, 0);
        return child.wait() == StoppedSave::Outcome::Stopped && child.kill();
    };
    {
        SCOPED_TRACE("the leftover goes and its name is used again");
        TempFolder folder;
        TempFolder recordFolder;
        const fs::path path = folder.path() / L"notes.txt";
        write_file(path, "old\n");
        ASSERT_TRUE(killedAfterBuilding(path, recordFolder.path()));
        ASSERT_EQ(bytesAt(folder.path() / L"notes.000"), "old\nnew\n");
        UnfinishedSaves records(recordFolder.path());
        Save save(path, records);
        ASSERT_TRUE(save.build("again"));
        EXPECT_EQ(save.written->path(), folder.path() / L"notes.000");
        EXPECT_EQ(bytesAt(save.written->path()), "old\nagain\n");
        ASSERT_TRUE(save.commit(false));
        save.written.reset();
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::wstring>{L"notes.txt"});
        EXPECT_TRUE(namesIn(recordFolder.path()).empty());
    }
    {
        SCOPED_TRACE("a file put under the leftover's name after the kill stays");
        TempFolder folder;
        TempFolder recordFolder;
        const fs::path path = folder.path() / L"notes.txt";
        const fs::path numbered = folder.path() / L"notes.000";
        write_file(path, "old\n");
        ASSERT_TRUE(killedAfterBuilding(path, recordFolder.path()));
        // The file system may give the new file the number the old one had.
        ASSERT_TRUE(DeleteFileW(numbered.c_str()));
        write_file(numbered, "the user's own\n");
        UnfinishedSaves records(recordFolder.path());
        ASSERT_TRUE(saveLine(path, "again", records));
        EXPECT_EQ(bytesAt(numbered), "the user's own\n");
        EXPECT_EQ(bytesAt(path), "old\nagain\n");
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::wstring>{L"notes.000", L"notes.txt", L"notes.txt.BAK"}));
        EXPECT_TRUE(namesIn(recordFolder.path()).empty()) << "the record of a file no longer there is dropped";
    }
    {
        SCOPED_TRACE("another file's leftover waits for that file's own save");
        TempFolder folder;
        TempFolder recordFolder;
        const fs::path path = folder.path() / L"notes.txt";
        const fs::path other = folder.path() / L"other.txt";
        write_file(path, "old\n");
        write_file(other, "other\n");
        ASSERT_TRUE(killedAfterBuilding(other, recordFolder.path()));
        UnfinishedSaves records(recordFolder.path());
        ASSERT_TRUE(saveLine(path, "again", records));
        EXPECT_EQ(bytesAt(folder.path() / L"other.000"), "other\nnew\n");
        EXPECT_EQ(namesIn(recordFolder.path()).size(), 1u);
        ASSERT_TRUE(saveLine(other, "again", records));
        EXPECT_EQ(namesIn(folder.path()),
                  (std::vector<std::wstring>{L"notes.txt", L"notes.txt.BAK", L"other.txt", L"other.txt.BAK"}));
        EXPECT_TRUE(namesIn(recordFolder.path()).empty());
    }
    {
        SCOPED_TRACE("a record cut short by a kill is dropped");
        TempFolder folder;
        TempFolder recordFolder;
        const fs::path path = folder.path() / L"notes.txt";
        write_file(path, "old\n");
        write_file(folder.path() / L"notes.000", "the user's own\n");
        write_file(recordFolder.path() / L"cut.save", "Corvanta unfinished save\n" + folder.file("notes.txt"));
        UnfinishedSaves records(recordFolder.path());
        ASSERT_TRUE(saveLine(path, "again", records));
        EXPECT_EQ(bytesAt(folder.path() / L"notes.000"), "the user's own\n");
        EXPECT_TRUE(namesIn(recordFolder.path()).empty());
    }
}

// A save that fails once its backup is made, and whose backup cannot be
// removed again, leaves the backup (a second name of the file) to the file's
// next save. Another file's save looks at that record meanwhile, and must
// keep no program from opening the file: a C library stream shares no
// deletion, and a handle with delete access on either name refuses it. The
// failed save leaves the file's bytes as they were all along.
TEST(SaveInterruption, AnotherFilesSaveKeepsNoProgramFromOpeningAFileWhoseBackupWaits) {
    TempFolder folder;
    TempFolder recordFolder;
    UnfinishedSaves records(recordFolder.path());
    const fs::path path = folder.path() / L"notes.txt";
    const fs::path other = folder.path() / L"other.txt";
    write_file(path, "old\n");
    write_file(other, "other\n");
    SaveStepFileSystem steps;
    steps.refuseReplace = ERROR_ACCESS_DENIED;
    steps.refuseRemoval = folder.path() / L"notes.001";
    {
        Save failed(path, records, &steps);
        ASSERT_TRUE(failed.build("new"));
        ASSERT_EQ(failed.file.commitSave(*failed.written, true), SaveCommit::RenameFailed);
    }
    ASSERT_EQ(UnfinishedSaves::identityOf(folder.path() / L"notes.001"), UnfinishedSaves::identityOf(path))
        << "the backup left is a second name of the file";
    ASSERT_EQ(namesIn(recordFolder.path()).size(), 1u);

    std::vector<std::string> opened;
    records.setWhileLooking([&](const fs::path& numbered) {
        const FileHandle stream(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        opened.push_back(numbered.filename().string() +
                         (stream ? ": opened" : ": refused, error " + std::to_string(GetLastError())));
    });
    ASSERT_TRUE(saveLine(other, "again", records));
    EXPECT_EQ(opened, std::vector<std::string>{"notes.001: opened"});
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(read_file(other), "other\nagain\n");
    EXPECT_EQ(namesIn(recordFolder.path()).size(), 1u) << "the record waits for the file's own save";
}

TEST(SaveInterruption, ARunningSaveKeepsItsNumberedFile) {
    TempFolder folder;
    TempFolder recordFolder;
    UnfinishedSaves records(recordFolder.path());
    const fs::path path = folder.path() / L"notes.txt";
    write_file(path, "old\n");
    Save running(path, records);
    ASSERT_TRUE(running.build("first"));
    ASSERT_EQ(running.written->path(), folder.path() / L"notes.000");
    // Under Wine no file can take the name of a file that is open anywhere.
    running.file.close();

    ASSERT_TRUE(saveLine(path, "second", records)) << "another copy saves the same file meanwhile";
    EXPECT_EQ(bytesAt(folder.path() / L"notes.000"), "old\nfirst\n");
    EXPECT_EQ(bytesAt(path), "old\nsecond\n");
    EXPECT_EQ(namesIn(recordFolder.path()).size(), 1u);
    running.written.reset();
    EXPECT_TRUE(namesIn(recordFolder.path()).empty()) << "a text dropped or kept for the user is no longer claimed";
    EXPECT_EQ(bytesAt(folder.path() / L"notes.000"), "old\nfirst\n");
}

TEST(SaveInterruption, TheSavedFileKeepsItsHiddenAndSystemAttributes) {
    for (const bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "with backup" : "without backup");
        TempFolder folder;
        TempFolder recordFolder;
        UnfinishedSaves records(recordFolder.path());
        const fs::path path = folder.path() / L"notes.txt";
        write_file(path, "old\n");
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        Save save(path, records);
        ASSERT_TRUE(save.build("new"));
        ASSERT_TRUE(save.commit(backup));
        EXPECT_EQ(bytesAt(path), "old\nnew\n");
        const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        EXPECT_EQ(GetFileAttributesW(path.c_str()) & kept, kept);
    }
}

}  // namespace
