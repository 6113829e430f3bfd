// Two folder trees on disk compared as the analysis of a pair does it: the
// rows, their flags, the cells of both sides and the entry paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "item/directory_object.h"
#include "item/folder_columns.h"
#include "support/folder_selection.h"
#include "support/folder_tree.h"
#include "support/known_locale.h"
#include "support/temp_folder.h"
#include "util/locale_settings.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LocalTime;
using testing_support::make_folder;
using testing_support::set_folder_time;
using testing_support::folders_by_name;
using testing_support::set_folders;
using testing_support::TempFolder;
using testing_support::write_file_at;

// Writes small pairs of folder trees to a temporary folder, has an ItemSelection analyze them as
// left and right, and checks the rows or the summary counts that come out. The trees must be
// finished, with their times and hidden folders set, before analyze, and the settings, folders and
// exclude patterns go in before it too. Tests that look at rows turn each side into one line of
// text, so that a whole table is compared as a vector of ExpectedRow. Tests about folders not
// entered read the summary counts instead. The link test differs in taking its tree ready-made and
// setting it on both sides.
constexpr LocalTime kNoon{2024, 5, 1, 12, 0, 0};
constexpr LocalTime kOnePm{2024, 5, 1, 13, 0, 0};
// Other bits of a row's flags are masked off before the comparison, so the expected tables depend
// on these three only.
constexpr uint32_t kShownFlags = RowFlags::Different | RowFlags::RelocatedPair | RowFlags::ContentPending;

using testing_support::KnownLocale;

// One side of one row: "name|ext|folder|size|date|entry path", empty without
// an entry.
std::string describe(Item& side, int32_t line) {
    // A one-sided row has a negative line on the side without an entry. This must come before any
    // cell is asked for, as such a line is no index into the listing.
    if (line < 0)
        return {};
    // Dereferenced without a check, so this may be called only once the analysis has succeeded and
    // the side has its listing.
    const BaseItem& listed = *side.baseItem();
    std::string text;
    // Each cell is followed by a bar, empty cells included, so the text keeps its columns:
    // data.bin gives "data|.bin||1,234|2024-05-01 12:00|data.bin". A cell without a value becomes
    // "?", which sets it apart from an empty one.
    for (int32_t column = 0; column < folder_column::Count; ++column)
        text += listed.cellText(line, column).value_or("?") + "|";
    const std::optional<fs::path> entry = listed.entryPath(line);
    return text + (entry ? str::path_to_utf8(*entry) : "?");
}

// The sides hold text as describe() makes it, and an empty string stands for a side without an
// entry.
struct ExpectedRow {
    std::string left;
    std::string right;
    // Already reduced to the bits of kShownFlags; any other bit here could not match a row.
    uint32_t flags;

    friend bool operator==(const ExpectedRow&, const ExpectedRow&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExpectedRow. It prints a row much as it is written in the tables, and sets the stream back to
// decimal after the flags.
void PrintTo(const ExpectedRow& row, std::ostream* out) {
    *out << "{\"" << row.left << "\", \"" << row.right << "\", 0x" << std::hex << row.flags << std::dec << "}";
}

// Both trees: equal, size- and time-different and one-sided files, a
// subfolder, a hidden folder (listed, never entered) and an excluded one.
void makeTrees(const fs::path& left, const fs::path& right) {
    // Size and time agree on both sides for these files, so a listing alone can tell no difference
    // between them.
    for (const fs::path& root : {left, right}) {
        write_file_at(root / "same.txt", "hello", kNoon);
        write_file_at(root / ".gitignore", "*.o\n", kNoon);
        // More than 999 bytes, so that the size cell has to show its thousands separator: "1,234".
        write_file_at(root / "data.bin", std::string(1234, 'd'), kNoon);
        write_file_at(root / "sub" / "inner.txt", "inner", kNoon);
        write_file_at(root / "secret" / "hidden.txt", "not listed", kNoon);
        write_file_at(root / "build" / "out.o", "excluded", kNoon);
    }
    write_file_at(left / "size.txt", "abc", kNoon);
    write_file_at(right / "size.txt", "abcd", kNoon);
    // Same byte on both sides, an hour apart: the time alone has to make this pair different.
    write_file_at(left / "time.txt", "x", kNoon);
    write_file_at(right / "time.txt", "x", kOnePm);
    write_file_at(left / "only_left.txt", "l", kNoon);
    write_file_at(right / "only_right.txt", "r", kNoon);
    // A second pass, after the last file is written: creating an entry in a folder changes the
    // folder's own time, which would replace a time set earlier and show in the date cell.
    for (const fs::path& root : {left, right}) {
        make_folder(root / "secret", true);
        for (const char* folder : {"sub", "secret", "build"})
            set_folder_time(root / folder, kNoon);
    }
}

TEST(FolderPair, TwoTreesOnDiskBecomeOneRowPerEntryOrPair) {
    // The expected texts spell the date and the separator in "1,234" one way, so the locale has to
    // be fixed before any cell is formatted.
    const KnownLocale locale;
    // Declared ahead of pair, so pair is destroyed first and no longer uses the trees when this
    // destructor runs.
    TempFolder disk;
    const fs::path left = disk.path() / "left";
    const fs::path right = disk.path() / "right";
    makeTrees(left, right);

    const CompareSettings settings = folders_by_name(dir_flags::Recursive);
    ItemSelection pair(settings);
    set_folders(pair, left, right);
    // Given to each side by itself and before analyze. The expected rows hold neither build nor
    // out.o.
    pair.item(0).setExcludePatterns("build");
    pair.item(1).setExcludePatterns("build");
    // An assertion that ends the test, as the table and cells read below need a finished analysis.
    ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();

    const std::string noon = "2024-05-01 12:00";
    // Adds date and path to the first four cells: "sub|||<DIR>" at noon with path "sub" gives
    // "sub|||<DIR>|2024-05-01 12:00|sub".
    const auto cells = [&](const std::string& nameExtFolderSize, const std::string& date, const std::string& path) {
        return nameExtFolderSize + "|" + date + "|" + path;
    };
    const std::string secret = cells("secret|||<DIR>", noon, "secret");
    const std::string sub = cells("sub|||<DIR>", noon, "sub");
    // A name that starts with its only dot counts as all name and no extension, hence the empty
    // second cell. The 4 bytes are "*.o" and the line end.
    const std::string gitignore = cells(".gitignore|||4", noon, ".gitignore");
    const std::string data = cells("data|.bin||1,234", noon, "data.bin");
    const std::string inner = cells("inner|.txt|sub|5", noon, "sub\\inner.txt");
    const std::string same = cells("same|.txt||5", noon, "same.txt");
    // Set on file pairs whose size and time agree: their contents are still to be compared. Folder
    // pairs carry no flag.
    constexpr uint32_t pending = RowFlags::ContentPending;
    constexpr uint32_t different = RowFlags::Different;
    // The order is part of what is checked: folders first, then files by name whatever folder they
    // are in, so sub\inner.txt stands between data.bin and only_left.txt. There is no row for
    // secret\hidden.txt.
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
    // Sides are numbered 1 and 2 here, though item() takes 0 and 1. Rows count from 0, so row 6 is
    // only_right.txt, which has no path on side 1.
    EXPECT_EQ(pair.rowPath(2, 6), right / "only_right.txt");
    EXPECT_EQ(pair.rowPath(1, 6), std::nullopt);
    // The hidden folder is counted and named apart: nothing in it was compared.
    const EntryCounts counts{0, 2, 1, 1, 4, 1, {L"secret"}};
    // Of the ten rows, size.txt and time.txt are the 2 different, one file stands alone on each
    // side, four files are pending and secret is not entered. The row of sub adds to none of the
    // counts.
    EXPECT_EQ(pair.summaryCounts(), counts);
}

// A folder hidden on one side only: the other side's entries inside it are
// not "only right", as nothing was looked for on the left.
TEST(FolderPair, EntriesWhoseCounterpartsLieInAFolderNotEnteredAreNotJudged) {
    TempFolder disk;
    const fs::path left = disk.path() / "left";
    const fs::path right = disk.path() / "right";
    for (const fs::path& root : {left, right})
        write_file_at(root / "same.txt", "same", kNoon);
    write_file_at(left / "cfg" / "a.ini", "a", kNoon);
    write_file_at(right / "cfg" / "a.ini", "b", kNoon);
    // Exists on the right only, at two levels, so it would count as only right if the left cfg had
    // been looked into.
    write_file_at(right / "cfg" / "deeper" / "b.ini", "b", kNoon);
    // Hides the left cfg alone; the right one stays visible and is listed with what it holds.
    make_folder(left / "cfg", true);

    const CompareSettings settings = folders_by_name(dir_flags::Recursive);
    ItemSelection pair(settings);
    set_folders(pair, left, right);
    ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();
    // cfg, cfg\a.ini, cfg\deeper and cfg\deeper\b.ini; same.txt waits for its contents.
    const EntryCounts counts{0, 0, 0, 0, 1, 4, {L"cfg"}};
    // Four rows are counted but one name is given: the names are those of the folder that was not
    // entered, not of the entries below it.
    EXPECT_EQ(pair.summaryCounts(), counts);
}


// The view's filters hide folder rows or rows of one side; a folder not
// entered stays listed and counted under each, or the summary of the
// default view would call a tree compared that was not looked into.
TEST(FolderPair, FoldersNotEnteredStayListedUnderTheViewFilters) {
    TempFolder disk;
    const fs::path left = disk.path() / "left";
    const fs::path right = disk.path() / "right";
    for (const fs::path& root : {left, right})
        write_file_at(root / "same.txt", "same", kNoon);
    write_file_at(left / "cfg" / "a.ini", "a", kNoon);
    write_file_at(right / "cfg" / "a.ini", "b", kNoon);
    make_folder(left / "cfg", true);
    // Has no counterpart on the right, so its folder row is both a folder row and a row of one
    // side, which either filter would otherwise hide.
    write_file_at(left / "sys" / "s.ini", "s", kNoon);
    make_folder(left / "sys", true);

    // Without filters the three rows are cfg, sys and the right side's cfg\a.ini. Hiding single
    // rows drops a.ini and leaves 2; hiding folder rows drops nothing, as both folders are kept.
    const struct {
        const char* filters;
        int16_t dirFlags;
        int32_t notEntered;  // rows: the folders, and cfg\a.ini where it is shown
    } cases[] = {
        {"none", 0, 3},
        {"no folder rows", dir_flags::NoSubfolderRows, 3},
        {"no rows of one side", dir_flags::NoSingles, 2},
        {"both", dir_flags::NoSubfolderRows | dir_flags::NoSingles, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filters);
        // The cast is needed because or-ing two int16_t values gives an int.
        const CompareSettings settings = folders_by_name(static_cast<int16_t>(dir_flags::Recursive | c.dirFlags));
        // A new selection for each case, so that no rows or counts carry over from the filters
        // before; the trees are only read and can be shared.
        ItemSelection pair(settings);
        set_folders(pair, left, right);
        ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();
        const EntryCounts& counts = pair.summaryCounts();
        EXPECT_EQ(counts.notEntered, c.notEntered);
        // Both names are expected under each filter, including those that change the row count.
        // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
        EXPECT_EQ(counts.notEnteredFolders, (std::vector<std::wstring>{L"cfg", L"sys"}));
        // Both folders were left out for being hidden, which is counted apart from the level
        // limit.
        EXPECT_EQ(counts.namedAtLevelLimit, 0);
    }
}

// A tree deeper than the level limit is not called compared: the folders of
// the last level are counted and named as not entered, and what they hold on
// either side gives no verdict.
TEST(FolderPair, FoldersAtTheLevelLimitAreCountedAndNamedAsNotEntered) {
    TempFolder disk;
    const fs::path left = disk.path() / "left";
    const fs::path right = disk.path() / "right";
    for (const fs::path& root : {left, right})
        write_file_at(root / "a" / "same.txt", "same", kNoon);
    // The two deep.txt differ in size, 4 bytes against 10, so reading this far on both sides would
    // show up as a different pair in the counts below.
    write_file_at(left / "a" / "b" / "c" / "deep.txt", "left", kNoon);
    write_file_at(right / "a" / "b" / "c" / "deep.txt", "right side", kNoon);

    CompareSettings settings = folders_by_name(dir_flags::Recursive);
    // With one level below the root, a is entered and its entries are listed, among them a\b; b
    // itself is not entered, so c and deep.txt get no rows.
    settings.subDirLevel = 1;
    ItemSelection pair(settings);
    set_folders(pair, left, right);
    ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();
    const EntryCounts& counts = pair.summaryCounts();
    EXPECT_EQ(counts.different, 0);
    EXPECT_EQ(counts.onlyLeft + counts.onlyRight, 0);
    EXPECT_EQ(counts.notEntered, 1);
    EXPECT_EQ(counts.notEnteredFolders, (std::vector<std::wstring>{L"a\\b"}));
    // The same folder as counted above, here put down to the limit rather than to being hidden or
    // a link.
    EXPECT_EQ(counts.namedAtLevelLimit, 1);
}

// The host made this tree before the test (links made under Wine create
// nothing, see make_link_loop_tree.sh): links back to a folder above them,
// to the root, above the root (up to the file system's root) and into the
// tree are not followed, on both sides, and the window's summary names them
// as not entered rather than as empty folders; the link out of the tree is
// followed.
#ifdef CORVANTA_LINK_LOOP_TREE
TEST(FolderPair, LinksNotFollowedAreCountedAndNamedAsNotEntered) {
    const fs::path top = fs::path(CORVANTA_LINK_LOOP_TREE) / "top";
    CompareSettings settings = folders_by_name(dir_flags::Recursive);
    // Deep enough for every link; were the links above the root followed,
    // they would list no more than the top of the disk.
    settings.subDirLevel = 3;
    ItemSelection pair(settings);
    // The same folder on both sides, so a difference or a one-sided entry could only come from the
    // walk itself.
    set_folders(pair, top, top);
    ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();
    const EntryCounts& counts = pair.summaryCounts();
    EXPECT_EQ(counts.notEntered, 6);
    EXPECT_EQ(counts.different + counts.onlyLeft + counts.onlyRight, 0);
    // A sorted copy, as the counts are const and the order in which the walk meets the links is
    // not what is tested.
    std::vector<std::wstring> named = counts.notEnteredFolders;
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::wstring>{L"a\\across", L"a\\b\\disk", L"a\\b\\far", L"a\\b\\top", L"a\\b\\up",
                                                L"parent"}));
    EXPECT_EQ(counts.namedLinksNotFollowed, 6);
    // The deepest links, those in a\b, lie on the third level and so within the limit: not
    // following them is put down to their being links.
    EXPECT_EQ(counts.namedAtLevelLimit, 0);
}
#endif
}  // namespace

namespace {

// Names equal but for case, a moved file, a renamed file, a numbered series
// of other shots and a renamed folder.
void makeRelocationTrees(const fs::path& left, const fs::path& right) {
    // Same 7 bytes and the same time, so only the case of the name and extension decides whether
    // these are one file or two.
    write_file_at(left / "Readme.TXT", "read me", kNoon);
    write_file_at(right / "README.txt", "read me", kNoon);
    for (const fs::path& root : {left, right}) {
        write_file_at(root / "a" / "stay.txt", "stay", kNoon);
        write_file_at(root / "b" / "other.txt", "other", kNoon);
    }
    // Folders a and b exist on both sides, so this is a file moved between folders that pair by
    // name, unlike the files of old and new.
    write_file_at(left / "a" / "moved.dat", "moved", kNoon);
    write_file_at(right / "b" / "moved.dat", "moved", kNoon);
    write_file_at(left / "photo_01.jpg", "0123456789", kNoon);
    write_file_at(right / "photo_01_edited.jpg", "0123456789", kNoon);
    // All four shots have 8 bytes and the same time, and the expected rows still leave them
    // unpaired when renames are looked for: equal size and time are not enough to make a rename.
    write_file_at(left / "IMG_0001.JPG", "shot one", kNoon);
    write_file_at(left / "IMG_0002.JPG", "shot two", kNoon);
    write_file_at(right / "IMG_1001.JPG", "shot ten", kNoon);
    write_file_at(right / "IMG_1002.JPG", "shot 2b!", kNoon);
    // Both files keep their names, sizes and times in new, which lets the folders pair as one
    // renamed folder with its files inside.
    write_file_at(left / "old" / "x1.txt", "x1", kNoon);
    write_file_at(left / "old" / "x2.txt", "x2", kNoon);
    write_file_at(right / "new" / "x1.txt", "x1", kNoon);
    write_file_at(right / "new" / "x2.txt", "x2", kNoon);
    // Last, for the folder times to hold. old is only on the left and new only on the right, so a
    // missing folder is passed over.
    for (const fs::path& root : {left, right})
        for (const char* folder : {"a", "b", "old", "new"})
            if (fs::exists(root / folder))
                set_folder_time(root / folder, kNoon);
}

struct RelocationCase {
    const char* what;
    int16_t dirFlags;
    // In the order of the table, which is compared along with the contents.
    std::vector<ExpectedRow> rows;
};

class FolderPairRelocation : public testing::TestWithParam<RelocationCase> {};

TEST_P(FolderPairRelocation, PairsAsTheFlagsSay) {
    const KnownLocale locale;
    TempFolder disk;
    const fs::path left = disk.path() / "left";
    const fs::path right = disk.path() / "right";
    // Each case runs as its own test and builds its own trees, so the cases do not depend on one
    // another.
    makeRelocationTrees(left, right);

    const CompareSettings settings = folders_by_name(GetParam().dirFlags);
    ItemSelection pair(settings);
    set_folders(pair, left, right);
    ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();

    std::vector<ExpectedRow> shown;
    for (const DiffRow& row : pair.table().rows)
        shown.push_back({describe(pair.item(0), row.left), describe(pair.item(1), row.right), row.flags & kShownFlags});
    EXPECT_EQ(shown, GetParam().rows);
}

// Has to stay above the row texts below: objects at namespace scope are initialized in the order
// of their definitions, and fileCells reads this one while they are being made.
const std::string kNoonText = "2024-05-01 12:00";

// Gives the same shape as describe(): "stay", ".txt", "a", "4" and "a\stay.txt" become
// "stay|.txt|a|4|2024-05-01 12:00|a\stay.txt". The path is passed whole and not built from the
// parts, so it has to agree with them.
std::string fileCells(const char* stem, const char* ext, const char* folder, const char* size, const char* path) {
    return std::string(stem) + "|" + ext + "|" + folder + "|" + size + "|" + kNoonText + "|" + path;
}

// Uses the name as the entry path too and leaves the folder cell empty, so it fits only folders
// directly under the root.
std::string folderCells(const char* name) {
    return std::string(name) + "|||<DIR>|" + kNoonText + "|" + name;
}

constexpr uint32_t kPending = RowFlags::ContentPending;
// The same bit as for a pair that differs; in these tables it appears only on rows with one side
// empty.
constexpr uint32_t kOneSided = RowFlags::Different;
// Joined with kPending for files, whose contents are still to be compared, and used alone for the
// pair of folders.
constexpr uint32_t kRelocated = RowFlags::RelocatedPair;

const std::string kStay = fileCells("stay", ".txt", "a", "4", "a\\stay.txt");
const std::string kOther = fileCells("other", ".txt", "b", "5", "b\\other.txt");
const std::string kMovedLeft = fileCells("moved", ".dat", "a", "5", "a\\moved.dat");
const std::string kMovedRight = fileCells("moved", ".dat", "b", "5", "b\\moved.dat");
const std::string kImg1 = fileCells("IMG_0001", ".JPG", "", "8", "IMG_0001.JPG");
const std::string kImg2 = fileCells("IMG_0002", ".JPG", "", "8", "IMG_0002.JPG");
const std::string kImg1001 = fileCells("IMG_1001", ".JPG", "", "8", "IMG_1001.JPG");
const std::string kImg1002 = fileCells("IMG_1002", ".JPG", "", "8", "IMG_1002.JPG");
const std::string kPhoto = fileCells("photo_01", ".jpg", "", "10", "photo_01.jpg");
const std::string kPhotoEdited = fileCells("photo_01_edited", ".jpg", "", "10", "photo_01_edited.jpg");
const std::string kReadmeLeft = fileCells("Readme", ".TXT", "", "7", "Readme.TXT");
const std::string kReadmeRight = fileCells("README", ".txt", "", "7", "README.txt");
const std::string kX1Left = fileCells("x1", ".txt", "old", "2", "old\\x1.txt");
const std::string kX2Left = fileCells("x2", ".txt", "old", "2", "old\\x2.txt");
const std::string kX1Right = fileCells("x1", ".txt", "new", "2", "new\\x1.txt");
const std::string kX2Right = fileCells("x2", ".txt", "new", "2", "new\\x2.txt");

// By name only there are 20 rows. Finding renames joins five pairs, old with new, moved.dat, the
// photo, x1 and x2, which leaves 15. Ignoring case joins the two readme files as well, for 14, and
// as an ordinary pair without the relocated flag. Tests are named by index, since the case texts
// hold spaces and commas, which a test name may not.
INSTANTIATE_TEST_SUITE_P(
    Table, FolderPairRelocation,
    testing::Values(
        RelocationCase{"by name only",
                       dir_flags::Recursive,
                       {
                           {folderCells("a"), folderCells("a"), 0},
                           {folderCells("b"), folderCells("b"), 0},
                           {"", folderCells("new"), kOneSided},
                           {folderCells("old"), "", kOneSided},
                           {kImg1, "", kOneSided},
                           {kImg2, "", kOneSided},
                           {"", kImg1001, kOneSided},
                           {"", kImg1002, kOneSided},
                           {kMovedLeft, "", kOneSided},
                           {"", kMovedRight, kOneSided},
                           {kOther, kOther, kPending},
                           {kPhoto, "", kOneSided},
                           {"", kPhotoEdited, kOneSided},
                           {"", kReadmeRight, kOneSided},
                           {kReadmeLeft, "", kOneSided},
                           {kStay, kStay, kPending},
                           // The same name sorts by folder: new before old.
                           {"", kX1Right, kOneSided},
                           {kX1Left, "", kOneSided},
                           {"", kX2Right, kOneSided},
                           {kX2Left, "", kOneSided},
                       }},
        RelocationCase{"case kept, renames found",
                       dir_flags::Recursive | dir_flags::DetectRenames,
                       {
                           {folderCells("a"), folderCells("a"), 0},
                           {folderCells("b"), folderCells("b"), 0},
                           {folderCells("old"), folderCells("new"), kRelocated},
                           {kImg1, "", kOneSided},
                           {kImg2, "", kOneSided},
                           {"", kImg1001, kOneSided},
                           {"", kImg1002, kOneSided},
                           {kMovedLeft, kMovedRight, kPending | kRelocated},
                           {kOther, kOther, kPending},
                           {kPhoto, kPhotoEdited, kPending | kRelocated},
                           // Names that differ in case are two files here.
                           {"", kReadmeRight, kOneSided},
                           {kReadmeLeft, "", kOneSided},
                           {kStay, kStay, kPending},
                           {kX1Left, kX1Right, kPending | kRelocated},
                           {kX2Left, kX2Right, kPending | kRelocated},
                       }},
        RelocationCase{"case ignored, renames found",
                       dir_flags::Recursive | dir_flags::IgnoreNameCase | dir_flags::DetectRenames,
                       {
                           {folderCells("a"), folderCells("a"), 0},
                           {folderCells("b"), folderCells("b"), 0},
                           {folderCells("old"), folderCells("new"), kRelocated},
                           {kImg1, "", kOneSided},
                           {kImg2, "", kOneSided},
                           {"", kImg1001, kOneSided},
                           {"", kImg1002, kOneSided},
                           {kMovedLeft, kMovedRight, kPending | kRelocated},
                           {kOther, kOther, kPending},
                           {kPhoto, kPhotoEdited, kPending | kRelocated},
                           {kReadmeLeft, kReadmeRight, kPending},
                           {kStay, kStay, kPending},
                           {kX1Left, kX1Right, kPending | kRelocated},
                           {kX2Left, kX2Right, kPending | kRelocated},
                       }}),
    [](const testing::TestParamInfo<RelocationCase>& info) { return std::to_string(info.index); });

}  // namespace
