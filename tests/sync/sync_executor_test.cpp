#include "sync/sync_executor.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bgd/wine_network_drive.h"
#include "support/host_shell.h"
#include "support/temp_folder.h"
#include "support/wine.h"
#include "sync/executor_test_support.h"
#include "sync/roots_overlap.h"
#include "util/kernel_handle.h"
#include "util/str.h"
#include "util/xxh3.h"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

using sync::SyncExecutorSettings;
using sync::SyncResult;

namespace {

using namespace executor_testing;

TEST(SyncExecutor, EveryKindCarriedOutAndCounted) {
    Roots roots;
    makeFile(roots.l(L"n.txt"), "new!");
    makeFile(roots.l(L"c.txt"), "changed");
    makeFile(roots.r(L"c.txt"), "old");
    makeFile(roots.r(L"old.txt"), "moving");
    makeFile(roots.r(L"gone.txt"), "bye");
    fs::create_directories(roots.r(L"emptydir"));
    const std::vector<SyncAction> plan = {
        step(SyncActionKind::MkDir, L"", L"D\\E"),
        step(SyncActionKind::Rename, L"old.txt", L"Moved\\new.txt"),
        expectingAbsent(step(SyncActionKind::CopyNew, L"n.txt", L"Deep\\er\\n.txt", 4)),
        expecting(step(SyncActionKind::CopyChanged, L"c.txt", L"c.txt", 7), roots.r(L"c.txt")),
        expecting(step(SyncActionKind::Delete, L"", L"gone.txt"), roots.r(L"gone.txt")),
        step(SyncActionKind::Delete, L"", L"emptydir"),
        step(SyncActionKind::Skip, L"x", L"x"),
        step(static_cast<SyncActionKind>(42), L"", L"c.txt"),
    };
    const SyncResult result = roots.executor().execute(plan);
    EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : result.errors[0].message);
    EXPECT_EQ(result.dirsCreated, 1u);
    EXPECT_EQ(result.filesCopied, 2u);
    EXPECT_EQ(result.bytesCopied, 11u);
    EXPECT_EQ(result.renamed, 1u);
    EXPECT_EQ(result.deleted, 2u);
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_FALSE(result.aborted);
    EXPECT_FALSE(result.deletionsPermanentOnNetwork);
    EXPECT_EQ(treeOf(roots.right.path()),
              "D/\nD/E/\nDeep/\nDeep/er/\nDeep/er/n.txt=new!\nMoved/\nMoved/new.txt=moving\nc.txt=changed\n");
}

TEST(SyncExecutor, EmptyPlanGivesZeroResult) {
    Roots roots;
    const SyncResult result = roots.executor(false).execute({});
    EXPECT_EQ(
        result.dirsCreated + result.filesCopied + result.renamed + result.deleted + result.skipped + result.bytesCopied,
        0u);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_FALSE(result.aborted);
}

// The bytes counted are those written, whatever size the plan saw.
TEST(SyncExecutor, ExistingFolderCountsAsCreatedAndCopiesCountTheBytesWritten) {
    Roots roots;
    fs::create_directories(roots.r(L"here"));
    makeFile(roots.l(L"f.txt"), "twelve bytes");
    makeFile(roots.r(L"f.txt"), "x");
    const SyncResult result = roots.executor().execute(
        {step(SyncActionKind::MkDir, L"", L"here"), step(SyncActionKind::CopyChanged, L"f.txt", L"f.txt", 5)});
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(result.dirsCreated, 1u);
    EXPECT_EQ(result.bytesCopied, 12u);
    EXPECT_EQ(read_file(roots.r(L"f.txt")), "twelve bytes");
}

TEST(SyncExecutor, RefusingCallbackStopsBeforeTheFirstStep) {
    Roots roots;
    makeFile(roots.l(L"a.txt"), "a");
    std::vector<std::pair<uint64_t, uint64_t>> asked;
    const SyncResult result =
        roots
            .executor(true,
                      [&](uint64_t index, uint64_t count, const SyncAction& s) {
                          asked.emplace_back(index, count);
                          EXPECT_EQ(s.target, L"a.txt");
                          return false;
                      })
            .execute({step(SyncActionKind::CopyNew, L"a.txt", L"a.txt", 1), step(SyncActionKind::MkDir, L"", L"d")});
    EXPECT_TRUE(result.aborted);
    EXPECT_EQ(asked, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 2}}));
    EXPECT_EQ(treeOf(roots.right.path()), "");
}

TEST(SyncExecutor, CallbackSeesEveryStepAndMayStopHalfWay) {
    Roots roots;
    const SyncResult result =
        roots.executor(true, [](uint64_t index, uint64_t, const SyncAction&) { return index < 1; })
            .execute({step(SyncActionKind::MkDir, L"", L"one"), step(SyncActionKind::MkDir, L"", L"two")});
    EXPECT_TRUE(result.aborted);
    EXPECT_EQ(result.dirsCreated, 1u);
    EXPECT_EQ(treeOf(roots.right.path()), "one/\n");
}

// Failures of single steps: kind, path, code and message, and the run goes on.
TEST(SyncExecutor, FailedStepsAreRecordedAndTheRunGoesOn) {
    Roots roots;
    makeFile(roots.l(L"c.txt"), "new");
    makeFile(roots.r(L"locked.txt"), "keep");
    setReadOnly(roots.r(L"locked.txt"), true);
    makeFile(roots.r(L"file"), "a file where a folder should go");
    makeFile(roots.r(L"full\\inner.txt"), "inner");
    const SyncResult result = roots.executor().execute({
        step(SyncActionKind::MkDir, L"", L"file"),
        step(SyncActionKind::CopyNew, L"missing.txt", L"m.txt", 3),
        step(SyncActionKind::CopyChanged, L"c.txt", L"locked.txt", 3),
        step(SyncActionKind::Delete, L"", L"nothing.txt"),
        step(SyncActionKind::Delete, L"", L"full"),
        step(SyncActionKind::MkDir, L"", L"after"),
    });
    setReadOnly(roots.r(L"locked.txt"), false);
    ASSERT_EQ(result.errors.size(), 4u);
    // Nothing to delete is no failure: it is counted apart.
    EXPECT_EQ(result.alreadyGone, 1u);
    struct Expected {
        SyncActionKind kind;
        fs::path path;
        uint32_t code;
    };
    const std::vector<Expected> expected = {
        {SyncActionKind::MkDir, roots.r(L"file"), ERROR_ALREADY_EXISTS},
        // A copy's source that cannot be opened is what failed: it is named.
        {SyncActionKind::CopyNew, roots.l(L"missing.txt"), ERROR_FILE_NOT_FOUND},
        {SyncActionKind::CopyChanged, roots.r(L"locked.txt"), ERROR_ACCESS_DENIED},
        {SyncActionKind::Delete, roots.r(L"full"), ERROR_DIR_NOT_EMPTY},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.errors[i].kind, static_cast<int32_t>(expected[i].kind));
        EXPECT_EQ(fs::path(result.errors[i].path), expected[i].path);
        EXPECT_EQ(result.errors[i].code, expected[i].code);
        const std::string prefix = "Error (" + std::to_string(expected[i].code) + "): ";
        // A folder creation reports the system message alone.
        if (expected[i].kind == SyncActionKind::MkDir)
            EXPECT_EQ(result.errors[i].message.rfind("Error (", 0), std::string::npos) << result.errors[i].message;
        else
            EXPECT_EQ(result.errors[i].message.rfind(prefix, 0), 0u) << result.errors[i].message;
    }
    EXPECT_EQ(result.dirsCreated, 1u);
    EXPECT_EQ(result.filesCopied + result.deleted, 0u);
    EXPECT_EQ(treeOf(roots.right.path()),
              "after/\nfile=a file where a folder should go\nfull/\nfull/inner.txt=inner\nlocked.txt=keep\n");
}

// A rename whose new name exists never overwrites it, by move or by copy.
TEST(SyncExecutor, RenameOntoAnExistingNameLeavesBothFiles) {
    Roots roots;
    makeFile(roots.r(L"old.txt"), "old");
    makeFile(roots.r(L"new.txt"), "precious");
    const SyncResult result = roots.executor().execute({step(SyncActionKind::Rename, L"old.txt", L"new.txt")});
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].kind, static_cast<int32_t>(SyncActionKind::Rename));
    EXPECT_EQ(fs::path(result.errors[0].path), roots.r(L"new.txt"));
    EXPECT_EQ(result.errors[0].code, static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(result.renamed, 0u);
    EXPECT_EQ(treeOf(roots.right.path()), "new.txt=precious\nold.txt=old\n");
}

// Names that differ only in case are respelt for real, files and folders.
TEST(SyncExecutor, CaseOnlyRenameChangesTheSpelling) {
    Roots roots;
    makeFile(roots.r(L"docs\\a.txt"), "a");
    const SyncResult result = roots.executor().execute(
        {step(SyncActionKind::Rename, L"docs", L"Docs"), step(SyncActionKind::Rename, L"docs\\a.txt", L"Docs\\A.TXT")});
    EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : result.errors[0].message);
    EXPECT_EQ(result.renamed, 2u);
    EXPECT_EQ(treeOf(roots.right.path()), "Docs/\nDocs/A.TXT=a\n");
}

// Copies go through a temporary beside the destination: a new file never
// replaces one that appeared, a changed one only the file the comparison saw.
TEST(SyncExecutor, CopiesNeverReplaceWhatChangedSinceTheComparison) {
    Roots roots;
    makeFile(roots.l(L"a.txt"), "source");
    makeFile(roots.r(L"appeared.txt"), "appeared");
    makeFile(roots.r(L"unlisted.txt"), "appeared too");
    makeFile(roots.r(L"edited.txt"), "seen");
    const SyncAction stale =
        expecting(step(SyncActionKind::CopyChanged, L"a.txt", L"edited.txt", 6), roots.r(L"edited.txt"));
    write_file(roots.r(L"edited.txt"), "edited since");
    makeFile(roots.r(L"doomed.txt"), "seen");
    const SyncAction staleDelete = expecting(step(SyncActionKind::Delete, L"", L"doomed.txt"), roots.r(L"doomed.txt"));
    write_file(roots.r(L"doomed.txt"), "rewritten");
    const SyncResult result = roots.executor().execute({
        expectingAbsent(step(SyncActionKind::CopyNew, L"a.txt", L"appeared.txt", 6)),
        step(SyncActionKind::CopyNew, L"a.txt", L"unlisted.txt", 6),
        stale,
        staleDelete,
        step(SyncActionKind::CopyNew, L"absent.txt", L"never.txt", 1),
    });
    ASSERT_EQ(result.errors.size(), 5u);
    EXPECT_EQ(result.errors[0].code, static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(result.errors[0].message, "changed since the comparison - left unchanged");
    // Unchecked, the final move still refuses to replace.
    EXPECT_EQ(result.errors[1].code, static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(result.errors[2].message, "changed since the comparison - left unchanged");
    EXPECT_EQ(result.errors[3].message, "changed since the comparison - left unchanged");
    EXPECT_EQ(result.errors[3].kind, static_cast<int32_t>(SyncActionKind::Delete));
    EXPECT_EQ(result.filesCopied + result.deleted, 0u);
    // Nothing half-written stays behind, a failed copy's temporary included.
    EXPECT_EQ(treeOf(roots.right.path()),
              "appeared.txt=appeared\ndoomed.txt=rewritten\nedited.txt=edited since\nunlisted.txt=appeared too\n");
}

// A folder is deleted only once empty, in both modes: an unlisted file and a
// hidden folder (listed but never entered by the scan) stay.
TEST(SyncExecutor, FolderDeletedOnlyWhenEmptyInBothModes) {
    for (const bool permanent : {true, false}) {
        SCOPED_TRACE(permanent ? "permanent" : "recycle bin");
        Roots roots;
        makeFile(roots.r(L"dir\\unlisted.txt"), "keep");
        makeFile(roots.r(L"dir\\.hidden\\inside.txt"), "keep too");
        SetFileAttributesW(roots.r(L"dir\\.hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
        const std::string before = treeOf(roots.right.path());
        const SyncResult result = roots.executor(permanent).execute({step(SyncActionKind::Delete, L"", L"dir")});
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].code, static_cast<uint32_t>(ERROR_DIR_NOT_EMPTY));
        EXPECT_EQ(result.errors[0].kind, static_cast<int32_t>(SyncActionKind::Delete));
        EXPECT_EQ(result.deleted, 0u);
        EXPECT_EQ(treeOf(roots.right.path()), before);
    }
}

// Where Wine puts what it moves to the recycle bin: the tests point
// XDG_DATA_HOME at a folder of their own (a Unix path, seen through Z:).
fs::path trashFiles() {
    const wchar_t* trash = _wgetenv(L"XDG_DATA_HOME");
    if (trash == nullptr || !testing_support::running_under_wine())
        return {};
    return fs::path(L"Z:" + std::wstring(trash)) / L"Trash" / L"files";
}

// The recycle bin takes a file and an empty folder, without any window.
TEST(SyncExecutor, RecycleBinReceivesDeletedFileAndEmptyFolder) {
    if (trashFiles().empty())
        GTEST_SKIP() << "no test trash folder given";
    Roots roots;
    const std::wstring unique =
        L"recycled-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
    makeFile(roots.r(unique + L".txt"), "to the bin");
    fs::create_directories(roots.r(unique + L"-dir"));
    const SyncResult result = roots.executor(false).execute(
        {step(SyncActionKind::Delete, L"", unique + L".txt"), step(SyncActionKind::Delete, L"", unique + L"-dir")});
    EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : result.errors[0].message);
    EXPECT_EQ(result.deleted, 2u);
    EXPECT_EQ(treeOf(roots.right.path()), "");
    EXPECT_EQ(read_file(trashFiles() / (unique + L".txt")), "to the bin");
    EXPECT_TRUE(fs::is_directory(trashFiles() / (unique + L"-dir")));
    fs::remove(trashFiles() / (unique + L".txt"));
    fs::remove(trashFiles() / (unique + L"-dir"));
}

TEST(SyncExecutor, PermanentDeletionBypassesTheRecycleBin) {
    if (trashFiles().empty())
        GTEST_SKIP() << "no test trash folder given";
    Roots roots;
    const std::wstring unique = L"permanent-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    makeFile(roots.r(unique), "gone for good");
    const SyncResult result = roots.executor(true).execute({step(SyncActionKind::Delete, L"", unique)});
    EXPECT_EQ(result.deleted, 1u);
    EXPECT_FALSE(fs::exists(roots.r(unique)));
    EXPECT_FALSE(fs::exists(trashFiles() / unique));
}

// The names in a folder given in the form Windows takes as it stands, which
// the library's own listing and removal do not take so.
std::vector<std::pair<std::wstring, bool>> namesIn(const std::wstring& folder) {
    std::vector<std::pair<std::wstring, bool>> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.emplace_back(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// treeOf for such a folder.
void listTree(const std::wstring& folder, const std::string& prefix, std::vector<std::string>& items) {
    for (const auto& [name, isFolder] : namesIn(folder)) {
        const std::string shown = prefix + str::to_utf8(name);
        if (isFolder) {
            items.push_back(shown + "/");
            listTree(folder + L"\\" + name, shown + "/", items);
        } else {
            items.push_back(shown + "=" + read_file(folder + L"\\" + name));
        }
    }
}

std::string treeBelow(const std::wstring& root) {
    std::vector<std::string> items;
    listTree(root, "", items);
    std::sort(items.begin(), items.end());
    std::string text;
    for (const std::string& item : items)
        text += item + "\n";
    return text;
}

void removeTree(const std::wstring& folder) {
    for (const auto& [name, isFolder] : namesIn(folder)) {
        if (isFolder)
            removeTree(folder + L"\\" + name);
        else
            DeleteFileW((folder + L"\\" + name).c_str());
    }
    RemoveDirectoryW(folder.c_str());
}

// Roots named with a space, a dot or " . " at the end, in the form Windows
// takes as it stands, beside folders of the names without that end: every
// step reads from and acts in the roots named, whose entries are their own
// (Wine's final path leaves such an end out where the root's path ends, and
// keeps it below), and the folders beside them stay as they were.
TEST(SyncExecutor, RootsNamedWithADotOrSpaceAtTheEndAreTheOnesActedIn) {
    TempFolder folder;
    const std::wstring base = L"\\\\?\\" + folder.path().wstring() + L"\\";
    int number = 0;
    for (const std::wstring_view ending : {L" ", L".", L" . "}) {
        const std::wstring left = base + L"src" + std::to_wstring(++number);
        const std::wstring right = base + L"dst" + std::to_wstring(number);
        const std::wstring leftRoot = left + std::wstring(ending);
        const std::wstring rightRoot = right + std::wstring(ending);
        SCOPED_TRACE(str::to_utf8(rightRoot));
        for (const std::wstring& root : {left, right, leftRoot, rightRoot})
            ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr)) << GetLastError();
        for (const std::wstring& twin : {left, right}) {
            write_file(twin + L"\\n.txt", "twin n");
            write_file(twin + L"\\c.txt", "twin c");
            write_file(twin + L"\\away.txt", "twin gone");
            write_file(twin + L"\\old.txt", "twin old");
        }
        write_file(leftRoot + L"\\n.txt", "new");
        write_file(leftRoot + L"\\c.txt", "changed");
        write_file(rightRoot + L"\\c.txt", "was");
        write_file(rightRoot + L"\\away.txt", "bye");
        write_file(rightRoot + L"\\old.txt", "moving");
        const std::string twinsBefore = treeBelow(left) + treeBelow(right);
        for (const bool permanent : {true, false}) {
            SCOPED_TRACE(permanent ? "permanent" : "recycle bin");
            const std::vector<SyncAction> plan = {
                step(SyncActionKind::MkDir, L"", permanent ? L"d" : L"e"),
                expectingAbsent(step(SyncActionKind::CopyNew, L"n.txt", permanent ? L"d\\n.txt" : L"e\\n.txt", 3)),
                expecting(step(SyncActionKind::CopyChanged, L"c.txt", L"c.txt", 7), rightRoot + L"\\c.txt"),
                expecting(step(SyncActionKind::Rename, L"old.txt", L"new.txt"), rightRoot + L"\\old.txt"),
                expecting(step(SyncActionKind::Delete, L"", L"away.txt"), rightRoot + L"\\away.txt"),
            };
            const SyncResult result =
                sync::SyncExecutor(leftRoot, rightRoot, SyncExecutorSettings{permanent, {}}).execute(plan);
            EXPECT_TRUE(result.errors.empty()) << result.errors.front().message;
            EXPECT_TRUE(result.skips.empty())
                << str::to_utf8(result.skips.front().path) << ": " << result.skips.front().reason;
            EXPECT_EQ(result.dirsCreated + result.filesCopied + result.renamed + result.deleted, 5u);
            EXPECT_EQ(treeBelow(left) + treeBelow(right), twinsBefore);
            // What the first run made, the second finds as it expects.
            write_file(rightRoot + L"\\away.txt", "bye");
            MoveFileW((rightRoot + L"\\new.txt").c_str(), (rightRoot + L"\\old.txt").c_str());
        }
        EXPECT_EQ(treeBelow(rightRoot),
                  "away.txt=bye\nc.txt=changed\nd/\nd/n.txt=new\ne/\ne/n.txt=new\nold.txt=moving\n");
        for (const std::wstring& root : {leftRoot, rightRoot})
            removeTree(root);
    }
}

// A step that made folders before it failed says which, and they count: a
// copy into a new folder whose second element no file system takes makes
// the first one, and its error names the file and that folder.
TEST(SyncExecutor, AStepThatFailedAfterMakingFoldersSaysWhichAndCountsThem) {
    Roots roots;
    makeFile(roots.l(L"a.txt"), "a");
    const std::wstring tooLong(300, L'n');
    const std::wstring target = L"made\\" + tooLong + L"\\a.txt";
    const SyncResult result = roots.executor().execute({
        expectingAbsent(step(SyncActionKind::CopyNew, L"a.txt", target, 1)),
        step(SyncActionKind::MkDir, L"", L"also\\" + tooLong),
    });
    ASSERT_EQ(result.errors.size(), 2u);
    EXPECT_EQ(fs::path(result.errors[0].path), roots.r(target));
    EXPECT_TRUE(result.errors[0].message.ends_with(" (the folder \"" + str::to_utf8(roots.r(L"made").wstring()) +
                                                   "\" was made first)"))
        << result.errors[0].message;
    EXPECT_EQ(fs::path(result.errors[1].path), roots.r(L"also\\" + tooLong));
    EXPECT_TRUE(result.errors[1].message.ends_with(" (the folder \"" + str::to_utf8(roots.r(L"also").wstring()) +
                                                   "\" was made first)"))
        << result.errors[1].message;
    EXPECT_EQ(result.dirsCreated, 2u);
    EXPECT_EQ(result.filesCopied, 0u);
    EXPECT_EQ(treeOf(roots.right.path()), "also/\nmade/\n");
}

// Paths that would leave the target root, or pass through a link in it,
// are refused without touching anything.
TEST(SyncExecutor, MalformedRelativePathsAreRefused) {
    Roots roots;
    makeFile(roots.l(L"a.txt"), "a");
    makeFile(roots.r(L"keep.txt"), "keep");
    for (const std::wstring& bad :
         {std::wstring(), std::wstring(L"\\abs.txt"), std::wstring(L"C:x.txt"), std::wstring(L"..\\up.txt"),
          std::wstring(L"d\\..\\..\\up.txt"), std::wstring(L"d\\.\\x.txt"), std::wstring(L"d\\\\x.txt"),
          std::wstring(L"d\\x\\")}) {
        SCOPED_TRACE(str::to_utf8(bad));
        const SyncResult result = roots.executor().execute({
            step(SyncActionKind::MkDir, L"", bad),
            step(SyncActionKind::CopyNew, L"a.txt", bad, 1),
            step(SyncActionKind::CopyChanged, bad, L"keep.txt", 1),
            step(SyncActionKind::Rename, L"keep.txt", bad),
            step(SyncActionKind::Rename, bad, L"x.txt"),
            step(SyncActionKind::Delete, L"", bad),
        });
        ASSERT_EQ(result.errors.size(), 6u);
        for (const sync::SyncError& error : result.errors)
            EXPECT_EQ(error.code, static_cast<uint32_t>(ERROR_INVALID_NAME)) << error.message;
    }
    EXPECT_EQ(treeOf(roots.right.path()), "keep.txt=keep\n");
}

// A copy hands on the hash of the bytes it wrote and keeps the source's
// last-write time and read-only attribute; renames and deletions are told
// with the paths as the run forms them.
TEST(SyncExecutor, TheListenerHearsTheHashOfTheBytesWritten) {
    Roots roots;
    const std::string bytes(3 * 1024 * 1024 + 17, 'q');  // more than one block of the copy
    makeFile(roots.l(L"d\\big.bin"), bytes);
    setReadOnly(roots.l(L"d\\big.bin"), true);
    makeFile(roots.r(L"d\\big.bin"), "old");
    makeFile(roots.r(L"old.txt"), "moving");
    makeFile(roots.r(L"gone.txt"), "bye");
    RecordingListener listener;
    SyncExecutorSettings settings{true, {}};
    settings.writes = &listener;
    sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
    const SyncResult result = executor.execute({
        expecting(step(SyncActionKind::CopyChanged, L"d\\big.bin", L"d\\big.bin", bytes.size()),
                  roots.r(L"d\\big.bin")),
        step(SyncActionKind::Rename, L"old.txt", L"new.txt"),
        expecting(step(SyncActionKind::Delete, L"", L"gone.txt"), roots.r(L"gone.txt")),
    });
    const uint64_t sourceTime = writeTimeOf(roots.l(L"d\\big.bin"));
    const bool readOnly = (GetFileAttributesW(roots.r(L"d\\big.bin").c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
    setReadOnly(roots.l(L"d\\big.bin"), false);
    setReadOnly(roots.r(L"d\\big.bin"), false);
    EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : result.errors[0].message);
    EXPECT_EQ(result.bytesCopied, bytes.size());
    EXPECT_EQ(read_file(roots.r(L"d\\big.bin")), bytes);
    EXPECT_EQ(writeTimeOf(roots.r(L"d\\big.bin")), sourceTime);
    EXPECT_TRUE(readOnly);
    ASSERT_EQ(listener.written.size(), 1u);
    const std::wstring right = roots.right.path().wstring();
    EXPECT_EQ(listener.written[0].path, right + L"\\d\\big.bin");
    EXPECT_EQ(listener.written[0].size, bytes.size());
    EXPECT_EQ(listener.written[0].writeTime, sourceTime);
    EXPECT_EQ(listener.written[0].hash, xxh3::hash64(bytes.data(), bytes.size()));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"renamed " + str::to_utf8(right + L"\\old.txt") + " -> " +
                                                            str::to_utf8(right + L"\\new.txt"),
                                                        "removed " + str::to_utf8(right + L"\\gone.txt")}));
}

// A source that changes while it is copied gives no copy: the step is an
// error naming the source, the target keeps what it had, no temporary stays
// and the listener hears nothing. The copy lets others read the source only,
// so a writer is kept out; what gets in regardless (a new last-write time
// here, any writer on a system that does not honour the sharing) is seen on
// the copy's own handle.
TEST(SyncExecutor, ASourceThatChangesWhileCopiedIsNeverCalledDone) {
    for (const SyncActionKind kind : {SyncActionKind::CopyNew, SyncActionKind::CopyChanged}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Roots roots;
        const std::string bytes(2 * 1024 * 1024, 's');
        makeFile(roots.l(L"src.bin"), bytes);
        SyncAction copy = step(kind, L"src.bin", L"src.bin", bytes.size());
        if (kind == SyncActionKind::CopyChanged) {
            makeFile(roots.r(L"src.bin"), "old bytes");
            copy = expecting(copy, roots.r(L"src.bin"));
        } else {
            copy = expectingAbsent(copy);
        }
        const std::string before = treeOf(roots.right.path());
        RecordingListener listener;
        SyncExecutorSettings settings{true, {}};
        settings.writes = &listener;
        DWORD writerError = ERROR_SUCCESS;
        bool touched = false;
        settings.hooks.copyStarted = [&](const SyncAction& started) {
            EXPECT_EQ(started, copy);
            const fs::path source = roots.l(L"src.bin");
            FileHandle writer(CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
            writerError = writer ? ERROR_SUCCESS : GetLastError();
            FileHandle attributes(CreateFileW(source.c_str(), FILE_WRITE_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
            FILE_BASIC_INFO basic{};
            basic.LastWriteTime.QuadPart = 132000000000000000;
            touched = attributes && SetFileInformationByHandle(attributes.get(), FileBasicInfo, &basic, sizeof basic);
        };
        sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
        const SyncResult result = executor.execute({copy});
        EXPECT_EQ(writerError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        ASSERT_TRUE(touched);
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].message, "changed while it was copied");
        EXPECT_EQ(result.errors[0].kind, static_cast<int32_t>(kind));
        EXPECT_EQ(fs::path(result.errors[0].path), roots.l(L"src.bin"));
        EXPECT_EQ(result.filesCopied + result.bytesCopied, 0u);
        EXPECT_EQ(treeOf(roots.right.path()), before);
        EXPECT_TRUE(listener.written.empty());
        EXPECT_TRUE(listener.calls.empty());
    }
}

// A folder of the target swapped for a link to an outside folder (holding
// files of the same names) after a step checked it and before the step acts.
// The folders a step acts in are held without delete sharing, so no Windows
// program can rename them; the host below Wine ignores that sharing, as
// another program on the machine could, and its swap must change nothing
// outside: each step acts through the handles it checked or is refused.
TEST(SyncExecutor, AFolderSwappedForALinkBeforeAStepActsChangesNothingOutside) {
    struct Case {
        const char* name;
        SyncActionKind kind;
        std::wstring source;
        std::wstring target;
        bool permanent;
    };
    const std::vector<Case> cases = {
        {"copy over a file", SyncActionKind::CopyChanged, L"d\\f.txt", L"d\\f.txt", true},
        {"copy of a new file", SyncActionKind::CopyNew, L"d\\n.txt", L"d\\n.txt", true},
        {"deletion", SyncActionKind::Delete, L"", L"d\\old.txt", true},
        {"deletion into the recycle bin", SyncActionKind::Delete, L"", L"d\\old.txt", false},
        {"deletion of an empty folder", SyncActionKind::Delete, L"", L"d\\e", true},
        {"rename in the folder", SyncActionKind::Rename, L"d\\a.txt", L"d\\b.txt", true},
        {"rename out of the folder", SyncActionKind::Rename, L"d\\a.txt", L"a.txt", true},
        {"rename into the folder", SyncActionKind::Rename, L"top.txt", L"d\\top.txt", true},
        {"new folder", SyncActionKind::MkDir, L"", L"d\\new", true},
    };
    const bool wine = testing_support::running_under_wine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Roots roots;
        TempFolder outside;
        makeFile(roots.l(L"d\\f.txt"), "source f");
        makeFile(roots.l(L"d\\n.txt"), "source n");
        for (const wchar_t* name : {L"f.txt", L"old.txt", L"a.txt"}) {
            makeFile(roots.r(L"d\\" + std::wstring(name)), "inside");
            makeFile(outside.path() / name, "outside");
        }
        makeFile(roots.r(L"top.txt"), "top");
        makeFile(outside.path() / L"n.txt", "outside");
        makeFile(outside.path() / L"b.txt", "outside");
        makeFile(outside.path() / L"top.txt", "outside");
        fs::create_directories(roots.r(L"d\\e"));
        fs::create_directories(outside.path() / L"e");
        SyncAction planned = step(c.kind, c.source, c.target, c.kind == SyncActionKind::CopyChanged ? 8 : 0);
        if (c.kind == SyncActionKind::CopyChanged || (c.kind == SyncActionKind::Delete && c.target != L"d\\e"))
            planned = expecting(planned, roots.r(c.target));
        else if (c.kind == SyncActionKind::CopyNew)
            planned = expectingAbsent(planned);
        const std::string outsideBefore = treeOf(outside.path());
        const std::string swap = "mv " + testing_support::host_quoted(roots.r(L"d")) + " " +
                                 testing_support::host_quoted(roots.r(L"d.real")) + " && ln -s " +
                                 testing_support::host_quoted(outside.path()) + " " +
                                 testing_support::host_quoted(roots.r(L"d"));
        DWORD moveError = ERROR_SUCCESS;
        bool swapped = false;
        SyncExecutorSettings settings{c.permanent, {}};
        settings.hooks.beforeChange = [&](const SyncAction&) {
            moveError =
                MoveFileExW(roots.r(L"d").c_str(), roots.r(L"d.moved").c_str(), 0) ? ERROR_SUCCESS : GetLastError();
            swapped = wine && testing_support::run_host_shell(swap);
        };
        sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
        const SyncResult result = executor.execute({planned});
        EXPECT_EQ(moveError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (!wine) {
            // No host below to swap it: the step acts as it would have.
            EXPECT_TRUE(result.errors.empty()) << result.errors.front().message;
            continue;
        }
        ASSERT_TRUE(swapped);
        EXPECT_EQ(treeOf(outside.path()), outsideBefore);
        // A new folder is made through the handle, inside the folder
        // checked; where it lies then cannot be told, and the step says so,
        // and that it made the folder, which counts.
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].kind, static_cast<int32_t>(c.kind));
        const bool made = c.kind == SyncActionKind::MkDir;
        EXPECT_EQ(result.errors[0].message.ends_with(" (the folder \"" + str::to_utf8(roots.r(L"d\\new").wstring()) +
                                                     "\" was made first)"),
                  made)
            << result.errors[0].message;
        EXPECT_EQ(result.dirsCreated, made ? 1u : 0u);
        EXPECT_EQ(result.filesCopied + result.renamed + result.deleted, 0u);
        EXPECT_TRUE(testing_support::run_host_shell("rm " + testing_support::host_quoted(roots.r(L"d")) + " && mv " +
                                                    testing_support::host_quoted(roots.r(L"d.real")) + " " +
                                                    testing_support::host_quoted(roots.r(L"d"))));
        // Whatever a refused step left is inside the folder it checked: its
        // files are there as they were.
        for (const wchar_t* name : {L"f.txt", L"old.txt"})
            EXPECT_EQ(read_file(roots.r(L"d\\" + std::wstring(name))), "inside") << str::to_utf8(name);
    }
}

#ifdef CORVANTA_LINK_TARGET_TREE
// A link made on the Linux side inside the target: "sub" leads to a folder
// outside the target root.
TEST(SyncExecutor, NothingIsWrittenThroughALinkInTheTarget) {
    const fs::path tree = CORVANTA_LINK_TARGET_TREE;
    const fs::path target = tree / L"target";
    const fs::path outside = tree / L"outside";
    ASSERT_TRUE(fs::exists(outside / L"a.txt"));
    Roots roots;
    makeFile(roots.l(L"sub\\a.txt"), "would overwrite");
    const std::string before = treeOf(outside);
    sync::SyncExecutor executor(roots.left.path().wstring(), target.wstring(), SyncExecutorSettings{true, {}});
    const SyncResult result = executor.execute({
        step(SyncActionKind::MkDir, L"", L"sub\\new"),
        step(SyncActionKind::MkDir, L"", L"sub"),
        step(SyncActionKind::CopyChanged, L"sub\\a.txt", L"sub\\a.txt", 15),
        step(SyncActionKind::CopyNew, L"sub\\a.txt", L"sub\\b.txt", 15),
        step(SyncActionKind::Rename, L"sub\\a.txt", L"moved.txt"),
        step(SyncActionKind::Delete, L"", L"sub\\a.txt"),
        step(SyncActionKind::Delete, L"", L"sub"),
    });
    ASSERT_EQ(result.errors.size(), 7u);
    for (const sync::SyncError& error : result.errors)
        EXPECT_EQ(error.message, "path passes through a reparse point - left unchanged");
    EXPECT_EQ(treeOf(outside), before);
    EXPECT_FALSE(fs::exists(target / L"moved.txt"));
}
#endif

TEST(RootsOverlap, SameOrNestedFoldersOverlapSiblingsDoNot) {
    TempFolder folder;
    fs::create_directories(folder.path() / L"d" / L"sub");
    fs::create_directories(folder.path() / L"d" / L"sub2");
    const std::wstring d = (folder.path() / L"d").wstring();
    const std::wstring sub = (folder.path() / L"d" / L"sub").wstring();
    const std::wstring sub2 = (folder.path() / L"d" / L"sub2").wstring();
    EXPECT_TRUE(sync::roots_overlap(sub, d));
    EXPECT_TRUE(sync::roots_overlap(d, sub));
    EXPECT_TRUE(sync::roots_overlap(d, d));
    EXPECT_TRUE(sync::roots_overlap(d, d + L"\\"));
    EXPECT_TRUE(sync::roots_overlap(d, (folder.path() / L"D" / L"sub" / L"..").wstring()));
    EXPECT_TRUE(sync::roots_overlap(sub, (folder.path() / L"D" / L"SUB").wstring()));
    EXPECT_FALSE(sync::roots_overlap(sub, sub2));
    EXPECT_FALSE(sync::roots_overlap(sub2, sub));
    // A root not made yet is taken by its full path.
    EXPECT_TRUE(sync::roots_overlap(d, d + L"\\later\\deeper"));
    EXPECT_FALSE(sync::roots_overlap(sub, d + L"\\sub-later"));
}

TEST(RootsOverlap, DriveAliasesOfOneFolderOverlap) {
    TempFolder folder;
    const std::wstring z = testing_support::z_drive_spelling(folder.path());
    if (z.empty())
        GTEST_SKIP() << "no second drive spelling outside Wine";
    fs::create_directories(folder.path() / L"inner");
    EXPECT_TRUE(sync::roots_overlap(folder.path().wstring(), z));
    EXPECT_TRUE(sync::roots_overlap(z + L"\\inner", folder.path().wstring()));
    // A target not made yet, spelled through the other drive, is still inside.
    EXPECT_TRUE(sync::roots_overlap(folder.path().wstring(), z + L"\\inner\\not-made\\yet"));
    EXPECT_FALSE(sync::roots_overlap((folder.path() / L"inner").wstring(), z + L"\\inner-not-made"));
}

TEST(RootsOverlap, AShortNameOfAFolderOverlapsItsLongName) {
    TempFolder folder;
    const fs::path long_name = folder.path() / L"a folder with a long name";
    fs::create_directories(long_name);
    std::wstring short_name(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(long_name.c_str(), short_name.data(), MAX_PATH);
    ASSERT_GT(length, 0u);
    short_name.resize(length);
    if (fs::path(short_name).filename() == long_name.filename())
        GTEST_SKIP() << "the file system gives this folder no short name";
    EXPECT_TRUE(sync::roots_overlap(long_name.wstring(), short_name));
    EXPECT_TRUE(sync::roots_overlap(long_name.wstring(), short_name + L"\\not-made\\yet"));
    EXPECT_TRUE(sync::roots_overlap(short_name + L"\\not-made", long_name.wstring()));
}

// Under Wine a root can resolve through another drive while a drive is being
// defined: roots nested as given still overlap, and roots that only resolve
// to one folder still do too.
TEST(RootsOverlap, EitherTheResolvedOrTheGivenPathsNestingIsEnough) {
    const sync::RootResolver elsewhere = [](const std::wstring& root) {
        return root.ends_with(L"sub") ? std::wstring(L"Y:\\share\\sub") : root;
    };
    EXPECT_TRUE(sync::roots_overlap(L"C:\\data\\d\\sub", L"C:\\data\\d", elsewhere));
    EXPECT_TRUE(sync::roots_overlap(L"C:\\data\\d", L"C:\\data\\d\\sub", elsewhere));

    const sync::RootResolver alias = [](const std::wstring& root) {
        return root.starts_with(L"Z:") ? L"C:" + root.substr(2) : root;
    };
    EXPECT_TRUE(sync::roots_overlap(L"C:\\data", L"Z:\\data\\in", alias));

    const sync::RootResolver same = [](const std::wstring& root) { return root; };
    EXPECT_FALSE(sync::roots_overlap(L"C:\\data\\a", L"C:\\data\\ab", same));
    EXPECT_FALSE(sync::roots_overlap(L"C:\\data\\a", L"Z:\\data\\a", same));
}

TEST(RootsOverlap, ExecuteRefusesOverlappingRootsWithOneErrorAndNoStep) {
    TempFolder folder;
    const fs::path d = folder.path() / L"d";
    makeFile(d / L"sub" / L"keep.txt", "keep");
    makeFile(d / L"extra.txt", "extra");
    const std::string before = treeOf(folder.path());
    sync::SyncExecutor executor((d / L"sub").wstring(), d.wstring(), SyncExecutorSettings{true, {}});
    const SyncResult result = executor.execute(
        {step(SyncActionKind::Delete, L"", L"extra.txt"), step(SyncActionKind::Delete, L"", L"sub\\keep.txt")});
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].kind, sync::kRootsError);
    EXPECT_NE(result.errors[0].message.find("roots overlap: \""), std::string::npos);
    EXPECT_EQ(result.deleted, 0u);
    EXPECT_EQ(treeOf(folder.path()), before);
}

// A network root: no recycle bin and no COM; deletions are permanent.
TEST(SyncExecutor, UncRootsAreNetworkRoots) {
    for (const std::wstring& root :
         {std::wstring(L"\\\\nosuchserver\\share\\dst"), std::wstring(L"\\\\?\\UNC\\nosuchserver\\share\\dst")}) {
        SCOPED_TRACE(str::to_utf8(root));
        TempFolder left;
        sync::SyncExecutor executor(left.path().wstring(), root, SyncExecutorSettings{false, {}});
        EXPECT_TRUE(executor.rightIsNetwork());
        EXPECT_FALSE(executor.comInitialised());
        const SyncResult withDelete = executor.execute({step(SyncActionKind::Delete, L"", L"x.txt")});
        EXPECT_TRUE(withDelete.deletionsPermanentOnNetwork);
        sync::SyncExecutor again(left.path().wstring(), root, SyncExecutorSettings{false, {}});
        EXPECT_FALSE(again.execute({step(SyncActionKind::MkDir, L"", L"d")}).deletionsPermanentOnNetwork);
    }
}

TEST(SyncExecutor, LocalRootUsesTheRecycleBinThroughCom) {
    Roots roots;
    const sync::SyncExecutor recycling = roots.executor(false);
    EXPECT_FALSE(recycling.rightIsNetwork());
    EXPECT_TRUE(recycling.comInitialised());
    EXPECT_FALSE(roots.executor(true).comInitialised());
}

TEST(SyncExecutor, RemoteDriveDeletesPermanently) {
    TempFolder share;
    testing_support::WineNetworkDrive drive(share.path());
    if (!drive.made())
        GTEST_SKIP() << "no network drive to test with: " << drive.failure();
    makeFile(share.path() / L"dst" / L"gone.txt", "gone");
    TempFolder left;
    sync::SyncExecutor executor(left.path().wstring(), drive.root() + L"dst", SyncExecutorSettings{false, {}});
    EXPECT_TRUE(executor.rightIsNetwork());
    EXPECT_FALSE(executor.comInitialised());
    const SyncResult result = executor.execute({step(SyncActionKind::Delete, L"", L"gone.txt")});
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(result.deleted, 1u);
    EXPECT_TRUE(result.deletionsPermanentOnNetwork);
    EXPECT_FALSE(fs::exists(share.path() / L"dst" / L"gone.txt"));
    if (!trashFiles().empty()) {
        EXPECT_FALSE(fs::exists(trashFiles() / L"gone.txt"));
    }
}

// A copy in the place of a folder the plan's deletions emptied.
SyncAction replacingFolder(SyncAction a) {
    a.expect = TargetExpectation::Folder;
    return a;
}

TEST(SyncExecutor, AFileAndAFolderOfOneNameReplaceEachOtherInBothModes) {
    for (const bool permanent : {true, false}) {
        Roots roots;
        makeFile(roots.l(L"x"), "file x");
        makeFile(roots.l(L"y\\b.txt"), "b");
        makeFile(roots.r(L"x\\a.txt"), "a");
        makeFile(roots.r(L"y"), "old y");
        const SyncResult result = roots.executor(permanent).execute({
            expecting(step(SyncActionKind::MkDir, L"", L"y"), roots.r(L"y")),
            expectingAbsent(step(SyncActionKind::CopyNew, L"y\\b.txt", L"y\\b.txt", 1)),
            expecting(step(SyncActionKind::Delete, L"", L"x\\a.txt"), roots.r(L"x\\a.txt")),
            replacingFolder(step(SyncActionKind::CopyNew, L"x", L"x", 6)),
        });
        EXPECT_TRUE(result.errors.empty()) << permanent << ": " << result.errors.front().message;
        EXPECT_EQ(result.dirsCreated, 1u);
        EXPECT_EQ(result.filesCopied, 2u);
        EXPECT_EQ(result.deleted, 1u);
        EXPECT_EQ(treeOf(roots.right.path()), "x=file x\ny/\ny/b.txt=b\n") << permanent;
    }
}

// Whatever a replacement cannot put in place, it does not take away: the
// entry stays as it was and no temporary is left.
TEST(SyncExecutor, NothingIsReplacedThatCannotBeReplacedAtOnce) {
    for (const bool permanent : {true, false}) {
        Roots roots;
        makeFile(roots.l(L"full"), "file");
        makeFile(roots.r(L"full\\keep.txt"), "keep");
        fs::create_directories(roots.r(L"empty"));
        makeFile(roots.r(L"changed"), "changed since");
        const SyncAction changed = expecting(step(SyncActionKind::MkDir, L"", L"changed"), roots.r(L"changed"));
        write_file(roots.r(L"changed"), "changed since the comparison");
        std::vector<SyncAction> plan = {
            changed,
            replacingFolder(step(SyncActionKind::CopyNew, L"full", L"full", 4)),
            replacingFolder(step(SyncActionKind::CopyNew, L"missing source", L"empty", 4)),
        };
        // Permanent deletion of a read-only file fails; the recycle bin takes it.
        if (permanent) {
            makeFile(roots.r(L"locked"), "locked");
            plan.push_back(expecting(step(SyncActionKind::MkDir, L"", L"locked"), roots.r(L"locked")));
            setReadOnly(roots.r(L"locked"), true);
        }
        const std::string before = treeOf(roots.right.path());
        const SyncResult result = roots.executor(permanent).execute(plan);
        EXPECT_EQ(result.errors.size(), plan.size()) << permanent;
        EXPECT_EQ(result.dirsCreated + result.filesCopied + result.deleted, 0u);
        EXPECT_EQ(treeOf(roots.right.path()), before) << permanent;
        if (permanent)
            setReadOnly(roots.r(L"locked"), false);
    }
}

}  // namespace

namespace {

// Two runs on one target: what the other run deleted first, before this one
// came to it or while it held the file, is not this run's deletion, nor an
// error; it is counted apart and named.
TEST(SyncExecutor, AFileAlreadyGoneIsNotCountedAsDeleted) {
    Roots roots;
    makeFile(roots.r(L"first.txt"), "1");
    makeFile(roots.r(L"held.txt"), "2");
    makeFile(roots.r(L"mine.txt"), "3");
    fs::remove(roots.r(L"first.txt"));
    SyncExecutorSettings settings{true, {}};
    // The other run marks it for deletion while this one holds it, checked.
    settings.hooks.beforeChange = [&](const SyncAction& step) {
        if (step.target != L"held.txt")
            return;
        const FileHandle other(CreateFileW(roots.r(L"held.txt").c_str(), DELETE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(other);
        FILE_DISPOSITION_INFO disposition{TRUE};
        ASSERT_TRUE(SetFileInformationByHandle(other.get(), FileDispositionInfo, &disposition, sizeof disposition));
    };
    sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
    const SyncResult result = executor.execute({
        expecting(step(SyncActionKind::Delete, L"", L"first.txt"), roots.r(L"mine.txt")),
        expecting(step(SyncActionKind::Delete, L"", L"held.txt"), roots.r(L"held.txt")),
        expecting(step(SyncActionKind::Delete, L"", L"mine.txt"), roots.r(L"mine.txt")),
    });
    EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : result.errors[0].message);
    EXPECT_EQ(treeOf(roots.right.path()), "");
    if (testing_support::running_under_wine()) {
        // Wine reports no pending deletion through a handle: the held file
        // counts as this run's.
        EXPECT_EQ(result.deleted + result.alreadyGone, 3u);
        EXPECT_GE(result.alreadyGone, 1u);
        return;
    }
    EXPECT_EQ(result.deleted, 1u);
    EXPECT_EQ(result.alreadyGone, 2u);
    ASSERT_EQ(result.gone.size(), 2u);
    EXPECT_EQ(fs::path(result.gone[0]), roots.r(L"first.txt"));
    EXPECT_EQ(fs::path(result.gone[1]), roots.r(L"held.txt"));
}

}  // namespace
