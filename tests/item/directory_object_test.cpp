/*
 * Checks the folder side of a comparison: its columns, the rows and cells of a scanned folder or
 * archive, read failures, change checks, row verdicts, record lifetime and the table built by
 * compareItems(). Where a side is loaded, createBaseItem() comes first, then load(), and then its
 * rows are read or two sides are compared. Folders are real ones in a TempFolder. Archives are
 * small files on disk whose entries and failures come from an ArchiveScript through
 * StandInArchiveReader.
 */
#include "item/directory_object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare/diff_table.h"
#include "compare/item_compare.h"
#include "compare/item_selection.h"
#include "file/archive_reader.h"
#include "item/folder_columns.h"
#include "item/item.h"
#include "item/norvo_file.h"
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
using testing_support::TempFolder;
using testing_support::write_file;
using testing_support::write_file_at;

StatusIO& quiet() { return NullStatusIO::instance(); }

// Entries built here and in folderEntry() share one time stamp, so two of them can differ in name
// and size but not in time.
FFPtr fileEntry(const wchar_t* name, uint64_t size, const FFPtr& parent = nullptr) {
    auto entry = std::make_shared<FF>(0u, packTimeWord(12, 0, 0), packDateWord(2024, 5, 1), 0, name, size, 0);
    entry->parent = parent;
    return entry;
}

FFPtr folderEntry(const wchar_t* name, const FFPtr& parent = nullptr) {
    auto entry = std::make_shared<FF>(FF::kFolderAttribute, packTimeWord(12, 0, 0), packDateWord(2024, 5, 1), 0, name,
                                      0, 0);
    entry->parent = parent;
    // The path is extended from the parent's, so a parent must be built before its children.
    entry->relPath = parent ? parent->relPath + L"\\" + name : name;
    return entry;
}

// What a stand-in archive does when asked: open or not, list these entries
// (made afresh for each listing) or fail, each with its text.
struct ArchiveScript {
    bool opens = true;
    bool lists = true;
    bool abortsWhileListing = false;
    std::string error;
    std::function<std::vector<FFPtr>()> entries = [] { return std::vector<FFPtr>{}; };
};

// Keeps a reference to the script, so the script must outlive the reader, and a change to the
// script takes effect at the next call.
class StandInArchiveReader final : public IArchiveReader {
public:
    explicit StandInArchiveReader(const ArchiveScript& script) : script_(script) {}

    bool open(const fs::path&) override {
        // A successful call clears the text, so lastError() does not repeat the reason of an
        // earlier failure.
        error_ = script_.opens ? std::string() : script_.error;
        return script_.opens;
    }
    bool listInto(std::vector<FFPtr>& entries, const std::wstring&, const std::wstring&, int32_t,
                  StatusIO& status) override {
        // Entries are handed over before a failure or a stop is reported, so the caller is left
        // with a partial list that it has to drop.
        for (const FFPtr& entry : script_.entries())
            entries.push_back(entry);
        if (script_.abortsWhileListing) {
            // Reports progress and still returns true, so the caller can learn of the stop from
            // the status alone, not from the result.
            status.progress(1, 1);
            return true;
        }
        error_ = script_.lists ? std::string() : script_.error;
        return script_.lists;
    }
    bool extractTo(const fs::path&, StatusIO&, const fs::path&, const fs::path&) override { return false; }
    bool extractInto(const fs::path&, StatusIO&, const fs::path&, BaseFile&) override { return false; }
    std::string_view lastError() const override { return error_; }
    std::string_view formatName() const override { return "tar.gz"; }

private:
    const ArchiveScript& script_;
    std::string error_;
};

// The factory captures the script by reference and builds a new reader on each call, so the script
// has to live as long as the factory and its readers.
ArchiveReaderFactory readersFor(const ArchiveScript& script) {
    return [&script] { return std::make_unique<StandInArchiveReader>(script); };
}

// Asks to stop from the first progress report on.
class StopOnProgress final : public StatusIO {
public:
    bool poll() override { return stopped; }
    bool isLive() override { return false; }
    bool aborted() override { return stopped; }
    bool progress(int, int) override {
        stopped = true;
        return true;
    }
    bool stopped = false;
};

using testing_support::KnownLocale;

// The common start of most tests: name order with subfolders included. Tests that need another
// flag add it to their copy.
CompareSettings plainSettings() {
    CompareSettings settings;
    settings.sortMode = sort_mode::Name;
    settings.dirFlags = dir_flags::Recursive;
    return settings;
}

// Casting to a reference throws std::bad_cast when the side holds another kind of object, so a
// test fails there instead of reading through a null pointer. The side's object must have been
// created before.
DirectoryObject& folderOf(Item& side) {
    return dynamic_cast<DirectoryObject&>(*side.baseItem());
}

// An archive side on disk listed through the script.
struct ArchiveSide {
    // path is declared before item because item is built from it. The file is written in the body,
    // which is early enough since createBaseItem() and load() are called later by the test.
    ArchiveSide(const TempFolder& folder, const char* name, const ArchiveScript& script)
        : path(folder.path() / name), item(path) {
        write_file(path, "PK stand-in");
        item.setArchiveReaders(readersFor(script));
    }
    fs::path path;
    Item item;
};

// Keeps the two sort bits and masks out the rest, so flags such as Real or RightAligned do not
// disturb the comparison.
uint16_t sortMarks(const ColumnDef& column) {
    return column.flags & (column_flags::SortedAscending | column_flags::SortedDescending);
}

TEST(FolderColumns, StartFromTheDefaultsAndTheFolderColumnGrowsOnlyWithSubfolders) {
    const std::vector<ColumnDef>& defaults = defaultColumns();
    ASSERT_EQ(defaults.size(), 6u);
    EXPECT_EQ(defaults[folder_column::Extension].flags, column_flags::Real | column_flags::Joined);
    EXPECT_EQ(defaults[folder_column::Size].flags, column_flags::Real | column_flags::RightAligned);
    EXPECT_EQ(defaults[5].title, "");

    struct LevelCase {
        int32_t level;
        int16_t dirFlags;
        int32_t folderContentWidth;
    };
    // The folder column gets room only when recursion is on and the level is above 0; lacking
    // either one leaves its content width at 0.
    for (const LevelCase& c : {LevelCase{99, dir_flags::Recursive, 1}, LevelCase{0, dir_flags::Recursive, 0},
                               LevelCase{5, 0, 0}}) {
        CompareSettings settings;
        settings.subDirLevel = c.level;
        settings.dirFlags = c.dirFlags;
        DirectoryObject folder(settings);
        ASSERT_EQ(folder.columns()->size(), 6u);
        EXPECT_EQ(folder.columns()->at(folder_column::Folder).maxContentWidth, c.folderContentWidth) << c.level;
        EXPECT_EQ(folder.columns()->at(folder_column::Name).title, "Name");
        // Five columns are counted although the set has six entries, because the closing entry at
        // index 5 is left out.
        EXPECT_EQ(folder.columnCount(), 5);
        // Fitting never widens a folder column that can hold nothing.
        folder.fitColumnWidths(true);
        EXPECT_EQ(folder.columns()->at(folder_column::Folder).width, c.folderContentWidth + 1) << c.level;
    }
}

TEST(FolderColumns, TheSortKeyMarksOneColumnInTheSettingsDirectionAndFormattingKeepsTheMark) {
    struct MarkCase {
        int32_t sortKey;
        bool descending;
        int32_t column;  // -1: none marked
    };
    // Sort keys are not column indexes: 1, 6 and 7 mark Name, 2 to 5 mark one column each, and 0
    // and 8 mark none.
    const MarkCase cases[] = {
        {1, false, folder_column::Name},     {6, false, folder_column::Name}, {7, true, folder_column::Name},
        {2, false, folder_column::Extension}, {3, true, folder_column::Date}, {4, true, folder_column::Size},
        {5, false, folder_column::Folder},   {0, true, -1},                   {8, false, -1},
    };
    TempFolder disk;
    // One entry is needed so that row 0 exists and can be formatted further down.
    write_file(disk.path() / L"a.txt", "a");
    for (const MarkCase& c : cases) {
        CompareSettings settings = plainSettings();
        if (c.descending)
            settings.dirFlags |= dir_flags::Descending;
        Item side(disk.path());
        ASSERT_TRUE(side.createBaseItem(settings, quiet()));
        ASSERT_TRUE(side.load(settings, quiet()));
        // A mark from an earlier key goes.
        side.headerColumns(folder_column::Name == c.column ? 4 : 1);
        // The call before used key 4 for cases that mark Name and key 1 for the rest, so the old
        // mark sat on a column that must now be bare.
        ColumnSet* columns = side.headerColumns(c.sortKey);
        // Formats a row between setting the mark and reading it, since the mark has to survive
        // that.
        ASSERT_EQ(side.rowText(0).has_value(), true);
        const uint16_t expected = c.descending ? column_flags::SortedDescending : column_flags::SortedAscending;
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(sortMarks(columns->at(static_cast<size_t>(i))), i == c.column ? expected : 0)
                << "key " << c.sortKey << " column " << i;
    }
}

TEST(FolderColumns, FittingGrowsAlwaysShrinksOnRequestAndLeavesUserWidthsAlone) {
    DirectoryObject folder(plainSettings());
    ColumnSet& columns = *folder.columns();
    columns.at(folder_column::Name).width = 3;  // narrower than 8 + 1
    columns.at(folder_column::Date).width = 40;  // wider than 14 + 1
    columns.at(folder_column::Size).width = 2;
    // A width set by the user is left alone whether fitting may shrink or not, so Size stays at 2
    // through both calls below.
    columns.at(folder_column::Size).flags |= column_flags::UserWidth;

    // The width becomes the content width plus 1, so Name grows from 3 to 8 + 1 = 9. Without
    // permission to shrink, Date keeps its 40.
    EXPECT_TRUE(folder.fitColumnWidths(false));
    EXPECT_EQ(columns.at(folder_column::Name).width, 9);
    EXPECT_EQ(columns.at(folder_column::Date).width, 40);
    EXPECT_EQ(columns.at(folder_column::Size).width, 2);
    // The result tells whether some width changed, so repeating the same call answers false.
    EXPECT_FALSE(folder.fitColumnWidths(false));

    EXPECT_TRUE(folder.fitColumnWidths(true));
    EXPECT_EQ(columns.at(folder_column::Date).width, 15);
    EXPECT_EQ(columns.at(folder_column::Size).width, 2);
    EXPECT_EQ(columns.at(5).width, 9999);  // the closing entry is never fitted

    // Locking marks the columns as set by the user, which is why fitting with shrinking allowed
    // does not pull Name back from 30.
    folder.lockColumnWidths();
    columns.at(folder_column::Name).width = 30;
    EXPECT_FALSE(folder.fitColumnWidths(true));
    EXPECT_EQ(columns.at(folder_column::Name).width, 30);

    // A reset frees the widths and the content widths start from the defaults.
    columns.at(folder_column::Name).maxContentWidth = 25;
    folder.resetColumnWidths();
    EXPECT_EQ(columns.at(folder_column::Name).maxContentWidth, 8);
    EXPECT_EQ(columns.at(folder_column::Name).flags & column_flags::UserWidth, 0);
    EXPECT_TRUE(folder.fitColumnWidths(true));
    EXPECT_EQ(columns.at(folder_column::Name).width, 9);
    // The folder column's content width of 1 is below the reset's reach.
    EXPECT_NE(columns.at(folder_column::Folder).flags & column_flags::UserWidth, 0);
}

TEST(FolderItem, BeforeAComparisonRowsAreTheScanInItsOrderWithTheirCells) {
    // Fixes the number and date formats, so "1,234,567" and "2024-05-01 12:00" do not depend on
    // the machine. It must come before the cells are formatted.
    const KnownLocale locale;
    ArchiveScript script;
    // The order differs from a sort by name on purpose of the check: rows must follow the listing
    // until a comparison sorts them. docs is created once per listing, so both of its files share
    // one parent record.
    script.entries = [] {
        const FFPtr docs = folderEntry(L"docs");
        return std::vector<FFPtr>{docs, fileEntry(L".gitignore", 12, docs), fileEntry(L"big.tar.gz", 1234567),
                                  fileEntry(L"noext", 0, docs)};
    };
    TempFolder disk;
    ArchiveSide side(disk, "pack.zip", script);
    const CompareSettings settings = plainSettings();
    ASSERT_TRUE(side.item.createBaseItem(settings, quiet()));
    ASSERT_TRUE(side.item.load(settings, quiet()));
    DirectoryObject& folder = folderOf(side.item);

    struct CellRow {
        const char* name;
        const char* ext;
        const char* folder;
        const char* size;
        const wchar_t* entryPath;
    };
    // The extension starts at the last dot, so "big.tar.gz" splits into "big.tar" and ".gz". A
    // leading dot does not count, and ".gitignore" stays whole in the name column.
    const CellRow expected[] = {
        {"docs", "", "", "<DIR>", L"docs\\"},  // an archive's folder opens as a sub-path
        {".gitignore", "", "docs", "12", L"docs\\.gitignore"},
        {"big.tar", ".gz", "", "1,234,567", L"big.tar.gz"},
        {"noext", "", "docs", "0", L"docs\\noext"},
    };
    ASSERT_EQ(folder.rowCount(), 4);
    for (int32_t row = 0; row < 4; ++row) {
        const CellRow& e = expected[row];
        EXPECT_EQ(folder.cellText(row, folder_column::Name), e.name);
        EXPECT_EQ(folder.cellText(row, folder_column::Extension), e.ext);
        EXPECT_EQ(folder.cellText(row, folder_column::Folder), e.folder);
        EXPECT_EQ(folder.cellText(row, folder_column::Size), e.size);
        EXPECT_EQ(folder.cellText(row, folder_column::Date), "2024-05-01 12:00");
        EXPECT_EQ(folder.cellText(row, 5), std::nullopt);
        EXPECT_EQ(folder.entryPath(row), fs::path(e.entryPath));
        // Compares the pointers, so the row must hand out the very record in the list and not an
        // equal copy.
        EXPECT_EQ(folder.entryAt(row), folder.entries()[static_cast<size_t>(row)]);
    }
    // A row or column outside the table gives null or no value instead of throwing, for -1 as well
    // as for one past the end.
    EXPECT_EQ(folder.entryAt(4), nullptr);
    EXPECT_EQ(folder.cellText(4, 0), std::nullopt);
    EXPECT_EQ(folder.cellText(-1, 0), std::nullopt);
    EXPECT_EQ(folder.entryPath(4), std::nullopt);
    EXPECT_EQ(folder.entryCounts()->files, 3u);
    EXPECT_EQ(folder.entryCounts()->folders, 1u);
}

TEST(FolderItem, AnArchiveThatCannotBeReadFailsWithTheReadersTextAndAnAbortStaysAnAbort) {
    TempFolder disk;
    struct FailureCase {
        const char* what;
        bool withReader;
        bool opens;
        bool lists;
        const char* readerText;
        const char* reason;
    };
    // The reader's own text becomes the reason when it has one, and an empty text falls back to
    // "not an archive". Without a reader nothing is opened, and the reason names the missing
    // reader.
    const FailureCase cases[] = {
        {"no reader in this build", false, true, true, "", "missing archive reader"},
        {"cannot be opened", true, false, true, "Unrecognized archive format", "Unrecognized archive format"},
        {"cannot be opened, no text", true, false, true, "", "not an archive"},
        {"listing fails", true, true, false, "Truncated input file", "Truncated input file"},
    };
    for (const FailureCase& c : cases) {
        ArchiveScript script;
        script.opens = c.opens;
        script.lists = c.lists;
        script.error = c.readerText;
        script.entries = [] { return std::vector<FFPtr>{fileEntry(L"a.txt", 1)}; };
        ArchiveSide side(disk, "broken.zip", script);
        if (!c.withReader)
            side.item.setArchiveReaders({});
        const std::string message = "cannot read archive " + str::path_to_utf8(side.path) + ": " + c.reason;

        // Creating the object succeeds for an unreadable archive too; the failure comes out of
        // load().
        ASSERT_TRUE(side.item.createBaseItem(plainSettings(), quiet())) << c.what;
        // A read failure must throw. A false result from load() is what an abort gives, as the end
        // of this test shows, and callers have to tell the two apart.
        try {
            side.item.load(plainSettings(), quiet());
            ADD_FAILURE() << c.what << ": listed as if it were read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), message) << c.what;
        }
        // The listing that fails has already delivered a.txt, so 0 rows shows that the partial
        // list was dropped.
        EXPECT_EQ(folderOf(side.item).rowCount(), 0) << c.what;

        // The analysis keeps the text: the other side never shows as all one-sided.
        TempFolder other;
        // The other side has a file, so an archive wrongly taken as empty would put a one-sided
        // row into the table.
        write_file(other.path() / L"a.txt", "a");
        SelectionServices services;
        services.archiveReaders = c.withReader ? readersFor(script) : ArchiveReaderFactory();
        ItemSelection pair(plainSettings(), services);
        const std::string archive = str::path_to_utf8(side.path);
        const std::string folder = str::path_to_utf8(other.path());
        pair.setPaths(archive, folder, archive, folder);
        // Here the failure arrives as a false result with the same message in errorText(), not as
        // an exception.
        EXPECT_FALSE(pair.analyze(quiet())) << c.what;
        EXPECT_EQ(pair.errorText(), message) << c.what;
        EXPECT_TRUE(pair.table().rows.empty()) << c.what;
    }

    ArchiveScript stopped;
    stopped.abortsWhileListing = true;
    stopped.entries = [] { return std::vector<FFPtr>{fileEntry(L"a.txt", 1)}; };
    ArchiveSide side(disk, "stopped.zip", stopped);
    StopOnProgress stop;
    ASSERT_TRUE(side.item.createBaseItem(plainSettings(), quiet()));
    // The reader reports success, but the status says aborted, so load() answers false without
    // throwing and keeps no row.
    EXPECT_FALSE(side.item.load(plainSettings(), stop));
    EXPECT_EQ(folderOf(side.item).rowCount(), 0);
}

TEST(FolderItem, ChangeCheckWatchesOnlyAnArchivesFile) {
    TempFolder disk;
    write_file(disk.path() / L"a.txt", "a");
    Item folderSide(disk.path());
    ASSERT_TRUE(folderSide.createBaseItem(plainSettings(), quiet()));
    ASSERT_TRUE(folderSide.load(plainSettings(), quiet()));
    // For a folder side, rewriting a file inside it is not reported as a change.
    write_file(disk.path() / L"a.txt", "changed");
    EXPECT_EQ(folderSide.baseItem()->checkChanged(), ChangeCheck::Unchanged);

    ArchiveScript script;
    ArchiveSide archive(disk, "pack.zip", script);
    ASSERT_TRUE(archive.item.createBaseItem(plainSettings(), quiet()));
    ASSERT_TRUE(archive.item.load(plainSettings(), quiet()));
    BaseItem& listed = *archive.item.baseItem();
    EXPECT_EQ(listed.checkChanged(), ChangeCheck::Unchanged);
    // The new text is longer, so the size differs even if both writes fall into the same time
    // stamp.
    write_file(archive.path, "PK stand-in, rewritten longer");
    EXPECT_EQ(listed.checkChanged(), ChangeCheck::Changed);
    // Reporting a change also takes the new state as the reference, so the next check is quiet
    // until the file changes again.
    EXPECT_EQ(listed.checkChanged(), ChangeCheck::Unchanged);
    fs::remove(archive.path);
    EXPECT_EQ(listed.checkChanged(), ChangeCheck::Gone);
}

TEST(FolderItem, RowComparisonNeedsEntriesOnBothSidesAndExcusesARelocatedPairFromTheNameTest) {
    ArchiveScript leftScript;
    leftScript.entries = [] { return std::vector<FFPtr>{fileEntry(L"a.txt", 5), fileEntry(L"old.txt", 7)}; };
    ArchiveScript rightScript;
    rightScript.entries = [] { return std::vector<FFPtr>{fileEntry(L"a.txt", 5), fileEntry(L"new.txt", 7)}; };
    TempFolder disk;
    ArchiveSide left(disk, "left.zip", leftScript);
    ArchiveSide right(disk, "right.zip", rightScript);
    CompareSettings settings = plainSettings();
    for (Item* side : {&left.item, &right.item}) {
        ASSERT_TRUE(side->createBaseItem(settings, quiet()));
        ASSERT_TRUE(side->load(settings, quiet()));
    }
    DiffTable table;
    // The comparison has to run first, because the table rows give the row numbers on each side
    // that compareRows() takes, with -1 where a side has no entry.
    ASSERT_TRUE(compareItems(left.item, right.item, table, settings, quiet()));
    const BaseItem& l = *left.item.baseItem();
    const BaseItem& r = *right.item.baseItem();
    // Rows by name: a.txt pair, new.txt right only, old.txt left only.
    ASSERT_EQ(table.rows.size(), 3u);
    // Name, size and time agree, but the contents have not been read, so the verdict stays open
    // instead of Same.
    EXPECT_EQ(l.compareRows(table.rows[0].left, r, table.rows[0].right, settings), RowVerdict::NotYetVerified);
    // A row number past the end or -1 stands for no entry and gives Different instead of an error.
    EXPECT_EQ(l.compareRows(table.rows[0].left, r, 7, settings), RowVerdict::Different);
    EXPECT_EQ(l.compareRows(-1, r, 0, settings), RowVerdict::Different);

    // A file object has no folder entries to compare with, so row 0 against it is Different too.
    NorvoFile notAFolder;
    EXPECT_EQ(l.compareRows(0, notAFolder, 0, settings), RowVerdict::Different);

    // Both entries of one size, names differ: different unless the pair was
    // found as renamed.
    const FFPtr oldEntry = l.entryAt(table.rows[2].left);
    const FFPtr newEntry = r.entryAt(table.rows[1].right);
    ASSERT_EQ(oldEntry->name, L"old.txt");
    ASSERT_EQ(newEntry->name, L"new.txt");
    const int32_t oldRow = table.rows[2].left;
    const int32_t newRow = table.rows[1].right;
    EXPECT_EQ(l.compareRows(oldRow, r, newRow, settings), RowVerdict::Different);
    // The mark is set on both records through the shared pointers, so the sides see it at once.
    // With the names excused, equal size and time leave the contents to be verified.
    oldEntry->renamed = 1;
    newEntry->renamed = 1;
    EXPECT_EQ(l.compareRows(oldRow, r, newRow, settings), RowVerdict::NotYetVerified);
    // Once sizes are ignored, the same pair counts as Same and is no longer left for verification.
    settings.dirFlags |= dir_flags::IgnoreSize;
    EXPECT_EQ(l.compareRows(oldRow, r, newRow, settings), RowVerdict::Same);
}

// Records of both sides, watched without keeping them alive.
std::vector<std::weak_ptr<FF>> watch(const DirectoryObject& left, const DirectoryObject& right) {
    std::vector<std::weak_ptr<FF>> watched;
    for (const DirectoryObject* side : {&left, &right})
        for (const FFPtr& entry : side->entries())
            watched.push_back(entry);
    return watched;
}

size_t alive(const std::vector<std::weak_ptr<FF>>& watched) {
    size_t count = 0;
    for (const std::weak_ptr<FF>& record : watched)
        count += record.expired() ? 0 : 1;
    return count;
}

TEST(FolderItem, NoRecordOutlivesBothSidesWhateverTheOrderTheyGoIn) {
    TempFolder disk;
    for (const char* side : {"left", "right"}) {
        const fs::path root = disk.path() / side;
        write_file_at(root / "same.txt", "same", {});
        write_file_at(root / "sub" / "inner.txt", "inner", {});
        write_file_at(root / (std::string(side) + ".txt"), side, {});
    }
    struct OrderCase {
        const char* what;
        bool leftFirst;
        bool rescanFirst;
    };
    for (const OrderCase& c : {OrderCase{"left goes first", true, false}, OrderCase{"right goes first", false, false},
                               OrderCase{"a rescan of the right first", false, true}}) {
        // The sides are held by unique_ptr so that each can be destroyed at a chosen point of the
        // case.
        auto left = std::make_unique<Item>(disk.path() / "left");
        auto right = std::make_unique<Item>(disk.path() / "right");
        const CompareSettings settings = plainSettings();
        for (Item* side : {left.get(), right.get()}) {
            ASSERT_TRUE(side->createBaseItem(settings, quiet()));
            ASSERT_TRUE(side->load(settings, quiet()));
        }
        // Weak pointers are taken before the comparison and before a rescan, so the count at the
        // end covers the records of the first scan.
        const std::vector<std::weak_ptr<FF>> watched = watch(folderOf(*left), folderOf(*right));
        // Each side has four records: same.txt, sub, inner.txt and the file named after the side.
        ASSERT_EQ(watched.size(), 8u);
        DiffTable table;
        ASSERT_TRUE(compareItems(*left, *right, table, settings, quiet()));
        // Three names pair up and left.txt and right.txt stand alone, which makes 3 + 2 = 5 rows.
        ASSERT_EQ(table.rows.size(), 5u);
        if (c.rescanFirst) {
            ASSERT_TRUE(right->load(settings, quiet()));
            // The left side no longer reads a list the right side left.
            EXPECT_EQ(folderOf(*left).rowCount(), 4) << c.what;
        }
        if (c.leftFirst) {
            left.reset();
            // With the left side gone, the right one must answer from its own list, so row 0 is
            // its first record again.
            EXPECT_EQ(folderOf(*right).entryAt(0), folderOf(*right).entries()[0]) << c.what;
        }
        // Resetting a pointer that is already empty does nothing, so the same two lines finish
        // each of the cases.
        right.reset();
        left.reset();
        // A record still alive here would be held by another record or a leftover list, for
        // example through a cycle between the two sides.
        EXPECT_EQ(alive(watched), 0u) << c.what;
    }
}

TEST(FolderItem, TwoEmptyFoldersCompareIntoAnEmptyTableFortyWide) {
    TempFolder disk;
    make_folder(disk.path() / "a");
    make_folder(disk.path() / "b");
    Item left(disk.path() / "a");
    Item right(disk.path() / "b");
    for (Item* side : {&left, &right}) {
        ASSERT_TRUE(side->createBaseItem(plainSettings(), quiet()));
        ASSERT_TRUE(side->load(plainSettings(), quiet()));
    }
    DiffTable table;
    // A leftover row from an earlier use, which the comparison must clear even though it has no
    // rows to add.
    table.rows.push_back({0, 0, 0});
    EXPECT_TRUE(compareItems(left, right, table, plainSettings(), quiet()));
    EXPECT_TRUE(table.rows.empty());
    // The width is 40 even with no row to measure.
    EXPECT_EQ(table.width, 40);
    EXPECT_EQ(right.rowCount(), 0);
}

TEST(FolderItem, AFolderBesideATextFileListsItsShownEntriesAgainstTheLines) {
    TempFolder disk;
    write_file_at(disk.path() / "dir" / "b.txt", "b", {});
    write_file_at(disk.path() / "dir" / "a.txt", "a", {});
    make_folder(disk.path() / "dir" / "sub");
    // Four lines against three entries leave at least one line without a partner.
    write_file(disk.path() / "lines.txt", "one\ntwo\nthree\nfour\n");
    struct BesideCase {
        bool hideFolders;
        std::vector<DiffRow> rows;
    };
    constexpr uint32_t d = RowFlags::Different | RowFlags::NearDifference;
    const BesideCase cases[] = {
        // Sorted by name, folders first: sub, a.txt, b.txt.
        {false, {{0, 0, d}, {1, 1, d}, {2, 2, d}, {-1, 3, d}}},
        {true, {{1, 0, d}, {2, 1, d}, {-1, 2, d}, {-1, 3, d}}},
    };
    for (const BesideCase& c : cases) {
        CompareSettings settings = plainSettings();
        if (c.hideFolders)
            settings.dirFlags |= dir_flags::NoSubfolderRows;
        Item folder(disk.path() / "dir");
        Item file(disk.path() / "lines.txt");
        for (Item* side : {&folder, &file}) {
            ASSERT_TRUE(side->createBaseItem(settings, quiet()));
            ASSERT_TRUE(side->load(settings, quiet()));
        }
        DiffTable table;
        ASSERT_TRUE(compareItems(folder, file, table, settings, quiet()));
        EXPECT_EQ(table.rows, c.rows) << c.hideFolders;
        EXPECT_EQ(table.width, 40);
        // Index 1 is a.txt in both cases, since a hidden folder keeps its place in the list. The
        // name cell leaves out the extension.
        EXPECT_EQ(folder.baseItem()->cellText(1, folder_column::Name), "a");
    }
}

}  // namespace
