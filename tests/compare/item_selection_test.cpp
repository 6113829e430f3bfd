/*
 * Drives ItemSelection, a pair of Items over a table of rows, and the free function
 * loadsInParallel. Each row joins an index into the left listing, an index into the right one and
 * status flags, so most tests put hand-made listings into the two Items, write the rows directly
 * and look at the flags, counts or paths that come back. Pending rows are settled from the two
 * entries, and settling a row must also drop the cached summary counts. The tests on opening,
 * swapping and analysis use real files in a temporary folder, because there the result depends on
 * what is on disk. The selection sees later changes to the fixture's settings, so those must
 * outlive it.
 */
#include "compare/item_selection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compare/side_loading.h"
#include "conv/converter_engine.h"
#include "file/base_file.h"
#include "file/folder_entry.h"
#include "item/member_writer.h"
#include "item/norvo_file.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

constexpr uint32_t kPending = RowFlags::ContentPending;
// A row settled as different carries both bits. The tests compare whole flag words, so a row with
// just one of them fails.
constexpr uint32_t kDifferent = RowFlags::Different | RowFlags::NearDifference;

// Entries share one time and, by default, one date, so two of them differ only in name and size.
// No content hash is set here: a pending pair of equal size and name stays pending until hashed()
// gives both sides one.
FFPtr fileEntry(const wchar_t* name, uint64_t size, uint32_t date = packDateWord(2024, 5, 1)) {
    return std::make_shared<FF>(0u, packTimeWord(12, 0, 0), date, 0, name, size, 0);
}

FFPtr folderEntry(const wchar_t* name) {
    return std::make_shared<FF>(FF::kFolderAttribute, packTimeWord(12, 0, 0), packDateWord(2024, 5, 1), 0, name, 0, 0);
}

// A folder listing as the folder items will give it: one entry per index,
// whose relative path is its name.
class StandInFolder final : public BaseItem {
public:
    explicit StandInFolder(std::vector<FFPtr> listed) : entries(std::move(listed)) {}

    bool isFolder() const override { return true; }
    int32_t rowCount() const override { return static_cast<int32_t>(entries.size()); }
    // An index outside the listing, -1 included, gives null, and so does a null listed on purpose.
    // The range check comes first because a negative row cast to size_t would become a huge index.
    std::shared_ptr<FF> entryAt(int32_t row) const override {
        return row >= 0 && row < rowCount() ? entries[static_cast<size_t>(row)] : nullptr;
    }
    // The name may hold a sub-folder, as in "sub\b ", and is then a relative path of several
    // parts. A null entry has no path, the same as an index out of range.
    std::optional<fs::path> entryPath(int32_t row) const override {
        const FFPtr entry = entryAt(row);
        if (!entry)
            return std::nullopt;
        return fs::path(entry->name);
    }

    std::vector<FFPtr> entries;
};

// The Item takes ownership. The reference is taken before the move and stays good after it, since
// moving a unique_ptr leaves the object where it is; it is valid as long as the Item keeps this
// base item.
StandInFolder& listFolder(Item& side, std::vector<FFPtr> entries) {
    auto folder = std::make_unique<StandInFolder>(std::move(entries));
    StandInFolder& shown = *folder;
    side.setBaseItem(std::move(folder));
    return shown;
}

// Counts the statuses a selection makes and whether they are still alive.
struct StatusLog {
    int made = 0;
    int alive = 0;
};

// Never asks for an abort, so an operation that is given one runs to its own end. Constructor and
// destructor keep the log in step, so alive reaches 0 only when each status made has been
// destroyed.
class CountedStatus final : public StatusIO {
public:
    CountedStatus(StatusLog& log, int16_t steps) : StatusIO(steps), log_(log) {
        ++log_.made;
        ++log_.alive;
    }
    ~CountedStatus() override { --log_.alive; }
    bool poll() override { return false; }
    bool isLive() override { return false; }
    bool aborted() override { return false; }

private:
    // Held by reference, so the log must outlive every status that writes to it.
    StatusLog& log_;
};

class SelectionTest : public testing::Test {
protected:
    SelectionTest() {
        settings.dirFlags = dir_flags::IgnoreDate | dir_flags::IgnoreTime;
        // Statuses that a selection makes for itself come through this factory and are counted.
        // The lambda holds the fixture's address, so it is good only during the fixture's
        // lifetime.
        services.makeStatus = [this](int16_t steps) { return std::make_unique<CountedStatus>(statuses, steps); };
    }

    CompareSettings settings;
    StatusLog statuses;
    SelectionServices services;
};

TEST_F(SelectionTest, SummaryCountsFileRowsByWhatTheyShow) {
    ItemSelection pair(settings, services);
    listFolder(pair.item(0), {folderEntry(L"sub"), fileEntry(L"a", 1), fileEntry(L"b", 2), fileEntry(L"c", 3),
                              fileEntry(L"d", 4), fileEntry(L"e", 5)});
    listFolder(pair.item(1), {folderEntry(L"sub"), fileEntry(L"a", 1), fileEntry(L"x", 9), fileEntry(L"c", 3),
                              fileEntry(L"d", 7), nullptr});
    // A row is left index, right index, flags, with -1 for no entry. The last row has a right
    // index, but the right listing holds null at 5, so neither side has an entry.
    pair.table().rows = {
        {0, 0, 0},                   // a folder: not counted
        {1, 1, 0},                   // identical
        {2, -1, kDifferent},         // only left
        {-1, 2, kDifferent},         // only right, read from the right listing
        {3, 3, kPending},            // not yet compared
        {4, 4, kDifferent},          // different
        {-1, 5, kDifferent},         // no entry on either side: not counted
    };
    // The first number counts identical rows, the second different ones, the middle two the
    // one-sided rows and the last the pending ones.
    const EntryCounts expected{1, 1, 1, 1, 1};
    EXPECT_EQ(pair.summaryCounts(), expected);

    // Kept until invalidated.
    pair.table().rows[1].flags = kDifferent;
    EXPECT_EQ(pair.summaryCounts(), expected);
    // The test writes the flags behind the selection's back, so nothing else tells it that its
    // cached counts are stale.
    pair.invalidateSummary();
    // Row 1 moves from identical to different: the first count drops from 1 to 0 and the second
    // rises from 1 to 2.
    EXPECT_EQ(pair.summaryCounts(), (EntryCounts{0, 2, 1, 1, 1}));
}

// One row with its two entries: flags is what the row starts with, expected the whole flag word
// after one refresh.
struct RefreshCase {
    const char* what;
    FFPtr left;
    FFPtr right;
    uint32_t flags;
    uint32_t expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const RefreshCase& c, std::ostream* out) { *out << c.what; }

// Changes the entry in place and returns the same pointer. The second part of the hash is fixed at
// 1, so two hashes are equal exactly when the numbers passed in are.
FFPtr hashed(FFPtr entry, uint64_t hash, bool renamed = false) {
    entry->contentHash = ContentHash{hash, 1};
    entry->renamed = renamed ? 1 : 0;
    return entry;
}

class RefreshRowStatus : public SelectionTest, public testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshRowStatus, DecidesAPendingRowFromItsEntries) {
    const RefreshCase& c = GetParam();
    ItemSelection pair(settings, services);
    listFolder(pair.item(0), {c.left});
    listFolder(pair.item(1), {c.right});
    pair.table().rows = {{0, 0, c.flags}};
    // Fills the cached counts before the refresh. Without this call the check at the end would
    // pass even if deciding a row left old counts standing.
    pair.summaryCounts();
    pair.refreshRowStatus(0);
    EXPECT_EQ(pair.table().rows[0].flags, c.expected);
    // A decided row is counted anew.
    const EntryCounts& counts = pair.summaryCounts();
    // A row that had to stay pending, such as the queued one, must still count as 1; a decided one
    // must have left that count.
    EXPECT_EQ(counts.pending, (c.expected & kPending) ? 1 : 0);
}

// "not pending" has sizes 10 and 11 and still keeps flags 0, so a row without the pending bit is
// left alone. "renamed pair" loses the pending bit but keeps RelocatedPair, while "other names"
// has equal hashes and still ends as different because nothing marks it as a rename.
INSTANTIATE_TEST_SUITE_P(Table, RefreshRowStatus, testing::Values(
    RefreshCase{"equal hashes", hashed(fileEntry(L"a", 10), 7), hashed(fileEntry(L"a", 10), 7),
                kPending, 0},
    RefreshCase{"other hashes", hashed(fileEntry(L"a", 10), 7), hashed(fileEntry(L"a", 10), 8),
                kPending, kDifferent},
    RefreshCase{"hashes not known yet", fileEntry(L"a", 10), fileEntry(L"a", 10), kPending, kPending},
    // The hash task owns a queued row: deciding it here would race with it.
    RefreshCase{"hash queued", fileEntry(L"a", 10), fileEntry(L"a", 11), kPending | RowFlags::HashQueued,
                kPending | RowFlags::HashQueued},
    // Found by rename detection: the names differ by design.
    RefreshCase{"renamed pair", hashed(fileEntry(L"old", 10), 7, true), hashed(fileEntry(L"new", 10), 7, true),
                kPending | RowFlags::RelocatedPair, RowFlags::RelocatedPair},
    RefreshCase{"other names", hashed(fileEntry(L"old", 10), 7), hashed(fileEntry(L"new", 10), 7), kPending,
                kDifferent},
    RefreshCase{"not pending", fileEntry(L"a", 10), fileEntry(L"a", 11), 0, 0},
    RefreshCase{"an entry missing", fileEntry(L"a", 10), nullptr, kPending, kDifferent}));

TEST_F(SelectionTest, ARowIsReDecidedOnlyWithBothSidesAndAFolderOnTheRight) {
    ItemSelection pair(settings, services);
    pair.table().rows = {{0, 0, kPending}, {0, -1, kPending}};
    pair.refreshRowStatus(0);
    EXPECT_EQ(pair.table().rows[0].flags, kPending) << "no base items yet";
    listFolder(pair.item(0), {hashed(fileEntry(L"a", 10), 7)});
    // The right side now holds a base item that is no StandInFolder listing. Row 0 has an index on
    // both sides, so it is decided, and as different, although the left entry has a hash.
    pair.item(1).setBaseItem(std::make_unique<NorvoFile>());
    pair.refreshRowStatus(0);
    EXPECT_EQ(pair.table().rows[0].flags, kDifferent);
    // Row 1 has no right index, so it stays pending even with base items on both sides.
    pair.refreshRowStatus(1);
    EXPECT_EQ(pair.table().rows[1].flags, kPending);
    // The table has two rows; an index past its end must return without touching it.
    pair.refreshRowStatus(7);
}

// Navigation settles the pending rows it passes, and only those, before it
// reads their marks.
TEST_F(SelectionTest, NavigationDecidesThePendingRowsItPasses) {
    ItemSelection pair(settings, services);
    listFolder(pair.item(0),
               {fileEntry(L"a", 1), fileEntry(L"b", 2), hashed(fileEntry(L"c", 3), 7), fileEntry(L"d", 4)});
    listFolder(pair.item(1),
               {fileEntry(L"a", 1), fileEntry(L"b", 5), hashed(fileEntry(L"c", 3), 7), fileEntry(L"d", 6)});
    pair.table().rows = {{0, 0, 0}, {1, 1, kPending}, {2, 2, kPending}, {3, 3, kPending}};
    // Caches the counts, so the later checks also show that navigation drops them whenever it
    // settles a row.
    EXPECT_EQ(pair.summaryCounts().pending, 3);

    // Sizes 2 and 5 settle row 1 as different without any hash, and the search stops there,
    // leaving rows 2 and 3 pending.
    EXPECT_EQ(pair.nextDifference(0, 0, true), 1);
    EXPECT_EQ(pair.table().rows[1].flags, kDifferent);
    EXPECT_EQ(pair.table().rows[2].flags, kPending) << "not passed";
    EXPECT_EQ(pair.summaryCounts(), (EntryCounts{1, 1, 0, 0, 2}));

    // Row 2 has equal hashes, so it settles as the same and is skipped; row 3, with sizes 4 and 6,
    // is the next stop.
    EXPECT_EQ(pair.nextDifference(1, 1, true), 3);
    EXPECT_EQ(pair.table().rows[2].flags, 0u);
    EXPECT_EQ(pair.table().rows[3].flags, kDifferent);
    EXPECT_EQ(pair.summaryCounts(), (EntryCounts{2, 2, 0, 0, 0}));
}

// Both changes are made after the selection is built. A navigator that had copied the flags would
// give one answer twice and fail one of the two checks.
TEST_F(SelectionTest, TheNavigatorReadsTheShownAreasAtEachCall) {
    ItemSelection pair(settings, services);
    settings.flags |= compare_flags::ShowMatching;
    EXPECT_TRUE(pair.navigator().showsAll());
    settings.flags &= ~compare_flags::ShowMatching;
    EXPECT_FALSE(pair.navigator().showsAll());
}

class OpenRow : public SelectionTest {
protected:
    // Puts a.txt on disk on both sides, while gone.txt is only listed. Row 0 then opens, row 1 has
    // no entries, and row 2 names a left file that cannot be opened.
    void SetUp() override {
        for (const fs::path side : {L"left", L"right"}) {
            fs::create_directories(folder.path() / side);
            write_file(folder.path() / side / L"a.txt", "a\n");
        }
        const std::string left = str::path_to_utf8(folder.path() / L"left");
        const std::string right = str::path_to_utf8(folder.path() / L"right");
        // The Items' paths end in the mask the folder scan appends.
        pair.setPaths(left, right, left + "\\*.*", right + "\\*.*");
        // The listings are set after setPaths because that call re-points the Items.
        listFolder(pair.item(0), {fileEntry(L"a.txt", 2), fileEntry(L"gone.txt", 2)});
        listFolder(pair.item(1), {fileEntry(L"a.txt", 2)});
        pair.table().rows = {{0, 0, 0}, {-1, -1, kDifferent}, {1, -1, kDifferent}};
    }

    // Declared before pair, so it is destroyed after the Items that point into it.
    TempFolder folder;
    ItemSelection pair{settings, services};
};

TEST_F(OpenRow, OpensBothEntriesOfTheRowAsAChildPair) {
    std::unique_ptr<StatusIO> status;
    std::unique_ptr<ItemSelection> child = pair.openRow(status, 0);
    ASSERT_NE(child, nullptr) << pair.errorText();
    EXPECT_EQ(child->item(0).path(), folder.path() / L"left" / L"a.txt");
    EXPECT_EQ(child->item(1).path(), folder.path() / L"right" / L"a.txt");
    EXPECT_EQ(child->leftPath().path(), child->item(0).path());
    EXPECT_EQ(child->rightPath().path(), child->item(1).path());
    // The caller's status was empty, so openRow made one through the services and left it with the
    // caller.
    EXPECT_EQ(statuses.made, 1);
    EXPECT_NE(status, nullptr);
    EXPECT_EQ(pair.markStart(), 0);
    EXPECT_EQ(pair.markEnd(), 0);
    pair.setMark(0, 0, marked_side::Left);
    EXPECT_EQ(pair.caretRow(), 0);
}

TEST_F(OpenRow, AtTheCaretOnlyTheMarkedSideOpens) {
    // Both calls are needed: the test above opens this same row with neither and gets both sides,
    // but with the caret on a row marked on the left only the left entry is taken.
    pair.setMark(0, 0, marked_side::Left);
    pair.setCaretRow(0);
    std::unique_ptr<StatusIO> status;
    std::unique_ptr<ItemSelection> child = pair.openRow(status, 0);
    ASSERT_NE(child, nullptr) << pair.errorText();
    EXPECT_EQ(child->item(0).path(), folder.path() / L"left" / L"a.txt");
    // No entry: the side stays the parent's folder.
    EXPECT_EQ(child->item(1).path(), pair.item(1).path());
}

// Row 1 has -1 on both sides and row 3 is past the three rows. Neither counts as a failure: the
// error text stays empty, and the check comes before a status is made.
TEST_F(OpenRow, ARowWithoutEntriesGivesNothingAndMakesNoStatus) {
    std::unique_ptr<StatusIO> status;
    EXPECT_EQ(pair.openRow(status, 1), nullptr);
    EXPECT_EQ(pair.openRow(status, 3), nullptr);
    EXPECT_EQ(statuses.made, 0);
    EXPECT_EQ(pair.errorText(), "");
}

TEST_F(OpenRow, AFailedOpenSaysWhyAndDestroysTheHeldStatus) {
    std::unique_ptr<StatusIO> status = std::make_unique<CountedStatus>(statuses, 2);
    EXPECT_EQ(pair.openRow(status, 2), nullptr);
    // The status is passed by reference and emptied on failure, so a caller must not go on using a
    // pointer it took from it earlier.
    EXPECT_EQ(status, nullptr);
    EXPECT_EQ(statuses.alive, 0);
    EXPECT_NE(pair.errorText().find("gone.txt"), std::string::npos) << pair.errorText();
}

// Sides are numbered 1 and 2 here, while item() counts from 0. The folder comes back without the
// "*.*" mask of the Item's path. Row 2 has no right index and row 9 does not exist, so both give
// nullopt; side 0 gives the right path for row 0.
TEST_F(OpenRow, RowPathsJoinTheSideFolderWithTheEntry) {
    EXPECT_EQ(pair.sideFolder(1), folder.path() / L"left");
    EXPECT_EQ(pair.sideFolder(2), folder.path() / L"right");
    EXPECT_EQ(pair.rowPath(1, 2), folder.path() / L"left" / L"gone.txt");
    EXPECT_EQ(pair.rowPath(2, 2), std::nullopt);
    EXPECT_EQ(pair.rowPath(0, 0), folder.path() / L"right" / L"a.txt");
    EXPECT_EQ(pair.rowPath(1, 9), std::nullopt);
}

// A file whose name ends in a space or a dot is opened, and named for the
// row, as that file: a plain path to it would open the file of the name
// without that end.
TEST_F(OpenRow, AFileWhoseNameEndsInASpaceOrDotIsNotItsTwin) {
    for (const wchar_t* name : {L"b ", L"b.", L"sub\\b "}) {
        SCOPED_TRACE(fs::path(name).string());
        const std::wstring listed = (folder.path() / L"left").wstring() + L"\\" + name;
        const std::wstring extended = L"\\\\?\\" + listed;
        fs::create_directories(folder.path() / L"left" / L"sub");
        write_file(extended, "the file listed\n");
        // The twin lies beside the listed file, in sub for the third name. Its text differs, so
        // opening it by mistake would give another content hash below.
        write_file(fs::path(listed).parent_path() / L"b", "its twin\n");
        // The size matches the text written above: "the file listed" is 15 bytes, and the newline
        // makes 16.
        listFolder(pair.item(0), {fileEntry(name, 16)});
        listFolder(pair.item(1), {fileEntry(L"a.txt", 2)});
        pair.table().rows = {{0, 0, kDifferent}};
        EXPECT_EQ(pair.rowPath(1, 0), fs::path(extended));
        std::unique_ptr<StatusIO> status;
        std::unique_ptr<ItemSelection> child = pair.openRow(status, 0);
        ASSERT_NE(child, nullptr) << pair.errorText();
        EXPECT_EQ(child->item(0).path(), fs::path(extended));
        BaseFile opened;
        ASSERT_TRUE(opened.computeContentHash(child->item(0).path()));
        BaseFile written;
        ASSERT_TRUE(written.computeContentHash(extended));
        EXPECT_EQ(opened.contentHash(), written.contentHash());
    }
}

// Writes the member's own name as its content, so no real archive has to be unpacked and the dummy
// bytes in pack.zip are enough.
class WritingMemberWriter final : public IMemberWriter {
public:
    bool writeMember(const fs::path&, const fs::path& member, BaseFile& output, StatusIO&, std::string&) override {
        const std::string bytes = str::path_to_utf8(member);
        return output.reader()->writeAt(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
    }
};

TEST_F(SelectionTest, SwappedSidesTakeTheirTemporaryFilesAlong) {
    TempFolder folder;
    WritingMemberWriter writer;
    Item archive(folder.path() / L"pack.zip");
    write_file(archive.path(), "an archive");
    archive.setMemberWriter(&writer);

    fs::path leftFile;
    fs::path rightFile;
    {
        ItemSelection pair(settings, services);
        // Windows reserves NUL as a device name, even with an extension, and takes a colon as the
        // start of a stream name. The members must therefore get temporary files under other
        // names.
        ASSERT_TRUE(pair.item(0).openEntry(fs::path(L"NUL.txt"), archive, NullStatusIO::instance()));
        ASSERT_TRUE(pair.item(1).openEntry(fs::path(L"x:y.txt"), archive, NullStatusIO::instance()));
        leftFile = pair.item(0).path();
        rightFile = pair.item(1).path();
        pair.setPaths("left.txt", "right\\*.txt", "", "");
        // setPaths re-pointed the Items and deleted what they showed.
        EXPECT_FALSE(fs::exists(leftFile));
        EXPECT_FALSE(fs::exists(rightFile));

        // The first pair of temporary files is gone, so the entries are opened again to have
        // something to swap.
        ASSERT_TRUE(pair.item(0).openEntry(fs::path(L"NUL.txt"), archive, NullStatusIO::instance()));
        ASSERT_TRUE(pair.item(1).openEntry(fs::path(L"x:y.txt"), archive, NullStatusIO::instance()));
        leftFile = pair.item(0).path();
        rightFile = pair.item(1).path();
        // The duty to delete a temporary file must move with its path. Otherwise a file could
        // vanish while the other side still shows it, or stay behind once the pair is destroyed.
        pair.swapSides();
        EXPECT_EQ(pair.item(0).path(), rightFile);
        EXPECT_EQ(pair.item(1).path(), leftFile);
        EXPECT_EQ(pair.leftPath().path(), fs::path(L"right\\*.txt"));
        EXPECT_EQ(pair.rightPath().path(), fs::path(L"left.txt"));
        EXPECT_TRUE(pair.item(0).pathIsTemporary());
        EXPECT_TRUE(pair.item(1).pathIsTemporary());
        EXPECT_TRUE(fs::exists(leftFile));
        EXPECT_TRUE(fs::exists(rightFile));
    }
    // The pair has left its scope, and both files go with it even though each changed sides.
    EXPECT_FALSE(fs::exists(leftFile));
    EXPECT_FALSE(fs::exists(rightFile));
}

// Adds nothing to NorvoFile, so only its exact type sets it apart. The test below expects it to be
// refused, which a dynamic_cast to NorvoFile would not do.
class Derived final : public NorvoFile {};

TEST(LoadsInParallel, OnlyPlainTextFilesOrTwoFoldersOnDisk) {
    TempFolder folder;
    write_file(folder.path() / L"pack.zip", "an archive");
    // Neither a.txt nor b.txt is written to disk, so the answers for text files cannot depend on
    // the files being there.
    const auto side = [](fs::path path, std::unique_ptr<BaseItem> item) {
        auto made = std::make_unique<Item>(path);
        made->setBaseItem(std::move(item));
        return made;
    };
    const auto text = [&] { return side(folder.path() / L"a.txt", std::make_unique<NorvoFile>()); };
    // Each call makes a new Item. It lives to the end of the full expression, so the references
    // passed to loadsInParallel stay good during the call.
    const auto listing = [&](fs::path path) { return side(path, std::make_unique<StandInFolder>(std::vector<FFPtr>{})); };

    EXPECT_TRUE(loadsInParallel(*text(), *side(folder.path() / L"b.txt", std::make_unique<DiffFile>())));
    EXPECT_FALSE(loadsInParallel(*text(), *side(folder.path() / L"b.txt", std::make_unique<Derived>())));
    EXPECT_FALSE(loadsInParallel(*text(), *listing(folder.path())));
    EXPECT_FALSE(loadsInParallel(*text(), *side(folder.path() / L"b.txt", nullptr)));
    // A path that ends in a mask still counts as a folder on disk.
    EXPECT_TRUE(loadsInParallel(*listing(folder.path()), *listing(folder.path() / L"*.txt")));
    // The base item is a listing, but its path is an existing file, so having two listings is not
    // enough.
    EXPECT_FALSE(loadsInParallel(*listing(folder.path()), *listing(folder.path() / L"pack.zip")));
}

// A converter that the user cancels.
class CancelledConverter final : public IConverterEngine {
public:
    ConversionResult convert(const fs::path&, const ConverterRule&, StatusIO&) override {
        return ConversionResult{ConversionStatus::Cancelled, {}, false, false, ""};
    }
};

TEST_F(SelectionTest, EveryFailedAnalysisSaysWhyAndAnAbortSaysNothing) {
    TempFolder folder;
    write_file(folder.path() / L"a.txt", "a\n");
    write_file(folder.path() / L"b.cnv", "b\n");
    const std::string present = str::path_to_utf8(folder.path() / L"a.txt");
    const std::string missing = str::path_to_utf8(folder.path() / L"gone.txt");
    ItemSelection pair(settings, services);

    pair.setPaths(missing, present, missing, present);
    EXPECT_FALSE(pair.analyze(NullStatusIO::instance()));
    EXPECT_EQ(pair.errorText(), "cannot find '" + missing + "'");
    EXPECT_FALSE(pair.comparing());

    // The same failure on the right side, so that a check of the left path alone would not pass.
    pair.setPaths(present, missing, present, missing);
    EXPECT_FALSE(pair.analyze(NullStatusIO::instance()));
    EXPECT_EQ(pair.errorText(), "cannot find '" + missing + "'");

    // An archive that cannot be listed is a failure, never an empty side.
    write_file(folder.path() / L"c.zip", "PK not really");
    const std::string archive = str::path_to_utf8(folder.path() / L"c.zip");
    pair.setPaths(present, archive, present, archive);
    EXPECT_FALSE(pair.analyze(NullStatusIO::instance()));
    // The reason is the archive reader's own.
    const std::string prefix = "cannot read archive " + archive + ": ";
    // Only the prefix is fixed; the size check asks for some reason after it without tying the
    // test to its wording.
    EXPECT_TRUE(pair.errorText().starts_with(prefix) && pair.errorText().size() > prefix.size()) << pair.errorText();

    // A conversion the user cancels is an abort: the earlier reason goes.
    const std::vector<ConverterRule> rules{ConverterRule{"cancel", "*.cnv", "x %src%", 30, true}};
    CancelledConverter converter;
    // Publishes the addresses of two locals, so they must be withdrawn before this function
    // returns.
    converters::publish(&rules, &converter);
    const std::string converted = str::path_to_utf8(folder.path() / L"b.cnv");
    pair.setPaths(converted, present, converted, present);
    EXPECT_FALSE(pair.analyze(NullStatusIO::instance()));
    // The check above is an EXPECT, which does not leave the function when it fails, so this line
    // is reached and no dangling pointers stay published.
    converters::publish(nullptr, nullptr);
    EXPECT_EQ(pair.errorText(), "");
}

}  // namespace
