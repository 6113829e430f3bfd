#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "file/folder_listing.h"
#include "file/handle_changes.h"
#include "file/handle_facts.h"
#include "file/long_path.h"
#include "file/object_path.h"
#include "file/open_below.h"
#include "support/host_shell.h"
#include "support/temp_folder.h"
#include "support/wine.h"
#include "util/kernel_handle.h"
#include "util/str.h"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

namespace {

FileHandle open_folder(const fs::path& path) {
    return FileHandle(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

HandleFacts facts_of(HANDLE handle) {
    uint32_t error = 0;
    const std::optional<HandleFacts> facts = handle_facts(handle, error);
    EXPECT_TRUE(facts.has_value()) << error;
    return facts.value_or(HandleFacts{});
}

TEST(FinalPathWithin, APathIsWithinItsRootOnlyAtAnElementBoundary) {
    struct Case {
        const wchar_t* path;
        const wchar_t* root;
        bool within;
    };
    const Case cases[] = {
        {L"\\\\?\\C:\\data", L"\\\\?\\C:\\data", true},
        {L"\\\\?\\C:\\data\\sub\\f.txt", L"\\\\?\\C:\\data", true},
        {L"\\\\?\\c:\\DATA\\sub", L"\\\\?\\C:\\data", true},
        {L"\\\\?\\C:\\data\\sub", L"\\\\?\\C:\\data\\", true},
        {L"\\\\?\\C:\\x", L"\\\\?\\C:\\", true},
        {L"\\\\?\\C:\\database", L"\\\\?\\C:\\data", false},
        {L"\\\\?\\C:\\dat", L"\\\\?\\C:\\data", false},
        {L"\\\\?\\D:\\data\\sub", L"\\\\?\\C:\\data", false},
        {L"\\\\?\\C:\\data", L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(final_path_within(c.path, c.root), c.within)
            << str::to_utf8(c.path) << " in " << str::to_utf8(c.root);
}

// Names of every length are given through a folder's handle, also one of a
// single character (shorter than the request's own structure), and a rename
// never replaces a file unless asked to.
TEST(HandleChanges, RenameIntoAFolderByItsHandle) {
    TempFolder folder;
    fs::create_directories(folder.path() / L"sub");
    const FileHandle sub = open_folder(folder.path() / L"sub");
    ASSERT_TRUE(sub);
    write_file(folder.path() / L"taken", "taken");
    for (const std::wstring name : {L"x", L"a rather longer name.txt"}) {
        SCOPED_TRACE(str::to_utf8(name));
        write_file(folder.path() / L"moving", "moving");
        const FileHandle root = open_folder(folder.path());
        BelowOpen moving =
            open_below(root.get(), L"moving", DELETE | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, BelowDisposition::Open, BelowKind::File);
        ASSERT_TRUE(moving.handle) << moving.error;
        EXPECT_EQ(rename_into(moving.handle.get(), root.get(), L"taken", false),
                  static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
        EXPECT_EQ(rename_into(moving.handle.get(), sub.get(), name, false), static_cast<uint32_t>(ERROR_SUCCESS));
        moving.handle.reset();
        EXPECT_EQ(read_file(folder.path() / L"sub" / name), "moving");
        EXPECT_EQ(read_file(folder.path() / L"taken"), "taken");
    }
}

TEST(HandleChanges, ADeletionMarkedOnAHandleHappensWhenItCloses) {
    TempFolder folder;
    write_file(folder.path() / L"doomed.txt", "doomed");
    fs::create_directories(folder.path() / L"full");
    write_file(folder.path() / L"full" / L"inner.txt", "inner");
    fs::create_directories(folder.path() / L"empty");
    const FileHandle root = open_folder(folder.path());
    constexpr uint32_t kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    constexpr uint32_t kAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY;
    uint32_t error = 0;
    BelowOpen full = open_below(root.get(), L"full", kAccess, kShare, BelowDisposition::Open, BelowKind::Any);
    ASSERT_TRUE(full.handle);
    EXPECT_FALSE(folder_handle_empty(full.handle.get(), error));
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_DIR_NOT_EMPTY));
    for (const wchar_t* name : {L"doomed.txt", L"empty"}) {
        SCOPED_TRACE(str::to_utf8(name));
        BelowOpen doomed = open_below(root.get(), name, kAccess, kShare, BelowDisposition::Open, BelowKind::Any);
        ASSERT_TRUE(doomed.handle) << doomed.error;
        if (facts_of(doomed.handle.get()).folder()) {
            EXPECT_TRUE(folder_handle_empty(doomed.handle.get(), error)) << error;
        }
        EXPECT_EQ(mark_for_deletion(doomed.handle.get()), static_cast<uint32_t>(ERROR_SUCCESS));
        doomed.handle.reset();
        EXPECT_FALSE(fs::exists(folder.path() / name));
    }
    EXPECT_TRUE(fs::exists(folder.path() / L"full" / L"inner.txt"));
}

// What a handle tells of its object, and how the folder's listing shows it:
// by name in any case, with the index the handle has; a missing name or
// another object is not shown as it.
TEST(HandleFacts, AFolderListsWhatItsHandlesOpen) {
    TempFolder folder;
    write_file(folder.path() / L"File.txt", "twelve bytes");
    write_file(folder.path() / L"other.txt", "other");
    fs::create_directories(folder.path() / L"sub");
    const FileHandle root = open_folder(folder.path());
    constexpr uint32_t kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const BelowOpen file =
        open_below(root.get(), L"file.TXT", FILE_READ_ATTRIBUTES, kShare, BelowDisposition::Open, BelowKind::Any);
    ASSERT_TRUE(file.handle) << file.error;
    const HandleFacts facts = facts_of(file.handle.get());
    EXPECT_EQ(facts.size, 12u);
    EXPECT_FALSE(facts.folder());
    EXPECT_TRUE(listed_as(root.get(), L"File.txt", facts));
    EXPECT_TRUE(listed_as(root.get(), L"FILE.TXT", facts));
    EXPECT_FALSE(listed_as(root.get(), L"other.txt", facts));
    EXPECT_FALSE(listed_as(root.get(), L"missing.txt", facts));
    std::map<std::wstring, ListedEntry> listed;
    EXPECT_TRUE(list_folder(root.get(), 10,
                            [&](std::wstring_view name, const ListedEntry& entry) { listed.emplace(name, entry); }));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[L"File.txt"].index, facts.fileIndex);
    EXPECT_FALSE(listed[L"sub"].link);
    EXPECT_FALSE(list_folder(root.get(), 2, [](std::wstring_view, const ListedEntry&) {}));
    uint32_t error = 0;
    const std::wstring path = final_path_of(file.handle.get(), error);
    EXPECT_TRUE(final_path_within(path, final_path_of(root.get(), error))) << str::to_utf8(path);
    const BelowOpen missing =
        open_below(root.get(), L"missing.txt", FILE_READ_ATTRIBUTES, kShare, BelowDisposition::Open, BelowKind::Any);
    EXPECT_EQ(missing.error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    const BelowOpen notAFolder =
        open_below(root.get(), L"File.txt", FILE_READ_ATTRIBUTES, kShare, BelowDisposition::Open, BelowKind::Folder);
    EXPECT_EQ(notAFolder.error, static_cast<uint32_t>(ERROR_DIRECTORY));
}

// An object name as Windows gives it (the volume's device), as Wine gives it
// ("\\??\\"), or a share's, in the extended-length form; a device no drive
// letter names gives none.
TEST(ObjectPath, NamesTheDriveOrShareAnObjectLiesOn) {
    DriveDevices drives;
    drives[2] = L"\\Device\\HarddiskVolume3";
    drives[3] = L"\\Device\\HarddiskVolume1";
    drives[4] = L"\\Device\\HarddiskVolume3\\mounted";  // a subst drive inside C:
    struct Case {
        const wchar_t* name;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"\\??\\Z:\\tmp\\dst ", L"\\\\?\\Z:\\tmp\\dst "},
        {L"\\??\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
        {L"\\Device\\Mup\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
        {L"\\Device\\HarddiskVolume3\\data\\a.txt", L"\\\\?\\C:\\data\\a.txt"},
        {L"\\device\\harddiskvolume1\\x", L"\\\\?\\D:\\x"},
        {L"\\Device\\HarddiskVolume3", L"\\\\?\\C:\\"},
        {L"\\Device\\HarddiskVolume3\\mounted\\b", L"\\\\?\\E:\\b"},
        {L"\\Device\\HarddiskVolume31\\x", L""},
        {L"\\Device\\NamedPipe\\pipe", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extended_path_of_object_name(c.name, drives), c.path) << str::to_utf8(c.name);
}

// A final path is read at any length: past MAX_PATH Wine's own call gives up
// whatever its buffer, and the object's name is asked instead.
TEST(FinalPath, IsReadAtAnyLength) {
    TempFolder folder;
    std::wstring path = toExtendedLengthPath(folder.path().wstring());
    for (int level = 0; path.size() < 400; ++level) {
        path += L"\\level " + std::to_wstring(level) + L" " + std::wstring(40, L'x');
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
    }
    path += L"\\file.txt";
    write_file(path, "deep");
    const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(file);
    uint32_t error = 0;
    EXPECT_TRUE(same_final_path(final_path_of(file.get(), error), path)) << error;
    uint32_t objectError = 0;
    EXPECT_TRUE(same_final_path(object_path_of(file.get(), objectError), path)) << objectError;
}

// Final paths name one place whatever the case, and whatever dots and spaces
// end a name, which Wine's leave out: "\\?\\C:\\src \\a" is given as
// "\\?\\C:\\src \\a", but its folder as "\\?\\C:\\src".
TEST(FinalPath, NamesAreOneWhateverEndsThem) {
    EXPECT_TRUE(same_final_path(L"\\\\?\\C:\\src", L"\\\\?\\c:\\SRC \\"));
    EXPECT_TRUE(same_final_path(L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\a.\\b . "));
    EXPECT_FALSE(same_final_path(L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\a\\bc"));
    EXPECT_FALSE(same_final_path(L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\a\\b\\c"));
    EXPECT_FALSE(same_final_path(L"\\\\?\\C:\\a", L"\\\\?\\D:\\a"));
    EXPECT_TRUE(final_path_within(L"\\\\?\\C:\\src \\a.txt", L"\\\\?\\C:\\src"));
    EXPECT_TRUE(final_path_within(L"\\\\?\\C:\\dot\\a.txt", L"\\\\?\\C:\\dot."));
    EXPECT_FALSE(final_path_within(L"\\\\?\\C:\\srcx\\a.txt", L"\\\\?\\C:\\src"));
}

// An entry of a folder whose name ends in a space or a dot, opened through
// its folder, lies at its own name, beside a folder of the name without
// that end or alone; a name of its own that ends so, too.
TEST(FinalPlace, AnEntryOfAFolderNamedWithADotOrSpaceAtTheEndIsItsOwn) {
    TempFolder folder;
    const std::wstring base = toExtendedLengthPath(folder.path().wstring()) + L"\\";
    for (const std::wstring_view ending : {L" ", L".", L" . "}) {
        for (const bool twin : {true, false}) {
            const std::wstring name = std::wstring(L"dst") + (twin ? L"1" : L"2") + std::wstring(ending);
            SCOPED_TRACE(str::to_utf8(name) + (twin ? " beside its twin" : " alone"));
            const std::wstring twinPath = base + name.substr(0, name.find_last_not_of(L". ") + 1);
            if (twin && CreateDirectoryW(twinPath.c_str(), nullptr))
                write_file(twinPath + L"\\a.txt", "twin");
            ASSERT_TRUE(CreateDirectoryW((base + name).c_str(), nullptr)) << GetLastError();
            write_file(base + name + L"\\a.txt", "own");
            ASSERT_TRUE(CreateDirectoryW((base + name + L"\\sub" + std::wstring(ending)).c_str(), nullptr));
            const FileHandle root = open_folder(base + name);
            ASSERT_TRUE(root);
            uint32_t error = 0;
            const std::wstring rootFinal = final_path_of(root.get(), error);
            constexpr uint32_t kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
            for (const std::wstring& entry : {std::wstring(L"a.txt"), L"sub" + std::wstring(ending)}) {
                const BelowOpen opened =
                    open_below(root.get(), entry, FILE_READ_ATTRIBUTES, kShare, BelowDisposition::Open, BelowKind::Any);
                ASSERT_TRUE(opened.handle) << opened.error;
                EXPECT_EQ(final_place(opened.handle.get(), rootFinal, root.get(), entry, error), FinalPlace::Own)
                    << str::to_utf8(entry);
                uint32_t code = 0;
                EXPECT_TRUE(final_path_within(final_path_of(opened.handle.get(), code), rootFinal));
            }
            RemoveDirectoryW((base + name + L"\\sub" + std::wstring(ending)).c_str());
            DeleteFileW((base + name + L"\\a.txt").c_str());
            RemoveDirectoryW((base + name).c_str());
        }
    }
}

// Under Wine a host's link beside the file it leads to, its name that file's
// with a dot at the end, lists as a plain file with the file's index and
// opens as the file, whose final path leaves the dot out as it would for the
// link's own: the listing shows two names of one file, and the link is no
// entry of its own.
TEST(FinalPlace, ALinkBesideItsTargetUnderTheNameWithADotIsNotItsOwn) {
    if (!testing_support::running_under_wine())
        GTEST_SKIP() << "links that list as plain files are made by the host below Wine";
    TempFolder folder;
    write_file(folder.path() / L"t.txt", "target");
    write_file(folder.path() / L"other.txt", "other");
    const std::wstring base = toExtendedLengthPath(folder.path().wstring()) + L"\\";
    ASSERT_TRUE(
        testing_support::run_host_shell("ln -s t.txt " + testing_support::host_quoted(folder.path()) + "/t.txt."));
    ASSERT_TRUE(CopyFileW((base + L"other.txt").c_str(), (base + L"o.txt.").c_str(), TRUE));
    const FileHandle root = open_folder(folder.path());
    uint32_t error = 0;
    const std::wstring rootFinal = final_path_of(root.get(), error);
    constexpr uint32_t kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const BelowOpen link =
        open_below(root.get(), L"t.txt.", FILE_READ_ATTRIBUTES, kShare, BelowDisposition::Open, BelowKind::Any);
    ASSERT_TRUE(link.handle) << link.error;
    EXPECT_EQ(final_place(link.handle.get(), rootFinal, root.get(), L"t.txt.", error), FinalPlace::Elsewhere);
    // A file of its own under such a name, beside another file of the name
    // without the dot, is its own.
    write_file(folder.path() / L"o.txt", "o");
    const BelowOpen own =
        open_below(root.get(), L"o.txt.", FILE_READ_ATTRIBUTES, kShare, BelowDisposition::Open, BelowKind::Any);
    ASSERT_TRUE(own.handle) << own.error;
    EXPECT_EQ(final_place(own.handle.get(), rootFinal, root.get(), L"o.txt.", error), FinalPlace::Own);
    testing_support::run_host_shell("rm -f " + testing_support::host_quoted(folder.path()) + "/t.txt.");
    DeleteFileW((base + L"o.txt.").c_str());
}

}  // namespace
