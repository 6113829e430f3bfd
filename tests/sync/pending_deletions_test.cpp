// Deletions confirmed together by one listing of each folder: one that was
// not made is found, and a deletion of a folder waits for those inside it.
#include "sync/pending_deletions.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file/handle_changes.h"
#include "file/open_below.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using sync::PendingDeletions;
using testing_support::TempFolder;
using testing_support::write_file;

void make_file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    write_file(path, "x");
}

constexpr uint32_t kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileHandle open_folder_handle(const fs::path& path) {
    return FileHandle(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES, kShareAll,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Opens `name` in the folder; deletes it through that handle when asked to,
// and returns what the pending list is told.
PendingDeletions::Deletion delete_below(HANDLE folder, const std::wstring& name, bool reallyDelete) {
    BelowOpen opened =
        open_below(folder, name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, BelowDisposition::Open, BelowKind::Any);
    EXPECT_TRUE(opened.handle) << str::to_utf8(name) << ": " << opened.error;
    uint32_t error = 0;
    const std::optional<HandleFacts> facts = handle_facts(opened.handle.get(), error);
    EXPECT_TRUE(facts.has_value());
    if (reallyDelete) {
        EXPECT_EQ(mark_for_deletion(opened.handle.get()), static_cast<uint32_t>(ERROR_SUCCESS));
    }
    PendingDeletions::Deletion deletion;
    deletion.path = name;
    deletion.name = name;
    deletion.object = facts.value_or(HandleFacts{});
    return deletion;
}

}  // namespace

// Many deletions in two folders, one of them not made (as when the system's
// own deletion by path went elsewhere): only that one comes back.
TEST(PendingDeletions, OneListingAFolderFindsTheDeletionThatWasNotMade) {
    TempFolder root;
    for (const wchar_t* folder : {L"a", L"b"})
        for (int i = 0; i < 50; ++i)
            make_file(root.path() / folder / (L"f" + std::to_wstring(i) + L".txt"));
    const FileHandle a = open_folder_handle(root.path() / L"a");
    const FileHandle b = open_folder_handle(root.path() / L"b");
    ASSERT_TRUE(a && b);
    PendingDeletions pending;
    for (int i = 0; i < 50; ++i) {
        const std::wstring name = L"f" + std::to_wstring(i) + L".txt";
        pending.add(L"a", a.get(), delete_below(a.get(), name, true));
        pending.add(L"b", b.get(), delete_below(b.get(), name, i != 17));
    }
    EXPECT_FALSE(pending.empty());
    const std::vector<PendingDeletions::Deletion> stillThere = pending.confirm();
    ASSERT_EQ(stillThere.size(), 1u);
    EXPECT_EQ(stillThere[0].name, L"f17.txt");
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(fs::is_empty(root.path() / L"a"));
    EXPECT_TRUE(fs::exists(root.path() / L"b" / L"f17.txt"));
}

// A deletion of a folder (or of one above it) waits for the deletions inside
// it to be confirmed; a sibling whose name begins the same does not.
TEST(PendingDeletions, AFolderIsDeletedOnlyAfterTheDeletionsInsideIt) {
    TempFolder root;
    for (const wchar_t* folder : {L"a b", L"a\\c", L"d"})
        make_file(root.path() / folder / L"f.txt");
    PendingDeletions pending;
    std::vector<FileHandle> folders;
    for (const wchar_t* folder : {L"a b", L"a\\c"}) {
        folders.push_back(open_folder_handle(root.path() / folder));
        pending.add(folder, folders.back().get(), delete_below(folders.back().get(), L"f.txt", true));
    }
    const struct {
        const wchar_t* target;
        bool waits;
    } cases[] = {{L"a", true},    {L"A", true},  {L"a\\c", true}, {L"a b", true}, {L"a\\c\\e", false},
                 {L"d", false},   {L"a\\b", false}, {L"", true},  {L"a b c", false}};
    for (const auto& c : cases)
        EXPECT_EQ(pending.waitIn(c.target), c.waits) << str::to_utf8(c.target);
    EXPECT_TRUE(pending.confirm().empty());
    EXPECT_FALSE(pending.waitIn(L"a"));
}
