// The selection's navigation and search as the view reaches them: block
// boundaries through the scroll model, and the cached list of matching rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "compare/scroll_model.h"
#include "item/norvo_file.h"

namespace {

// Drives an ItemSelection over two small in-memory text sides whose reads are counted, so a test
// can tell a fresh search from a cached answer. The fixture fills the row table by hand, and its
// find helper resets the counter, searches, and returns the position together with whether
// anything was read. The tests then change view side, options, text or marks and check both
// halves. Block navigation needs only the row flags.
constexpr uint32_t D = RowFlags::Different;
constexpr uint32_t N = RowFlags::NearDifference;

// An editable text side whose file lines are given, counting every read.
class CountingLines final : public NorvoFile {
public:
    CountingLines(std::vector<std::string> lines, int& reads) : lines_(std::move(lines)), reads_(reads) {}
    bool rowTextInto(int32_t row, std::string& text) override {
        // Counted before the range checks, so a request for a row without text still shows up as a
        // read.
        ++reads_;
        if (row < -1)
            return NorvoFile::rowTextInto(row, text);
        // Row -1 has no line here and yields false; only values below -1 go to the base class.
        if (row < 0 || row >= static_cast<int32_t>(lines_.size()))
            return false;
        text = lines_[static_cast<size_t>(row)];
        return true;
    }

private:
    std::vector<std::string> lines_;
    // Refers to the fixture's counter, which must outlive this object.
    int& reads_;
};

class SelectionSearch : public testing::Test {
protected:
    SelectionSearch() {
        settings.flags |= compare_flags::ShowMatching;
        pair.item(0).setBaseItem(
            std::make_unique<CountingLines>(std::vector<std::string>{"harbor gate", "harbor", "calm", "the harbor"}, reads));
        pair.item(1).setBaseItem(
            std::make_unique<CountingLines>(std::vector<std::string>{"x", "harbor", "harbor wall"}, reads));
        // Each entry pairs a line of the first item with a line of the second, then flags. The -1
        // means the second item has no line beside "calm".
        pair.table().rows = {{0, 0, D | N}, {1, 1, 0}, {2, -1, D | N}, {3, 2, N}};
    }

    // The position and count, and whether the rows were read for them.
    std::pair<MatchPosition, bool> find(int32_t caret, const std::string& text, bool caseSensitive = false,
                                        bool wholeWord = true) {
        // Reset for each call, so the flag returned speaks of this search alone.
        reads = 0;
        MatchPosition found = pair.findMatches(caret, text, caseSensitive, wholeWord);
        return {found, reads > 0};
    }

    int reads = 0;
    CompareSettings settings;
    // Declared last because it is built from settings and its items count into reads; members are
    // destroyed in reverse order, so both outlive it.
    ItemSelection pair{settings};
};

TEST_F(SelectionSearch, ARepeatIsServedFromTheCacheAndAnyChangeSearchesAgain) {
    using Result = std::pair<MatchPosition, bool>;
    // Ignoring case, rows 0, 1 and 3 match; row 1 is the second of them, giving 2 of 3.
    EXPECT_EQ(find(1, "HARBOR"), (Result{{2, 3}, true}));
    EXPECT_EQ(find(1, "HARBOR"), (Result{{2, 3}, false}));
    EXPECT_EQ(find(3, "HARBOR"), (Result{{3, 3}, false}));
    EXPECT_EQ(find(2, "HARBOR"), (Result{{0, 3}, false})) << "the caret row does not match";
    EXPECT_EQ(find(-1, "HARBOR"), (Result{{0, 3}, false}));

    pair.setViewSide(2);
    // The second item has the word only in rows 1 and 3, so row 1 is now first of two.
    EXPECT_EQ(find(1, "HARBOR"), (Result{{1, 2}, true}));
    pair.setViewSide(0);
    // The same search as at the start reads again: the one for the other side has replaced it in
    // the cache.
    EXPECT_EQ(find(1, "HARBOR"), (Result{{2, 3}, true}));
    EXPECT_EQ(find(1, "HARBOR", true), (Result{{0, 0}, true}));
    EXPECT_EQ(find(1, "harbor", true), (Result{{2, 3}, true}));
    EXPECT_EQ(find(1, "harbo", true, false), (Result{{2, 3}, true}));
    EXPECT_EQ(find(1, "harbo", true, true), (Result{{0, 0}, true}));
    // Empty text gives no matches without reading a row.
    EXPECT_EQ(find(1, "", true, false), (Result{{0, 0}, false}));

    settings.flags &= ~compare_flags::ShowMatching;
    EXPECT_EQ(find(3, "harbor"), (Result{{2, 2}, true})) << "row 1 is hidden";
    EXPECT_EQ(find(3, "harbor"), (Result{{2, 2}, false}));
}

TEST_F(SelectionSearch, EditsUndoAndRedoSearchAgain) {
    using Result = std::pair<MatchPosition, bool>;
    ASSERT_EQ(pair.editableSides(), marked_side::Left | marked_side::Right);
    EXPECT_EQ(find(2, "harbor"), (Result{{0, 3}, true}));
    ASSERT_TRUE(pair.replaceLines(false, 2, 1, "a harbor\r\n"));
    // The new line makes row 2 a match, so rows 0 to 3 all count and row 2 is third of four.
    EXPECT_EQ(find(2, "harbor"), (Result{{3, 4}, true}));
    EXPECT_EQ(find(2, "harbor"), (Result{{3, 4}, false}));
    ASSERT_TRUE(pair.undo());
    EXPECT_EQ(find(2, "harbor"), (Result{{0, 3}, true}));
    ASSERT_TRUE(pair.redo());
    EXPECT_EQ(find(2, "harbor"), (Result{{3, 4}, true}));
    // Clearing row 0 on both sides removes "harbor gate", leaving rows 1, 2 and 3 with the caret
    // row second.
    pair.setMark(0, 0, marked_side::Left | marked_side::Right);
    ASSERT_TRUE(pair.clearMarked());
    EXPECT_EQ(find(2, "harbor"), (Result{{2, 3}, true}));
}

TEST_F(SelectionSearch, BlockBoundariesFollowTheMarkedBlocks) {
    // Rows 2-3 and 6 are marked; row 8 is an edited row, marked by Different
    // alone. Nothing lies below the last row, and nothing above a row past
    // the end is looked at.
    pair.table().rows = {{0, 0, 0}, {1, 1, 0}, {2, 2, D | N}, {3, 3, N}, {4, 4, 0}, {5, 5, 0},
                         {6, 6, N},  {7, 7, 0}, {8, 8, D}};
    // Called through the interface, as a view would.
    IScrollModel& view = pair;
    struct Case {
        bool down;
        int32_t row;
        int32_t boundary;
    };
    // Going up lands on a block's first row: from 5 the answer is 2, not 3.
    const std::vector<Case> cases = {
        {true, -4, 2},  {true, 0, 2},   {true, 1, 6},   {true, 2, 6},  {true, 6, 8},
        {true, 7, 8},   {true, 8, -1},   {true, 12, 12}, {false, -2, 0}, {false, 0, 0},
        {false, 5, 2},  {false, 3, 2},  {false, 8, 6},  {false, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.down ? "down from " : "up from ") + std::to_string(c.row));
        EXPECT_EQ(c.down ? view.nextBlockBoundary(c.row) : view.previousBlockBoundary(c.row), c.boundary);
    }
    EXPECT_EQ(view.nextDifference(0, 1, true), 3);
    EXPECT_EQ(view.previousDifference(7, 1, true), 6);
    // Compares addresses, so a copy of the table would fail.
    EXPECT_EQ(&view.table(), &pair.table());
}

}  // namespace
