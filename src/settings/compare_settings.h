#pragma once
// The compare options shared by the command line, the option dialogs, the
// comparison, the text loader and the reports. Copied by value.
#include <cstdint>

// Bits of CompareSettings::flags (settings key "Options"). Unassigned bits are
// kept as read.
namespace compare_flags {
constexpr int32_t LineNumbers = 0x2;
constexpr int32_t ShowMatching = 0x4;
constexpr int32_t IgnoreCase = 0x8;
constexpr int32_t IgnoreBlanks = 0x10;
constexpr int32_t IgnoreTrailingBlanks = 0x20;
constexpr int32_t ExpandTabs = 0x40;
constexpr int32_t InlineDifferences = 0x100;

// A first start shows matching areas and inline differences, expands tabs and
// ignores trailing blanks.
constexpr int32_t Defaults = ShowMatching | IgnoreTrailingBlanks | ExpandTabs | InlineDifferences;
static_assert(Defaults == 0x164, "the default of the stored \"Options\" value");
}  // namespace compare_flags

// Bits of CompareSettings::dirFlags (settings key "DirOptions").
namespace dir_flags {
constexpr int16_t NoSubfolderRows = 0x1;
constexpr int16_t NoSingles = 0x2;
constexpr int16_t IgnoreDate = 0x4;
constexpr int16_t IgnoreTime = 0x8;
constexpr int16_t IgnoreSize = 0x10;
constexpr int16_t Descending = 0x20;
constexpr int16_t SortByRight = 0x40;
constexpr int16_t IgnoreNameCase = 0x80;
constexpr int16_t Recursive = 0x100;
constexpr int16_t AutoColumns = 0x400;
constexpr int16_t DetectRenames = 0x800;

// A first start lists folders with their subfolders, detects renamed files,
// fits the columns, ignores the case of names, sorts descending and leaves out
// the rows of subfolders. It does not compare the files' dates and times.
constexpr int16_t Defaults = static_cast<int16_t>(Recursive | DetectRenames | AutoColumns | IgnoreNameCase |
                                                  Descending | NoSubfolderRows | IgnoreDate | IgnoreTime);
static_assert(Defaults == 0x0DAD, "the default of the stored \"DirOptions\" value");
}  // namespace dir_flags

// Values of CompareSettings::sortMode.
namespace sort_mode {
constexpr int32_t Name = 1;
constexpr int32_t Extension = 2;
constexpr int32_t Date = 3;
constexpr int32_t Size = 4;
constexpr int32_t Folder = 5;
}  // namespace sort_mode

struct CompareSettings {
    int16_t tabSize = 4;
    int32_t marginLines = 3;
    int32_t subDirLevel = 99;
    int32_t flags = compare_flags::Defaults;
    int32_t sortMode = sort_mode::Date;
    int16_t dirFlags = dir_flags::Defaults;

    // A new sort mode brings its default direction: date and size sort
    // descending, the others ascending. The same mode again changes nothing.
    void changeSortMode(int32_t mode) {
        if (mode == sortMode)
            return;
        sortMode = mode;
        if (mode == sort_mode::Date || mode == sort_mode::Size)
            dirFlags |= dir_flags::Descending;
        else
            dirFlags &= ~dir_flags::Descending;
    }

    bool operator==(const CompareSettings&) const = default;
};
