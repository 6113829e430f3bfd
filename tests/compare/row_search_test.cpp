/*
 * Checks the text search over compared rows: matching a single row, listing the matching rows and
 * stepping to the next match. Most tests run on a small pair held in memory, where each table row
 * names a left and a right line id and stub items turn those ids into text. The search goes
 * through a navigator, whose show-all setting decides whether hidden rows take part. The last test
 * writes two files, analyses them and searches the lines read back from them.
 */
#include "compare/row_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "compare/row_navigator.h"
#include "item/item.h"
#include "settings/compare_settings.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

constexpr uint32_t Shown = RowFlags::Different | RowFlags::NearDifference;

// A side whose lines are given, added lines (ids below -1) included.
class LinesItem : public Item {
public:
    explicit LinesItem(std::map<int32_t, std::string> lines) : lines_(std::move(lines)) {}
    // An id that was not given yields no text, which is also what happens for -1, the id of a side
    // without a line.
    std::optional<std::string> rowText(int32_t line) override {
        auto found = lines_.find(line);
        if (found == lines_.end())
            return std::nullopt;
        return found->second;
    }

private:
    std::map<int32_t, std::string> lines_;
};

// Row 0 matches on both sides, row 1 on neither, row 2 only on the right
// (no left line), row 3 is hidden and matches on the left, row 4 matches
// through an added left line, row 5 holds "harbors" on both sides.
struct Pair {
    LinesItem left{{{0, "the Harbor"}, {1, "calm sea"}, {2, "harbor wall"}, {-7, "old harbor."}, {3, "harbors"}}};
    LinesItem right{{{0, "HARBOR"}, {1, "sea"}, {2, "(harbor)"}, {3, "x"}, {4, "harbors"}}};
    DiffTable table;
    bool showAll = true;
    // The predicate captures this pair, so a copied or moved pair would go on reading the old
    // object's flag. The member order matters too: the table and the flag must exist before the
    // navigator, and the navigator before the search.
    RowNavigator navigator{table, {}, [this] { return showAll; }};
    RowSearch search{navigator};

    Pair() {
        table.rows = {{0, 0, Shown}, {1, 1, 0}, {-1, 2, Shown}, {2, 3, 0}, {-7, -1, Shown}, {3, 4, Shown}};
    }
};

TEST(RowSearch, MatchRowReportsTheSidesAsked) {
    Pair pair;
    struct Case {
        int32_t row;
        int32_t side;
        bool markedOnly;
        int32_t found;
    };
    // A side value of 3 names no side and finds nothing. Row 3 is found until markedOnly is set,
    // because it carries no flags. Row 5 fails since "harbors" is not the whole word, and rows 6
    // and -1 lie outside the table and give 0.
    const std::vector<Case> cases = {
        {0, search_side::Both, false, found_side::Left | found_side::Right},
        {0, search_side::Left, false, found_side::Left},
        {0, search_side::Right, false, found_side::Right},
        {0, 3, false, 0},
        {1, search_side::Both, false, 0},
        {2, search_side::Both, false, found_side::Right},
        {2, search_side::Left, false, 0},
        {3, search_side::Left, false, found_side::Left},
        {3, search_side::Left, true, 0},
        {4, search_side::Both, false, found_side::Left},
        {5, search_side::Both, false, 0},
        {6, search_side::Both, false, 0},
        {-1, search_side::Both, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " side " + std::to_string(c.side));
        // The two flags after the needle are match case and whole words. With case ignored, the
        // upper-case needle still finds "the Harbor".
        EXPECT_EQ(pair.search.matchRow(c.row, "HARBOR", false, true, c.markedOnly, c.side, pair.left, pair.right),
                  c.found);
    }
}

TEST(RowSearch, FindAllFoldsTheNeedleAndSkipsHiddenRows) {
    Pair pair;
    EXPECT_EQ(pair.search.findAll("harbor", false, true, search_side::Both, pair.left, pair.right),
              (std::vector<int32_t>{0, 2, 3, 4}));
    // Without whole words, row 5 with its "harbors" joins the list.
    EXPECT_EQ(pair.search.findAll("harbor", false, false, search_side::Both, pair.left, pair.right),
              (std::vector<int32_t>{0, 2, 3, 4, 5}));
    // With case respected, row 0 drops out: its texts are "the Harbor" and "HARBOR".
    EXPECT_EQ(pair.search.findAll("harbor", true, true, search_side::Both, pair.left, pair.right),
              (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(pair.search.findAll("harbor", false, true, search_side::Right, pair.left, pair.right),
              (std::vector<int32_t>{0, 2}));
    // An empty needle finds nothing, rather than matching each line.
    EXPECT_TRUE(pair.search.findAll("", false, false, search_side::Both, pair.left, pair.right).empty());
    pair.showAll = false;
    // Once hidden rows are no longer shown, the unmarked row 3 leaves the result although its text
    // matches.
    EXPECT_EQ(pair.search.findAll("harbor", false, true, search_side::Both, pair.left, pair.right),
              (std::vector<int32_t>{0, 2, 4}));
}

TEST(RowSearch, FindNextStepsAndWrapsUpToTheStartRow) {
    Pair pair;
    struct Case {
        const char* name;
        int32_t start;
        bool forward;
        bool wrap;
        bool showAll;
        int32_t side;
        int32_t row;  // after the search
        int32_t found;
    };
    constexpr int32_t Both = search_side::Both;
    // The start row is not searched on the way out, so row 4 without wrap finds nothing although
    // it matches. Wrapping backwards from row 0 meets row 5 first, rejects "harbors" as a whole
    // word and stops at 4. A start outside the table finds nothing even with wrap on.
    const std::vector<Case> cases = {
        {"forwards to the next match", 0, true, false, true, Both, 2, found_side::Right},
        {"forwards onto a hidden row when all are shown", 2, true, false, true, Both, 3, found_side::Left},
        {"forwards over a hidden row", 2, true, false, false, Both, 4, found_side::Left},
        {"forwards past the last match without wrap", 4, true, false, true, Both, 4, 0},
        {"forwards wrapping to the top", 4, true, true, true, Both, 0, found_side::Left | found_side::Right},
        {"backwards to the previous match", 4, false, false, true, Both, 3, found_side::Left},
        {"backwards past the first match without wrap", 0, false, false, true, Both, 0, 0},
        {"backwards wrapping from the bottom", 0, false, true, true, Both, 4, found_side::Left},
        {"the only match found again by wrapping", 2, true, true, true, search_side::Right, 0, found_side::Right},
        {"start outside the table", 9, true, true, true, Both, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pair.showAll = c.showAll;
        // The row is passed in as the start and comes back as the match. Without a match it keeps
        // its value, as the cases that find 0 show.
        int32_t row = c.start;
        EXPECT_EQ(pair.search.findNext(row, "harbor", c.forward, false, true, c.wrap, c.side, pair.left, pair.right),
                  c.found);
        EXPECT_EQ(row, c.row);
    }
}

// Only the added left line "old harbor." in row 4 contains the needle. With wrap the search goes
// round and tests the start row last, so it finds it; without wrap it never looks at that row. A
// needle found nowhere must end after one round instead of circling.
TEST(RowSearch, WrapEndsAtTheStartRowWhenItIsTheOnlyMatch) {
    Pair pair;
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forwards" : "backwards");
        int32_t row = 4;
        EXPECT_EQ(pair.search.findNext(row, "OLD", forward, false, false, true, search_side::Both, pair.left,
                                       pair.right),
                  found_side::Left);
        EXPECT_EQ(row, 4);
        EXPECT_EQ(pair.search.findNext(row, "OLD", forward, false, false, false, search_side::Both, pair.left,
                                       pair.right),
                  0);
        EXPECT_EQ(pair.search.findNext(row, "nowhere", forward, false, false, true, search_side::Both, pair.left,
                                       pair.right),
                  0);
        EXPECT_EQ(row, 4);
    }
}

// Two files read back through their items: UTF-8 with CR LF on the left,
// UTF-16LE on the right.
TEST(RowSearch, FindsTextInTheLinesOfAnAnalysedPair) {
    testing_support::TempFolder folder;
    const std::string left = folder.file("left.txt");
    const std::string right = folder.file("right.txt");
    testing_support::write_file(str::to_utf16(left), "start\r\nthe harbor\r\nsame\r\nharbors end\r\n");
    // FF FE is the byte order mark of UTF-16LE. Each ASCII character then becomes its own byte
    // followed by a zero byte, appended one at a time because a zero inside a string literal would
    // cut the text short.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("start\nThe HARBOR gate\nsame\nnone\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    testing_support::write_file(str::to_utf16(right), utf16);
    const CompareSettings settings;
    ItemSelection pair(settings);
    pair.setPaths(left, right, left, right);
    ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();

    int32_t leftHarbor = -1;
    int32_t rightHarbor = -1;
    for (int32_t row = 0; row < pair.table().rowCount(); ++row) {
        if (pair.row(row)->left == 1)
            leftHarbor = row;
        if (pair.row(row)->right == 1)
            rightHarbor = row;
    }
    ASSERT_GE(leftHarbor, 0);
    ASSERT_GE(rightHarbor, 0);
    RowNavigator navigator(pair.table());
    RowSearch search(navigator);
    Item& leftItem = pair.item(0);
    Item& rightItem = pair.item(1);
    // The list has to be ascending to compare equal with the result of findAll, and it must hold
    // the row once if both lines share it.
    std::vector<int32_t> both{std::min(leftHarbor, rightHarbor), std::max(leftHarbor, rightHarbor)};
    both.erase(std::unique(both.begin(), both.end()), both.end());
    // Whole words keep out "harbors end", which stands on the left.
    EXPECT_EQ(search.findAll("harbor", false, true, search_side::Both, leftItem, rightItem), both);
    EXPECT_EQ(search.findAll("harbor", true, true, search_side::Both, leftItem, rightItem),
              std::vector<int32_t>{leftHarbor});
    EXPECT_EQ(search.findAll("HARBOR", true, true, search_side::Right, leftItem, rightItem),
              std::vector<int32_t>{rightHarbor});
    // Starts at the last row and searches upwards without wrap. "gate" occurs only on the right,
    // so the side found and the row are both fixed.
    int32_t row = pair.table().rowCount() - 1;
    EXPECT_EQ(search.findNext(row, "gate", false, true, true, false, search_side::Both, leftItem, rightItem),
              found_side::Right);
    EXPECT_EQ(row, rightHarbor);
}

}  // namespace
