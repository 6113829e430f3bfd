#include "file/archive_tree.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "util/str.h"

namespace {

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

TEST(ArchiveTree, FoldersMergeByNameAndParentWhateverTheOrderFilesNever) {
    std::vector<FFPtr> entries;
    ArchiveTree tree(entries, "", INT_MAX);
    const uint32_t early = packDateWord(2020, 1, 2);
    const uint32_t late = packDateWord(2023, 4, 5);
    EXPECT_NE(tree.insert(member(L"a\\x.txt", early)), nullptr);
    EXPECT_NE(tree.insert(member(L"b\\a\\y.txt")), nullptr);
    EXPECT_NE(tree.insert(member(L"a\\z.txt")), nullptr);
    EXPECT_EQ(tree.insert(member(L"a\\", late)), nullptr);
    EXPECT_NE(tree.insert(member(L"a\\x.txt")), nullptr);
    EXPECT_EQ(tree.insert(member(L"b\\")), nullptr);

    const std::vector<std::wstring> expected = {L"a\\",     L"a\\x.txt",   L"b\\",       L"b\\a\\",
                                                L"b\\a\\y.txt", L"a\\z.txt", L"a\\x.txt"};
    EXPECT_EQ(shownPaths(entries), expected);
    // The folder made on the way takes the time of the archive's own entry
    // for it; a folder entry without time leaves the one it has.
    EXPECT_EQ(entries[0]->date, late);
    EXPECT_EQ(entries[2]->date, 0u);
    EXPECT_EQ(entries[4]->parent, entries[3]);
    EXPECT_EQ(entries[3]->parent, entries[2]);
}

TEST(ArchiveTree, FoldersAlreadyListedAreFoundAgain) {
    std::vector<FFPtr> entries;
    {
        ArchiveTree first(entries, "", INT_MAX);
        first.insert(member(L"a\\x.txt"));
    }
    ArchiveTree second(entries, "", INT_MAX);
    second.insert(member(L"a\\y.txt"));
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

TEST(ArchiveTree, SizesFitTheEntryFields) {
    std::vector<FFPtr> entries;
    ArchiveTree tree(entries, "", INT_MAX);
    ArchiveMember big = member(L"big.bin");
    big.size = 3ull << 30;
    FF* file = tree.insert(big);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, 3ull << 30);
    EXPECT_EQ(file->size32, 0);
    EXPECT_EQ(file->attributes, 0u);
}

}  // namespace
