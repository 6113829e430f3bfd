// Two folder trees on disk compared as the analysis of a pair does it: the
// rows, their flags, the cells of both sides and the entry paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "item/directory_object.h"
#include "item/folder_columns.h"
#include "support/folder_tree.h"
#include "support/temp_folder.h"
#include "util/locale_settings.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LocalTime;
using testing_support::make_folder;
using testing_support::set_folder_time;
using testing_support::TempFolder;
using testing_support::write_file_at;

constexpr LocalTime kNoon{2024, 5, 1, 12, 0, 0};
constexpr LocalTime kOnePm{2024, 5, 1, 13, 0, 0};
constexpr uint32_t kShownFlags = RowFlags::Different | RowFlags::RelocatedPair | RowFlags::ContentPending;

class KnownLocale {
public:
    KnownLocale() : previous_(LocaleSettings::current()) {
        auto snapshot = std::make_shared<LocaleSettings::Snapshot>();
        snapshot->shortDateFormat = "yyyy-MM-dd";
        snapshot->thousandsSeparator = ",";
        snapshot->leadingZero = 1;
        LocaleSettings::replace(snapshot);
    }
    ~KnownLocale() { LocaleSettings::replace(previous_); }
    KnownLocale(const KnownLocale&) = delete;
    KnownLocale& operator=(const KnownLocale&) = delete;

private:
    LocaleSettings::SnapshotPtr previous_;
};

// One side of one row: "name|ext|folder|size|date|entry path", empty without
// an entry.
std::string describe(Item& side, int32_t line) {
    if (line < 0)
        return {};
    const BaseItem& listed = *side.baseItem();
    std::string text;
    for (int32_t column = 0; column < folder_column::Count; ++column)
        text += listed.cellText(line, column).value_or("?") + "|";
    const std::optional<fs::path> entry = listed.entryPath(line);
    return text + (entry ? str::path_to_utf8(*entry) : "?");
}

struct ExpectedRow {
    std::string left;
    std::string right;
    uint32_t flags;

    friend bool operator==(const ExpectedRow&, const ExpectedRow&) = default;
};

void PrintTo(const ExpectedRow& row, std::ostream* out) {
    *out << "{\"" << row.left << "\", \"" << row.right << "\", 0x" << std::hex << row.flags << std::dec << "}";
}

// Both trees: equal, size- and time-different and one-sided files, a
// subfolder, a hidden folder (listed, never entered) and an excluded one.
void makeTrees(const fs::path& left, const fs::path& right) {
    for (const fs::path& root : {left, right}) {
        write_file_at(root / "same.txt", "hello", kNoon);
        write_file_at(root / ".gitignore", "*.o\n", kNoon);
        write_file_at(root / "data.bin", std::string(1234, 'd'), kNoon);
        write_file_at(root / "sub" / "inner.txt", "inner", kNoon);
        write_file_at(root / "secret" / "hidden.txt", "not listed", kNoon);
        write_file_at(root / "build" / "out.o", "excluded", kNoon);
    }
    write_file_at(left / "size.txt", "abc", kNoon);
    write_file_at(right / "size.txt", "abcd", kNoon);
    write_file_at(left / "time.txt", "x", kNoon);
    write_file_at(right / "time.txt", "x", kOnePm);
    write_file_at(left / "only_left.txt", "l", kNoon);
    write_file_at(right / "only_right.txt", "r", kNoon);
    for (const fs::path& root : {left, right}) {
        make_folder(root / "secret", true);
        for (const char* folder : {"sub", "secret", "build"})
            set_folder_time(root / folder, kNoon);
    }
}

TEST(FolderPair, TwoTreesOnDiskBecomeOneRowPerEntryOrPair) {
    const KnownLocale locale;
    TempFolder disk;
    const fs::path left = disk.path() / "left";
    const fs::path right = disk.path() / "right";
    makeTrees(left, right);

    CompareSettings settings;
    settings.sortMode = sort_mode::Name;
    settings.dirFlags = dir_flags::Recursive;
    ItemSelection pair(settings);
    const std::string leftPath = str::path_to_utf8(left);
    const std::string rightPath = str::path_to_utf8(right);
    pair.setPaths(leftPath, rightPath, leftPath, rightPath);
    pair.item(0).setExcludePatterns("build");
    pair.item(1).setExcludePatterns("build");
    ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();

    const std::string noon = "2024-05-01 12:00";
    const auto cells = [&](const std::string& nameExtFolderSize, const std::string& date, const std::string& path) {
        return nameExtFolderSize + "|" + date + "|" + path;
    };
    const std::string secret = cells("secret|||<DIR>", noon, "secret");
    const std::string sub = cells("sub|||<DIR>", noon, "sub");
    const std::string gitignore = cells(".gitignore|||4", noon, ".gitignore");
    const std::string data = cells("data|.bin||1,234", noon, "data.bin");
    const std::string inner = cells("inner|.txt|sub|5", noon, "sub\\inner.txt");
    const std::string same = cells("same|.txt||5", noon, "same.txt");
    constexpr uint32_t pending = RowFlags::ContentPending;
    constexpr uint32_t different = RowFlags::Different;
    const std::vector<ExpectedRow> expected{
        {secret, secret, 0},
        {sub, sub, 0},
        {gitignore, gitignore, pending},
        {data, data, pending},
        {inner, inner, pending},
        {cells("only_left|.txt||1", noon, "only_left.txt"), "", different},
        {"", cells("only_right|.txt||1", noon, "only_right.txt"), different},
        {same, same, pending},
        {cells("size|.txt||3", noon, "size.txt"), cells("size|.txt||4", noon, "size.txt"), different},
        {cells("time|.txt||1", noon, "time.txt"), cells("time|.txt||1", "2024-05-01 13:00", "time.txt"), different},
    };
    std::vector<ExpectedRow> shown;
    for (const DiffRow& row : pair.table().rows)
        shown.push_back({describe(pair.item(0), row.left), describe(pair.item(1), row.right), row.flags & kShownFlags});
    EXPECT_EQ(shown, expected);

    // The files of the pair, whole paths on each side.
    EXPECT_EQ(pair.rowPath(1, 4), left / "sub" / "inner.txt");
    EXPECT_EQ(pair.rowPath(2, 6), right / "only_right.txt");
    EXPECT_EQ(pair.rowPath(1, 6), std::nullopt);
    const EntryCounts counts{0, 2, 1, 1, 4};
    EXPECT_EQ(pair.summaryCounts(), counts);
}

}  // namespace
