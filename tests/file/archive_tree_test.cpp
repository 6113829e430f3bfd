/*
 * Checks how ArchiveTree turns archive members, inserted one at a time, into a flat list of
 * entries linked to their parent folders. The tests build members with member(), pass them to
 * insert() on a tree bound to a vector, then compare the returned placements, the fields of the
 * entries, or the list rendered by shownPaths(). The order of inserts is part of each scenario,
 * because folders are listed as soon as a member needs them and later members of the same name
 * meet what is already there.
 */
#include "file/archive_tree.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "file/not_entered_reason.h"
#include "util/str.h"

namespace {

// A folder's relPath already includes its own name, while a file is shown by its parent's relPath
// plus its name, or by the bare name at the top level. The trailing backslash keeps a folder x
// distinct from a file x in the expected lists.
std::wstring shownPath(const FF& entry) {
    if (entry.isFolder())
        return entry.relPath + L"\\";
    return entry.parent ? entry.parent->relPath + L"\\" + entry.name : entry.name;
}

std::vector<std::wstring> shownPaths(const std::vector<FFPtr>& entries) {
    std::vector<std::wstring> paths;
    for (const FFPtr& entry : entries)
        paths.push_back(shownPath(*entry));
    return paths;
}

// A trailing backslash in the path makes the member a folder. Date 0 stands for a member without a
// time: timeValid is then false and the time word is 0 as well.
ArchiveMember member(std::wstring_view path, uint32_t date = 0) {
    ArchiveMember m;
    m.path = path;
    m.isFolder = path.ends_with(L'\\');
    m.size = 5;
    m.timeValid = date != 0;
    m.date = date;
    m.time = date != 0 ? packTimeWord(10, 0, 0) : 0;
    return m;
}

bool listedFile(const ArchiveTree::Placed& placed) {
    return placed.placement == ArchiveTree::Placement::File;
}

TEST(ArchiveTree, FoldersMergeByNameAndParentWhateverTheOrderALaterFileTakesTheEarliersPlace) {
    std::vector<FFPtr> entries;
    ArchiveTree tree(entries, "", INT_MAX);
    const uint32_t early = packDateWord(2020, 1, 2);
    const uint32_t late = packDateWord(2023, 4, 5);
    EXPECT_TRUE(listedFile(tree.insert(member(L"a\\x.txt", early))));
    EXPECT_TRUE(listedFile(tree.insert(member(L"b\\a\\y.txt"))));
    EXPECT_TRUE(listedFile(tree.insert(member(L"a\\z.txt"))));
    EXPECT_EQ(tree.insert(member(L"a\\", late)).placement, ArchiveTree::Placement::Folder);
    // Size 9 and the late date differ from the first a\x.txt (size 5, early date), so the checks
    // below can tell which of the two the entry holds.
    ArchiveMember again = member(L"a\\x.txt", late);
    again.size = 9;
    const ArchiveTree::Placed second = tree.insert(again);
    EXPECT_EQ(tree.insert(member(L"b\\")).placement, ArchiveTree::Placement::Folder);

    const std::vector<std::wstring> expected = {L"a\\", L"a\\x.txt", L"b\\", L"b\\a\\", L"b\\a\\y.txt",
                                                L"a\\z.txt"};
    EXPECT_EQ(shownPaths(entries), expected);
    // The later a\x.txt stands where the earlier one was, with its own size and time.
    ASSERT_TRUE(listedFile(second));
    EXPECT_EQ(second.position, 1u);
    EXPECT_EQ(entries[1]->size, 9u);
    EXPECT_EQ(entries[1]->date, late);
    EXPECT_EQ(entries[1]->parent, entries[0]);
    EXPECT_EQ(tree.findFile(L"a\\x.txt"), 1u);
    EXPECT_EQ(tree.findFile(L"b\\a\\y.txt"), 4u);
    // Only the full path of a listed file is found: not a folder with or without its backslash, a
    // bare name, a path that skips a folder, or one that runs through a file.
    for (const wchar_t* none : {L"a", L"a\\", L"x.txt", L"b\\y.txt", L"a\\x.txt\\c"})
        EXPECT_EQ(tree.findFile(none), ArchiveTree::kNoEntry) << str::to_utf8(none);
    // The folder made on the way takes the time of the archive's own entry
    // for it; a folder entry without time leaves the one it has.
    EXPECT_EQ(entries[0]->date, late);
    EXPECT_EQ(entries[2]->date, 0u);
    // Folder a inside b is a separate entry from the top-level a at index 0, although the names
    // match.
    EXPECT_EQ(entries[4]->parent, entries[3]);
    EXPECT_EQ(entries[3]->parent, entries[2]);
}

// One name in a folder holds one entry, as the extracting tools leave it: a
// folder member takes a file's name, a file takes an empty folder's, and
// neither a file over a folder that holds members nor a member below a file
// is listed.
TEST(ArchiveTree, AFileAndAFolderOfOneNameLeaveWhatExtractingLeaves) {
    using P = ArchiveTree::Placement;
    // placements[i] is the result of inserting members[i]; expected is the list after all of them.
    struct NameCase {
        const char* what;
        int32_t levels;
        std::vector<const wchar_t*> members;
        std::vector<P> placements;
        std::vector<std::wstring> expected;
    };
    const NameCase cases[] = {
        {"a folder member replaces a file", INT_MAX, {L"x", L"x\\"}, {P::File, P::Folder}, {L"x\\"}},
        {"then holds members",
         INT_MAX,
         {L"x", L"x\\", L"x\\in.txt"},
         {P::File, P::Folder, P::File},
         {L"x\\", L"x\\in.txt"}},
        {"a file replaces an empty folder", INT_MAX, {L"x\\", L"x"}, {P::Folder, P::File}, {L"x"}},
        {"but not one holding members", INT_MAX, {L"x\\in.txt", L"x"}, {P::File, P::NameTaken}, {L"x\\", L"x\\in.txt"}},
        {"nor one holding members left out by the level", 0, {L"x\\deep\\in.txt", L"x"}, {P::LeftOut, P::NameTaken},
         {L"x\\"}},
        {"no member below a file",
         INT_MAX,
         {L"x", L"x\\in.txt", L"x\\sub\\"},
         {P::File, P::NameTaken, P::NameTaken},
         {L"x"}},
        {"a file over a folder elsewhere is another name", INT_MAX, {L"x\\y\\", L"y"}, {P::Folder, P::File},
         {L"x\\", L"x\\y\\", L"y"}},
    };
    for (const NameCase& c : cases) {
        std::vector<FFPtr> entries;
        ArchiveTree tree(entries, "", c.levels);
        std::vector<P> placements;
        for (const wchar_t* path : c.members)
            placements.push_back(tree.insert(member(path)).placement);
        EXPECT_EQ(placements, c.placements) << c.what;
        EXPECT_EQ(shownPaths(entries), c.expected) << c.what;
    }
}

TEST(ArchiveTree, FoldersAlreadyListedAreFoundAgain) {
    std::vector<FFPtr> entries;
    {
        ArchiveTree first(entries, "", INT_MAX);
        first.insert(member(L"a\\x.txt"));
    }
    ArchiveTree second(entries, "", INT_MAX);
    second.insert(member(L"a\\y.txt"));
    second.insert(member(L"a\\x.txt"));
    const std::vector<std::wstring> expected = {L"a\\", L"a\\x.txt", L"a\\y.txt"};
    EXPECT_EQ(shownPaths(entries), expected);
}

TEST(ArchiveTree, LevelLimitAndMasksLeaveOutWhatTheyName) {
    struct LimitCase {
        const char* masks;
        int32_t levels;
        std::vector<std::wstring> expected;
    };
    const LimitCase cases[] = {
        {"", 0, {L"top.txt", L"a\\"}},
        {"", 1, {L"top.txt", L"a\\", L"a\\b\\", L"a\\in.txt"}},
        {"b", INT_MAX, {L"top.txt", L"a\\", L"a\\in.txt"}},
        {"*.txt", INT_MAX, {L"a\\", L"a\\b\\"}},
        {"a\\", INT_MAX, {L"top.txt"}},
    };
    for (const LimitCase& c : cases) {
        std::vector<FFPtr> entries;
        ArchiveTree tree(entries, c.masks, c.levels);
        for (const wchar_t* path : {L"top.txt", L"a\\b\\deep.txt", L"a\\in.txt"})
            tree.insert(member(path));
        EXPECT_EQ(shownPaths(entries), c.expected) << c.masks << " " << c.levels;
    }
}

// What lies below the level limit is not listed, so the folder at the limit
// holding it says it was not entered, as a folder tree's does; a comparison
// then never takes two archives that differ down there for equal ones.
TEST(ArchiveTree, AFolderAtTheLevelLimitHoldingMembersBelowItIsNotEntered) {
    std::wstring deepFolders;
    for (int level = 0; level < 101; ++level)
        deepFolders += L"d\\";
    // The file lies below 101 folders, one more than limit 99 lists, since levels count from 0.
    const std::wstring deepFile = deepFolders + L"f.txt";
    // The folder at level 99: the hundredth.
    const std::wstring levelLimitFolder = deepFolders.substr(0, 2 * 100);
    struct DepthCase {
        const char* what;
        int32_t levels;
        std::vector<std::wstring> members;
        std::vector<std::wstring> notEntered;
        size_t listed;
    };
    const DepthCase cases[] = {
        {"a file below the limit, without folder entries", 1, {L"a\\b\\c\\f.txt"}, {L"a\\b\\"}, 2},
        {"with folder entries", 1, {L"a\\", L"a\\b\\", L"a\\b\\c\\", L"a\\b\\c\\f.txt"}, {L"a\\b\\"}, 2},
        {"a folder entry below the limit", 1, {L"a\\b\\c\\"}, {L"a\\b\\"}, 2},
        {"the folder's own entry after the member", 1, {L"a\\b\\c\\f.txt", L"a\\b\\"}, {L"a\\b\\"}, 2},
        {"a file in the folder at the limit", 1, {L"a\\b\\f.txt"}, {L"a\\b\\"}, 2},
        {"an empty folder and a file at the limit", 1, {L"a\\b\\", L"a\\f.txt"}, {}, 3},
        {"no subfolders: nothing is entered", 0, {L"a\\f.txt", L"top.txt"}, {}, 2},
        {"101 folders deep at the default limit", 99, {deepFile}, {levelLimitFolder}, 100},
    };
    for (const DepthCase& c : cases) {
        std::vector<FFPtr> entries;
        ArchiveTree tree(entries, "", c.levels);
        for (const std::wstring& path : c.members)
            tree.insert(member(path));
        std::vector<std::wstring> notEntered;
        // Every entry is examined, so a mark on a folder the case doesn't name fails as well.
        for (const FFPtr& entry : entries)
            if (entry->notEntered != not_entered_reason::kEntered) {
                EXPECT_EQ(entry->notEntered, not_entered_reason::kLevelLimit) << c.what;
                notEntered.push_back(shownPath(*entry));
            }
        EXPECT_EQ(notEntered, c.notEntered) << c.what;
        EXPECT_EQ(entries.size(), c.listed) << c.what;
    }
}

TEST(ArchiveTree, SizesFitTheEntryFields) {
    std::vector<FFPtr> entries;
    ArchiveTree tree(entries, "", INT_MAX);
    ArchiveMember big = member(L"big.bin");
    // 3221225472 bytes exceeds the signed 32-bit maximum of 2147483647. The full value must
    // survive in size, while size32 is expected to be 0 and not a wrapped number. The ull suffix
    // keeps the shift itself from overflowing int.
    big.size = 3ull << 30;
    const ArchiveTree::Placed placed = tree.insert(big);
    // Stops the test here on failure, before position is used as an index.
    ASSERT_TRUE(listedFile(placed));
    const FF* file = entries[placed.position].get();
    EXPECT_EQ(file->size, 3ull << 30);
    EXPECT_EQ(file->size32, 0);
    EXPECT_EQ(file->attributes, 0u);
}

}  // namespace
