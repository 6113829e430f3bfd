/*
 * Pins down the stored text of a preset and the path rules used to compare and show it. serialize
 * and parse must agree on five fields separated by four bars, and loadAll turns the entries of a
 * HistoryList into presets. equals works on folded paths and patterns; the comparablePath table
 * gives the folding in detail, and shortName has a table of its own.
 */
#include "settings/path_preset.h"

#include <gtest/gtest.h>

#include "settings/history_list.h"

namespace {

TEST(PathPreset, SerializeReplacesBarsInsideFields) {
    // The bar separates fields, so one inside the name would shift every later field. It becomes
    // an underscore and does not come back: "a|b" is read as "a_b".
    const PathPreset preset{"a|b", "C:\\x", "D:\\y", "*.obj", ""};
    EXPECT_EQ(preset.serialize(), "a_b|C:\\x|D:\\y|*.obj|");
    const auto back = PathPreset::parse(preset.serialize());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, "a_b");
    EXPECT_EQ(back->rightPath, "D:\\y");
    EXPECT_EQ(back->rightExclude, "");
}

struct ParseCase {
    const char* text;
    bool isPreset;
};

class PresetParse : public testing::TestWithParam<ParseCase> {};

// An empty field still needs its bar: "n||r||" passes with a name and only a right path.
TEST_P(PresetParse, AcceptsExactlyFourBarsANameAndAPath) {
    EXPECT_EQ(PathPreset::parse(GetParam().text).has_value(), GetParam().isPreset) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, PresetParse, testing::Values(
    ParseCase{"n|l|r|lx|rx", true},
    ParseCase{"n|l||lx|rx", true},
    ParseCase{"n||r||", true},
    ParseCase{"n|l|r|lx|rx|", false},   // five bars
    ParseCase{"n|l|r", false},          // two bars
    ParseCase{"n|l|r|lx", false},
    ParseCase{"n|||lx|rx", false},      // both paths empty
    ParseCase{"|l|r||", false},         // no name
    ParseCase{"", false}));

TEST(PathPreset, LoadAllSkipsWhatDoesNotParse) {
    HistoryList list("Preset", 20);
    // The entry added last comes out first, so "first" is added after "second".
    list.add("second|C:\\b|||");
    list.add("garbage");
    list.add("first|C:\\a|D:\\a||");
    const auto presets = PathPreset::loadAll(list);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].name, "first");
    EXPECT_EQ(presets[1].name, "second");
}

TEST(PathPreset, EqualsComparesFoldedPathsAndPatterns) {
    // The names differ on purpose: they take no part in equality. A pattern of one tab equals an
    // empty one.
    const PathPreset a{"one", "C:\\Src\\*.*", "c:/dst/", " *.OBJ ", ""};
    const PathPreset b{"two", "c:/src/", "  C:\\DST  ", "*.obj", "\t"};
    EXPECT_TRUE(a.equals(b));
    const PathPreset c{"one", "C:\\Src\\Sub", "c:/dst/", "*.obj", ""};
    EXPECT_FALSE(a.equals(c));
}

struct PathCase {
    const char* path;
    const wchar_t* comparable;
};

class ComparablePath : public testing::TestWithParam<PathCase> {};

TEST_P(ComparablePath, Normalises) {
    EXPECT_EQ(PathPreset::comparablePath(GetParam().path), GetParam().comparable);
}

INSTANTIATE_TEST_SUITE_P(Table, ComparablePath, testing::Values(
    PathCase{"C:\\Src\\*.*", L"c:\\src"},
    PathCase{"c:/src/", L"c:\\src"},
    PathCase{"  C:\\SRC  ", L"c:\\src"},
    PathCase{"C:\\", L"c:"},
    PathCase{"\\", L"\\"},
    PathCase{"C:\\src\\*", L"c:\\src"},
    PathCase{"\\*", L"\\*"},
    PathCase{"C:\\\xC3\xA4rger\\", L"c:\\\u00E4rger"}));

struct ShortNameCase {
    const char* path;
    const char* name;
};

class ShortName : public testing::TestWithParam<ShortNameCase> {};

// A last component with a wildcard keeps its parent folder, as in "Work\*.cpp", but not a drive:
// "C:\*.txt" gives "*.txt".
TEST_P(ShortName, TakesTheLastComponent) {
    EXPECT_EQ(PathPreset::shortName(GetParam().path), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Table, ShortName, testing::Values(
    ShortNameCase{"C:\\Work\\Project\\", "Project"},
    ShortNameCase{"C:\\Work\\Project", "Project"},
    ShortNameCase{"C:\\Work\\*.cpp", "Work\\*.cpp"},
    ShortNameCase{"C:\\*.txt", "*.txt"},
    ShortNameCase{"C:\\", "C:\\"},
    ShortNameCase{"\\\\server\\share\\docs", "docs"},
    ShortNameCase{"\\\\server\\share", "share"},
    ShortNameCase{"\\\\server\\share\\", "share"},
    ShortNameCase{"\\\\server\\share\\*.txt", "share\\*.txt"},
    ShortNameCase{"\\\\server", "\\\\server"},
    ShortNameCase{"D:/data/file?.log", "data\\file?.log"}));

}  // namespace
