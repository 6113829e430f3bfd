/*
 * Checks how a row navigator steps through a table of marked and hidden rows, with tables spelled
 * as strings of one character per row. Named cases pin down single steps in both directions, each
 * sent through one dispatching function. Random tables are then compared with a slow reference
 * that collects the counted rows in a list, for the row returned as well as for the rows visited
 * on the way. The remaining tests change the table from inside the visit callback, which works
 * because the navigator reads the table it was given while it walks, and check that the show-all
 * setting is asked for again at each call.
 */
#include "compare/row_navigator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compare/diff_table.h"

namespace {

// One character per row: '.' no mark, 'D' Different alone (a row changed by
// an edit), 'N' NearDifference alone (context), 'B' both.
DiffTable tableOf(const std::string& marks) {
    DiffTable table;
    for (char c : marks) {
        uint32_t flags = 0;
        if (c == 'D' || c == 'B')
            flags |= RowFlags::Different;
        if (c == 'N' || c == 'B')
            flags |= RowFlags::NearDifference;
        // Both line ids are 0 in each row, so the expected results can rest on the flags alone.
        table.rows.push_back({0, 0, flags});
    }
    return table;
}

enum class Call { Next, ScanForward, Previous, ScanBackward };

// A count of 0 asks for the start itself if it counts, or else the nearest counted row. A positive
// count asks for that many steps, and -1 for the edge of a block, meaning a run of marked rows.
// With visibleOnly off, hidden rows count as well.
struct NavigationCase {
    const char* name;
    std::string marks;
    Call call;
    int32_t start;
    int32_t count;
    bool visibleOnly;
    int32_t expected;
};

int32_t run(const RowNavigator& navigator, Call call, int32_t start, int32_t count, bool visibleOnly) {
    switch (call) {
    case Call::Next: return navigator.nextDifference(start, count, visibleOnly);
    case Call::ScanForward: return navigator.scanForward(start, count, visibleOnly);
    case Call::Previous: return navigator.previousDifference(start, count, visibleOnly);
    case Call::ScanBackward: return navigator.scanBackward(start, count, visibleOnly);
    }
    // Reached only with a value outside the enum. No case expects -2, whereas -1 is a real answer
    // meaning that nothing was found.
    return -2;
}

// Going down, a block top counts only once a hidden row below the start has been passed. From row
// 1 the block at 2 and 3 follows directly and is skipped, so the answer is 6; from row 4 the
// hidden row 5 comes first and 6 is the answer again. Going up, the edge is the top of the nearest
// block: from row 5 that is row 2, and from row 7, inside a block, row 6.
const std::vector<NavigationCase> navigationCases = {
    // Rows 2, 3, 6 and 7 are marked.
    {"start past the end comes back", "..BN..NB..", Call::Next, 20, 1, true, 20},
    {"negative start is row 0", "..BN..NB..", Call::Next, -5, 0, false, 0},
    {"count 1 from a hidden row: second marked row", "..BN..NB..", Call::Next, 0, 1, true, 3},
    {"count 1 from a marked row: next marked row", "..BN..NB..", Call::Next, 3, 1, true, 6},
    {"count 0 from a hidden row: first marked row", "..BN..NB..", Call::Next, 4, 0, true, 6},
    {"count 0 with no marked row below", "..BN..NB..", Call::Next, 8, 0, true, -1},
    {"count beyond the end: last counted row", "..BN..NB..", Call::Next, 2, 9, true, 7},
    {"every row counts when not visible only", "..BN..NB..", Call::Next, 0, 4, false, 4},
    {"block edge above a block skips it", "..BN..NB..", Call::ScanForward, 1, -1, true, 6},
    {"block edge from a hidden row before a block", "..BN..NB..", Call::ScanForward, 4, -1, true, 6},
    {"block edge with no later block: last marked row", "..BN..NB..", Call::ScanForward, 5, -1, true, 7},
    {"block edge with nothing marked below: start", "..BN..NB..", Call::ScanForward, 8, -1, true, 8},
    {"scan from the last row", "..BN..NB..", Call::ScanForward, 9, 1, true, -1},
    {"previous from row 0", "..BN..NB..", Call::Previous, 0, 1, true, 0},
    {"previous with nothing marked above: start", "..BN..NB..", Call::Previous, 2, 1, true, 2},
    {"previous two marked rows up", "..BN..NB..", Call::Previous, 9, 2, true, 6},
    {"previous count 0 from a hidden row", "..BN..NB..", Call::Previous, 5, 0, true, 3},
    {"previous count 0 from a marked row stays", "..BN..NB..", Call::Previous, 6, 0, true, 6},
    {"block edge up: top of the nearest block", "..BN..NB..", Call::Previous, 5, -1, true, 2},
    {"block edge up from inside a block", "..BN..NB..", Call::ScanBackward, 7, -1, true, 6},
    {"previous count past the top: topmost", "..BN..NB..", Call::Previous, 9, 7, true, 2},
    {"previous start past the end", "..BN..NB..", Call::Previous, 30, 1, true, 0},
    // A row changed by an edit carries Different alone: it is on screen, so
    // both directions stop at it.
    {"edited row reached stepping forwards", "..N.D.", Call::Next, 2, 1, true, 4},
    {"edited row first from a hidden start", "..D..N", Call::Next, 0, 0, true, 2},
    {"edited row reached stepping backwards", "..D..N", Call::Previous, 5, 1, true, 2},
    {"edited row starts a block", "..D.B.", Call::ScanForward, 0, -1, true, 2},
};

TEST(RowNavigator, StepsAsTheMarksSay) {
    for (const NavigationCase& c : navigationCases) {
        SCOPED_TRACE(c.name);
        DiffTable table = tableOf(c.marks);
        RowNavigator navigator(table);
        EXPECT_EQ(run(navigator, c.call, c.start, c.count, c.visibleOnly), c.expected);
    }
}

// The plain reference: the list of counted rows on the way, in walking order.
struct Expected {
    int32_t row;
    // Holds each row passed on the way, hidden ones included, and ends with the row where the walk
    // stops.
    std::vector<int32_t> visits;
};

// The row must lie inside the table when visibleOnly is set, since the mark is read without a
// bounds check. Callers test the range first.
bool counted(const std::string& marks, int32_t row, bool visibleOnly) {
    return !visibleOnly || marks[static_cast<size_t>(row)] != '.';
}

// Both ends are included and the direction follows from their order: walk(3, 1) gives 3, 2, 1. The
// result is never empty, so callers must rule out an empty range themselves.
std::vector<int32_t> walk(int32_t from, int32_t to) {
    std::vector<int32_t> rows;
    for (int32_t i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
        rows.push_back(i);
    return rows;
}

Expected expectedNext(const std::string& marks, int32_t start, int32_t count, bool visibleOnly) {
    int32_t n = static_cast<int32_t>(marks.size());
    // A negative start is taken as row 0. A start past the end comes back as it is, without a
    // visit; in an empty table that holds for row 0 too.
    int32_t s = std::max(start, 0);
    if (s >= n)
        return {s, {}};
    bool startCounts = counted(marks, s, visibleOnly);
    if (count == 0 && startCounts)
        return {s, {}};
    // No row below the start to scan.
    if (s + 1 >= n)
        return {-1, {}};
    // A hidden start costs one extra step downwards when the count is positive. In "..BN..NB.." a
    // count of 1 from row 0 wants two marked rows, 2 and 3, and lands on 3; from the marked row 3
    // it wants one and lands on 6.
    int32_t wanted = count == 0 ? 1 : count + (visibleOnly && !startCounts ? 1 : 0);
    std::vector<int32_t> below;
    for (int32_t i = s + 1; i < n; ++i)
        if (counted(marks, i, visibleOnly))
            below.push_back(i);
    if (static_cast<int32_t>(below.size()) >= wanted)
        return {below[static_cast<size_t>(wanted - 1)], walk(s + 1, below[static_cast<size_t>(wanted - 1)])};
    // With too few counted rows, a count of 0 reports -1, while a positive count settles for the
    // last counted row, or for the start if there is none. From row 2 with count 9 the rows 3, 6
    // and 7 are collected and 7 is returned. The rest of the table is visited in each of these
    // cases.
    int32_t fallback = count == 0 ? -1 : (below.empty() ? s : below.back());
    return {fallback, s + 1 < n ? walk(s + 1, n - 1) : std::vector<int32_t>{}};
}

Expected expectedPrevious(const std::string& marks, int32_t start, int32_t count, bool visibleOnly) {
    int32_t n = static_cast<int32_t>(marks.size());
    if (start <= 0)
        return {0, {}};
    // A start past the end is not treated as hidden, so a count of 0 returns it unchanged. The
    // range check also keeps the mark from being read out of bounds.
    bool hiddenStart = visibleOnly && start < n && !counted(marks, start, visibleOnly);
    if (count == 0 && !hiddenStart)
        return {start, {}};
    // A start equal to the row count still walks up from the last row; one row further down the
    // answer is row 0 with no visits.
    if (start - 1 >= n)
        return {0, {}};
    // Unlike the way down, a hidden start adds no extra step here. It only turns a count of 0 into
    // 1.
    int32_t wanted = std::max(count, 1);
    std::vector<int32_t> above;
    for (int32_t i = start - 1; i >= 0; --i)
        if (counted(marks, i, visibleOnly))
            above.push_back(i);
    if (static_cast<int32_t>(above.size()) >= wanted)
        return {above[static_cast<size_t>(wanted - 1)], walk(start - 1, above[static_cast<size_t>(wanted - 1)])};
    // Too few counted rows above give the topmost one, or the start if there are none, after a
    // walk that reaches row 0.
    return {above.empty() ? start : above.back(), walk(start - 1, 0)};
}

TEST(RowNavigator, RandomTablesAgreeWithTheListOfCountedRows) {
    constexpr int tables = 3000;
    constexpr int longestTable = 14;
    const char marksOf[] = {'.', 'D', 'N', 'B'};
    // The fixed seed makes each run use the same tables, so a failure can be repeated.
    std::mt19937 random(1312);
    for (int t = 0; t < tables; ++t) {
        // Lengths run from 0 to 14, which brings in empty tables.
        std::string marks(random() % (longestTable + 1), '.');
        for (char& c : marks)
            c = marksOf[random() % 4];
        DiffTable table = tableOf(marks);
        std::vector<int32_t> visits;
        RowNavigator navigator(table, [&](int32_t row) { visits.push_back(row); });
        int32_t n = static_cast<int32_t>(marks.size());
        // The starts go from -1 to one past the row count, so both out-of-range ends are tried
        // with each count from 0 to 3.
        for (bool visibleOnly : {false, true})
            for (int32_t count = 0; count <= 3; ++count)
                for (int32_t start = -1; start <= n + 1; ++start) {
                    SCOPED_TRACE(marks + " start " + std::to_string(start) + " count " + std::to_string(count) +
                                 (visibleOnly ? " visible only" : " all rows"));
                    // One navigator serves the whole table and its callback only appends, so the
                    // list must be emptied before each call.
                    visits.clear();
                    Expected next = expectedNext(marks, start, count, visibleOnly);
                    ASSERT_EQ(navigator.nextDifference(start, count, visibleOnly), next.row);
                    ASSERT_EQ(visits, next.visits) << "forwards";
                    visits.clear();
                    Expected previous = expectedPrevious(marks, start, count, visibleOnly);
                    ASSERT_EQ(navigator.previousDifference(start, count, visibleOnly), previous.row);
                    ASSERT_EQ(visits, previous.visits) << "backwards";
                }
    }
}

TEST(RowNavigator, VisitsSeeEditsAndTheShrinkingTable) {
    // A visit that settles a row marks it before its mark is read.
    DiffTable table = tableOf("......");
    // Row 3 gets its mark only when it is visited. Had the flags been read before the callback
    // ran, the first walk would pass it by and return -1.
    RowNavigator settling(table, [&](int32_t row) {
        if (row == 3)
            table.rows[3].flags = RowFlags::Different | RowFlags::NearDifference;
    });
    EXPECT_EQ(settling.nextDifference(0, 0, true), 3);
    EXPECT_EQ(settling.previousDifference(5, 1, true), 3);

    // A visit that drops rows ends the walk at the new end.
    DiffTable shrinking = tableOf("......");
    // Visiting row 2 cuts the table to rows 0 to 2. The walk still wants three more rows at that
    // point and has to notice the new end, so it returns 2.
    RowNavigator cutting(shrinking, [&](int32_t row) {
        if (row == 2)
            shrinking.rows.resize(3);
    });
    EXPECT_EQ(cutting.nextDifference(0, 5, false), 2);
    // Walking up, rows that are gone are not read: the walk ends there.
    shrinking = tableOf("......");
    std::vector<int32_t> visits;
    RowNavigator cuttingUp(shrinking, [&](int32_t row) {
        visits.push_back(row);
        if (row == 4)
            shrinking.rows.resize(2);
    });
    // The visit to row 4 leaves only rows 0 and 1, so row 4 itself is gone when the callback
    // returns. The walk must stop without visiting row 3.
    cuttingUp.previousDifference(5, 5, false);
    EXPECT_EQ(visits, std::vector<int32_t>{4});
}

TEST(RowNavigator, ShowAllIsReadAtEachCall) {
    DiffTable table = tableOf("..");
    bool showAll = true;
    // The predicate captures the local by reference, so flipping the variable changes the next
    // answer without a new navigator. A navigator built without a predicate shows all rows.
    RowNavigator navigator(table, {}, [&] { return showAll; });
    EXPECT_TRUE(navigator.showsAll());
    showAll = false;
    EXPECT_FALSE(navigator.showsAll());
    EXPECT_TRUE(RowNavigator(table).showsAll());
}

}  // namespace
