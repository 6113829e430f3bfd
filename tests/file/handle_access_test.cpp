#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "file/folder_listing.h"
#include "file/handle_changes.h"
#include "file/handle_facts.h"
#include "file/open_below.h"
#include "support/temp_folder.h"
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

}  // namespace
