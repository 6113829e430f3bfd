// What the view knows of the rows of a compared folder pair on disk: a row
// verified at once on this thread, how the caret row's content was decided,
// and the hash-cache counts of the pair shown across views of it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "bgd/bgd_pass_cache.h"
#include "bgd/bgd_queue.h"
#include "bgd/hash_cache.h"
#include "bgd/selection_content_pass.h"
#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "file/folder_entry.h"
#include "gui/diff_window.h"
#include "item/base_item.h"
#include "settings/norvo_options.h"
#include "support/folder_tree.h"
#include "support/tar_file.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"
#include "view/status_segment.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LocalTime;
using testing_support::TempFolder;
using testing_support::set_folder_time;
using testing_support::write_file_at;

constexpr LocalTime kNoon{2024, 5, 1, 12, 0, 0};

// Two folders whose pairs are equal, equal in metadata only, different in
// size, one-sided, and a sub-folder on both sides.
class FolderRows : public testing::Test {
protected:
    void SetUp() override {
        const fs::path left = disk.path() / "left";
        const fs::path right = disk.path() / "right";
        for (const fs::path& root : {left, right}) {
            write_file_at(root / "same.txt", "the same bytes", kNoon);
            write_file_at(root / "sub" / "inner.txt", "inner", kNoon);
            // Folders are compared by their dates too: made a second apart,
            // the two "sub" folders would differ.
            set_folder_time(root / "sub", kNoon);
        }
        // Same size and time: only the contents tell them apart.
        write_file_at(left / "twin.txt", "left twin", kNoon);
        write_file_at(right / "twin.txt", "righttwin", kNoon);
        write_file_at(left / "sized.txt", "short", kNoon);
        write_file_at(right / "sized.txt", "rather longer", kNoon);
        write_file_at(left / "only.txt", "left only", kNoon);
        settings.sortMode = sort_mode::Name;
        settings.dirFlags = 0;
        compare(selection, left, right);
        view.setModel(&selection);
        view.resetForModel();
    }

    static void compare(ItemSelection& pair, const fs::path& left, const fs::path& right) {
        const std::string l = str::path_to_utf8(left);
        const std::string r = str::path_to_utf8(right);
        pair.setPaths(l, r, l, r);
        ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();
    }

    // The row whose entry on either side has this name.
    static int32_t rowNamed(ItemSelection& pair, const std::wstring& name) {
        const auto& rows = pair.table().rows;
        for (size_t i = 0; i < rows.size(); ++i) {
            for (int32_t side : {0, 1}) {
                const int32_t line = side == 0 ? rows[i].left : rows[i].right;
                const FFPtr entry = pair.item(side).baseItem()->entryAt(line);
                if (entry && entry->name == name)
                    return static_cast<int32_t>(i);
            }
        }
        ADD_FAILURE() << "no row " << str::to_utf8(name);
        return -1;
    }
    int32_t rowNamed(const std::wstring& name) { return rowNamed(selection, name); }
    uint32_t flagsOf(int32_t row) { return selection.row(row)->loadFlags(); }

    void putCaretOn(int32_t row) {
        selection.setMark(row, row, row >= 0 ? 3 : 0);
        selection.setCaretRow(row);
    }

    TempFolder disk;
    NorvoOptions options;
    CompareSettings settings;
    ItemSelection selection{settings};
    DiffWindow view{ViewSettings{options.compare, options.palette, options.font}, nullptr};
};

TEST_F(FolderRows, VerifyingARowDecidesOnlyPendingFilePairsByTheirContents) {
    ASSERT_TRUE(flagsOf(rowNamed(L"same.txt")) & RowFlags::ContentPending);
    ASSERT_TRUE(flagsOf(rowNamed(L"twin.txt")) & RowFlags::ContentPending);
    ASSERT_FALSE(flagsOf(rowNamed(L"sized.txt")) & RowFlags::ContentPending);
    struct Case {
        const wchar_t* name;
        bool decided;
        uint32_t flagsAfter;  // of Different, ContentPending and HashQueued
    };
    constexpr uint32_t kWatched = RowFlags::Different | RowFlags::ContentPending | RowFlags::HashQueued;
    const Case cases[] = {
        {L"same.txt", true, 0},
        {L"twin.txt", true, RowFlags::Different},
        {L"sized.txt", false, RowFlags::Different},  // decided by its metadata already
        {L"only.txt", false, RowFlags::Different},
        {L"sub", false, 0},
    };
    for (const Case& c : cases) {
        const int32_t row = rowNamed(c.name);
        EXPECT_EQ(view.verifyRowNow(selection, row), c.decided) << str::to_utf8(c.name);
        EXPECT_EQ(flagsOf(row) & kWatched, c.flagsAfter) << str::to_utf8(c.name);
    }
    const int64_t rowCount = static_cast<int64_t>(selection.table().rows.size());
    for (const int64_t outside : {int64_t{-1}, rowCount, int64_t{std::numeric_limits<int32_t>::max()} + 1})
        EXPECT_FALSE(view.verifyRowNow(selection, outside)) << outside;
}

// Verifying a row of an archive beside a folder (Ctrl+B) reads the file and
// takes the member's hash from the listing; a member without one is left
// undecided.
TEST_F(FolderRows, ARowOfAnArchiveBesideAFolderIsVerifiedByItsMembersHash) {
    const fs::path archive = disk.path() / "left.tar";
    testing_support::write_tar(archive, {{"same.txt", "the same bytes"}, {"twin.txt", "left twin"}}, 1'700'000'000);
    settings.dirFlags = dir_flags::IgnoreDate | dir_flags::IgnoreTime;
    ItemSelection pair(settings);
    compare(pair, archive, disk.path() / "right");
    view.setModel(&pair);
    const int32_t same = rowNamed(pair, L"same.txt");
    const int32_t twin = rowNamed(pair, L"twin.txt");
    for (const int32_t row : {same, twin})
        ASSERT_TRUE(pair.row(row)->loadFlags() & RowFlags::ContentPending);
    EXPECT_TRUE(view.verifyRowNow(pair, same));
    EXPECT_EQ(pair.row(same)->loadFlags() & (RowFlags::ContentPending | RowFlags::Different), 0u);
    EXPECT_TRUE(view.verifyRowNow(pair, twin));
    EXPECT_EQ(pair.row(twin)->loadFlags() & (RowFlags::ContentPending | RowFlags::Different), RowFlags::Different);

    const FFPtr member = pair.item(0).baseItem()->entryAt(pair.row(same)->left);
    member->contentHash = ContentHash{};
    pair.table().rows[static_cast<size_t>(same)].setFlags(RowFlags::ContentPending);
    EXPECT_FALSE(view.verifyRowNow(pair, same));
    EXPECT_TRUE(pair.row(same)->loadFlags() & RowFlags::ContentPending);
    view.setModel(&selection);
}

TEST_F(FolderRows, ARowMarkedQueuedIsSettledByTheQueueOrItselfButAlwaysSettled) {
    // A mark no task of the queue stands behind goes with the hashing.
    const int32_t stale = rowNamed(L"same.txt");
    selection.table().rows[static_cast<size_t>(stale)].setFlags(RowFlags::HashQueued);
    EXPECT_TRUE(view.verifyRowNow(selection, stale));
    EXPECT_EQ(flagsOf(stale) & (RowFlags::ContentPending | RowFlags::HashQueued), 0u);

    // A row of a running pass: settled here or by its worker, never left
    // pending or hashed into a wrong result.
    const int32_t twin = rowNamed(L"twin.txt");
    enqueueSelectionContentPass(view.queue(), selection, ContentHashContext{&view.queue(), nullptr, nullptr}, 1);
    view.verifyRowNow(selection, twin);
    EXPECT_EQ(flagsOf(twin) & (RowFlags::ContentPending | RowFlags::Different), RowFlags::Different);
    view.queue().waitIdle();
    EXPECT_EQ(flagsOf(twin) & RowFlags::HashQueued, 0u);
}

TEST_F(FolderRows, OnlyRowsOfTwoFoldersAreVerified) {
    const fs::path left = disk.path() / "left" / "twin.txt";
    const fs::path right = disk.path() / "right" / "twin.txt";
    ItemSelection files(settings);
    compare(files, left, right);
    ASSERT_FALSE(files.table().rows.empty());
    files.table().rows[0].setFlags(RowFlags::ContentPending);
    EXPECT_FALSE(view.verifyRowNow(files, 0));
    EXPECT_TRUE(files.row(0)->loadFlags() & RowFlags::ContentPending);
}

TEST_F(FolderRows, TheCaretRowSaysHowItsContentWasDecided) {
    EXPECT_EQ(view.rowContentKind(), 0) << "no caret";
    struct Case {
        const wchar_t* name;
        int32_t kind;
    };
    const Case before[] = {
        {L"same.txt", content_kind::QuickPending},
        {L"sized.txt", content_kind::Quick},
        {L"only.txt", 0},
        {L"sub", 0},
    };
    for (const Case& c : before) {
        putCaretOn(rowNamed(c.name));
        EXPECT_EQ(view.rowContentKind(), c.kind) << str::to_utf8(c.name);
    }
    const int32_t same = rowNamed(L"same.txt");
    ASSERT_TRUE(view.verifyRowNow(selection, same));
    putCaretOn(same);
    EXPECT_EQ(view.rowContentKind(), content_kind::Hash);
    selection.table().rows[static_cast<size_t>(same)].setFlags(RowFlags::PairOpened);
    EXPECT_EQ(view.rowContentKind(), content_kind::Byte);
    putCaretOn(-1);
    EXPECT_EQ(view.rowContentKind(), 0);
}

// Counters a test sets.
class FakePassCache final : public BgdPassCache {
public:
    uint64_t hitCount() const override { return hits; }
    uint64_t missCount() const override { return misses; }
    void flush() override {}
    void endReverify() override {}
    void evict(uint64_t) override {}
    uint64_t hits = 0;
    uint64_t misses = 0;
};

TEST_F(FolderRows, CacheCountsRunFromTheBaselineAndCarryOverToThePairShown) {
    EXPECT_EQ(view.hashStatistics(), (CacheTally{0, 0})) << "without a cache";
    FakePassCache cache;
    cache.hits = 10;
    cache.misses = 5;
    view.queue().attachHashCache(&cache, 0);
    view.resetHashBaseline();
    EXPECT_EQ(view.hashStatistics(), (CacheTally{0, 0}));
    cache.hits = 13;
    cache.misses = 9;
    // A hit is a lookup too.
    EXPECT_EQ(view.hashStatistics(), (CacheTally{3, 7}));
    selection.carryCacheTally(CacheTally{2, 5});
    EXPECT_EQ(view.hashStatistics(), (CacheTally{5, 12}));

    view.carryHashStatistics();
    EXPECT_EQ(selection.carriedCacheTally(), (CacheTally{5, 12}));
    EXPECT_EQ(view.hashStatistics(), (CacheTally{5, 12})) << "carried, not counted twice";
    // Counters below the baseline are another cache's: they count from zero.
    cache.hits = 1;
    cache.misses = 1;
    EXPECT_EQ(view.hashStatistics(), (CacheTally{6, 14}));

    // The folder status shows them.
    selection.setMark(-1, -1, 0);
    EXPECT_NE(joinSegmentTexts(view.buildStatus()).find("6 of 14 from hash cache"), std::string::npos)
        << joinSegmentTexts(view.buildStatus());
    view.queue().attachHashCache(nullptr, 0);
}

// Read again (a refresh, or back from a pair that was saved), the folders are
// confirmed by a new pass: the counts of the earlier one are not added to it.
TEST_F(FolderRows, APairComparedAgainCountsItsNewPassAlone) {
    FakePassCache cache;
    view.queue().attachHashCache(&cache, 0);
    view.resetHashBaseline();
    cache.hits = 4;
    cache.misses = 2;
    // A pair opened from this one: its counts so far stay with it.
    view.carryHashStatistics();
    ASSERT_EQ(selection.carriedCacheTally(), (CacheTally{4, 6}));

    compare(selection, disk.path() / "left", disk.path() / "right");
    EXPECT_EQ(selection.carriedCacheTally(), (CacheTally{0, 0}));
    // As the window sets the view up for the new comparison.
    view.resetForModel();
    view.resetHashBaseline();
    cache.hits = 9;
    cache.misses = 3;
    EXPECT_EQ(view.hashStatistics(), (CacheTally{5, 6}));
    selection.setMark(-1, -1, 0);
    EXPECT_NE(joinSegmentTexts(view.buildStatus()).find("5 of 6 from hash cache"), std::string::npos)
        << joinSegmentTexts(view.buildStatus());
    view.queue().attachHashCache(nullptr, 0);
}

TEST_F(FolderRows, ARowVerifiedNowHashesThroughTheViewsCache) {
    HashCache cache((disk.path() / "cache" / "hashes.db").wstring());
    ASSERT_TRUE(cache.isOpen());
    view.attachHashCache(&cache, 0);
    view.resetHashBaseline();
    ASSERT_TRUE(view.verifyRowNow(selection, rowNamed(L"same.txt")));
    EXPECT_EQ(view.hashStatistics(), (CacheTally{0, 2}));
    cache.flush();

    // The same folders compared again: their hashes come from the cache.
    ItemSelection again(settings);
    compare(again, disk.path() / "left", disk.path() / "right");
    view.carryHashStatistics();
    view.setModel(&again);
    ASSERT_TRUE(view.verifyRowNow(again, rowNamed(again, L"same.txt")));
    EXPECT_EQ(view.hashStatistics(), (CacheTally{2, 2}));
    EXPECT_EQ(selection.carriedCacheTally(), (CacheTally{0, 2}));
    view.setModel(&selection);
    view.attachHashCache(nullptr, 0);
}

}  // namespace
