/*
 * Checks how a left and a right entry list are joined into one combined list of pairs and single
 * entries, and how that list turns into table rows. The tests make entries from short plans, fill
 * the settings, call build and, where rows matter, then buildTable on the same list. Results are
 * mostly compared as text. The settings hold pointers to the entry lists, and build leaves links
 * and marks in the records themselves, so one record is shared by its own list and the combined
 * one. The later tests follow those links through a new sort, a move, an aborted build and the end
 * of the lists.
 */
#include "compare/dir_entry_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compare/diff_table.h"
#include "compare/entry_pair_compare.h"
#include "file/entry_order.h"
#include "support/entry_pairs.h"
#include "support/entry_tree.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

// Other bits a row may carry are masked off, so the expected rows depend on these three alone.
constexpr uint32_t kVerdictFlags = RowFlags::Different | RowFlags::RelocatedPair | RowFlags::ContentPending;

// Counts progress reports and asks to stop at report number `stopAt`
// (never when 0).
class CountingStatus final : public StatusIO {
public:
    explicit CountingStatus(int stopAt = 0) : stopAt_(stopAt) {}

    // The count goes up before the comparison, so the first report is number 1 and a stopAt of 0
    // is never met. True comes back at that one report and false again after it: a build that
    // ignored the answer would run to its end and fail the test.
    bool progress(int, int) override { return ++calls == stopAt_; }
    bool poll() override { return false; }
    bool isLive() override { return false; }
    // Stays false even after a stop was asked for, so the code under test has to act on the result
    // of progress itself.
    bool aborted() override { return false; }

    // Read by tests after a run, both to compare the number of reports and to know how many
    // stopping points there are.
    int calls = 0;

private:
    int stopAt_;
};

DirMatchSettings pairing(const std::vector<FFPtr>& left, const std::vector<FFPtr>& right, bool ignoreCase,
                         bool detectRenamed) {
    DirMatchSettings s;
    s.sortKey = static_cast<int32_t>(SortKey::Name);
    s.ignoreCase = ignoreCase;
    s.detectRenamed = detectRenamed;
    // The settings keep the addresses of the caller's vectors, so both must outlive each build
    // that uses these settings.
    s.leftEntries = &left;
    s.rightEntries = &right;
    // Asks for pairing between the two lists. Tests that want the left list on its own set this
    // back to 0 and leave the rest as it is.
    s.pairSides = 1;
    return s;
}

// In the expected text, = joins a pair found under one path, ~ joins a moved or renamed pair, a
// trailing < marks an entry that is only on the left and a leading > one that is only on the
// right.
struct MatchCase {
    const char* name;
    std::vector<EntryPlan> left;
    std::vector<EntryPlan> right;
    bool ignoreCase;
    bool detectRenamed;
    const char* expected;
};

// The result becomes part of the test's name, so case names must differ within the suite and hold
// only letters, digits and underscores.
std::string caseName(const testing::TestParamInfo<MatchCase>& info) {
    return info.param.name;
}

class PairingStages : public testing::TestWithParam<MatchCase> {};

TEST_P(PairingStages, PairEntriesAsExpected) {
    const MatchCase& c = GetParam();
    EntryTree left, right;
    for (const EntryPlan& plan : c.left)
        left.add(plan);
    for (const EntryPlan& plan : c.right)
        right.add(plan);
    DirEntryList list;
    // A null status means build has nobody to report to and nobody who could stop it, so it has to
    // return true.
    ASSERT_TRUE(list.build(pairing(left.entries, right.entries, c.ignoreCase, c.detectRenamed), nullptr));
    EXPECT_EQ(describePairs(list.entries), c.expected);
}

// The two bools of a case are ignoreCase and detectRenamed, in that order. Pairs in an expected
// text stand in character order, with > before capitals and capitals before small letters, so
// Sub\b.txt comes before a.txt whatever the sort of the list. A new case has to be written the
// same way. In best_rename_first, report final.doc could go to either left file of the same size;
// report_v1 final.doc gets it although report.doc is listed first, and report.doc stays alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairingStages,
    testing::Values(
        MatchCase{"same_names_pair", {{L"a.txt"}, {L"Sub\\b.txt"}}, {{L"Sub\\b.txt"}, {L"a.txt"}}, false, false,
                  "Sub\\ = Sub\\ | Sub\\b.txt = Sub\\b.txt | a.txt = a.txt"},
        MatchCase{"case_apart_when_not_ignored", {{L"a.txt"}}, {{L"A.TXT"}}, false, false, "> A.TXT | a.txt <"},
        MatchCase{"case_ignored", {{L"a.txt"}}, {{L"A.TXT"}}, true, false, "a.txt = A.TXT"},
        // One path on Windows: a plain pair, not a move.
        MatchCase{"folder_case_ignored", {{L"Sub\\a.txt"}}, {{L"sub\\A.TXT"}}, true, true,
                  "Sub\\ = sub\\ | Sub\\a.txt = sub\\A.TXT"},
        MatchCase{"folder_case_not_ignored_is_a_move", {{L"Sub\\a.txt"}}, {{L"sub\\a.txt"}}, false, true,
                  "Sub\\ ~ sub\\ | Sub\\a.txt ~ sub\\a.txt"},
        // A name listed twice (an archive): each right entry takes the next
        // free left one; one left over stays, listed once.
        MatchCase{"right_name_twice", {{L"a.txt"}}, {{L"a.txt"}, {L"a.txt"}}, false, false, "> a.txt | a.txt = a.txt"},
        MatchCase{"both_names_twice", {{L"a.txt"}, {L"a.txt"}}, {{L"a.txt"}, {L"a.txt"}}, false, false,
                  "a.txt = a.txt | a.txt = a.txt"},
        // A left entry paired exactly is not taken again ignoring case.
        MatchCase{"paired_left_not_taken_twice", {{L"a.txt"}}, {{L"a.txt"}, {L"A.TXT"}}, true, false,
                  "> A.TXT | a.txt = a.txt"},
        // A folder and a file of one name ignoring case pair by kind.
        MatchCase{"kinds_pair_apart", {{L"Data\\"}, {L"data"}}, {{L"DATA"}, {L"data\\"}}, true, false,
                  "Data\\ = data\\ | data = DATA"},
        MatchCase{"moved_file_whatever_its_size", {{L"A\\doc.txt", 5}}, {{L"B\\doc.txt", 9}}, false, true,
                  "A\\ ~ B\\ | A\\doc.txt ~ B\\doc.txt"},
        MatchCase{"moves_not_looked_for", {{L"A\\doc.txt"}}, {{L"B\\doc.txt"}}, false, false,
                  "> B\\ | > B\\doc.txt | A\\ < | A\\doc.txt <"},
        // Two equal candidates for one moved file: neither is taken.
        MatchCase{"ambiguous_move", {{L"A\\report.doc"}, {L"B\\report.doc"}}, {{L"C\\report.doc"}}, false, true,
                  "> C\\ | > C\\report.doc | A\\ < | A\\report.doc < | B\\ < | B\\report.doc <"},
        // Files moved from A to C earlier decide where the third one went.
        MatchCase{"votes_decide_a_move",
                  {{L"A\\x.txt"}, {L"A\\y.txt"}, {L"A\\report.doc"}, {L"B\\report.doc"}},
                  {{L"C\\x.txt"}, {L"C\\y.txt"}, {L"C\\report.doc"}},
                  false,
                  true,
                  "A\\ ~ C\\ | A\\report.doc ~ C\\report.doc | A\\x.txt ~ C\\x.txt | A\\y.txt ~ C\\y.txt | B\\ < | "
                  "B\\report.doc <"},
        MatchCase{"renamed_folder",
                  {{L"Old\\a.txt"}, {L"Old\\b.txt"}, {L"keep.txt"}},
                  {{L"New\\a.txt"}, {L"New\\b.txt"}, {L"keep.txt"}},
                  false,
                  true,
                  "Old\\ ~ New\\ | Old\\a.txt ~ New\\a.txt | Old\\b.txt ~ New\\b.txt | keep.txt = keep.txt"},
        MatchCase{"renamed_file_other_size", {{L"photo_01.jpg", 10}}, {{L"photo_01_edited.jpg", 20}}, false, true,
                  "photo_01.jpg ~ photo_01_edited.jpg"},
        MatchCase{"best_rename_first",
                  {{L"report.doc", 4}, {L"report_v1 final.doc", 4}},
                  {{L"report final.doc", 4}},
                  false,
                  true,
                  "report.doc < | report_v1 final.doc ~ report final.doc"},
        // Shots deleted and others added: not renamed, even at one size.
        MatchCase{"numbered_series_not_renamed", {{L"IMG_0001.JPG", 7}}, {{L"IMG_1001.JPG", 7}}, false, true,
                  "> IMG_1001.JPG | IMG_0001.JPG <"},
        MatchCase{"left_only", {{L"a.txt"}, {L"Sub\\"}}, {}, true, true, "Sub\\ < | a.txt <"},
        MatchCase{"right_only", {}, {{L"a.txt"}}, true, true, "> a.txt"}),
    caseName);

TEST(DirEntryList, TwoEmptyListsChangeNothing) {
    const std::vector<FFPtr> none;
    DirEntryList list;
    EXPECT_TRUE(list.build(pairing(none, none, false, false), nullptr));
    EXPECT_TRUE(list.entries.empty());
    // An index past the end gives null. Here that is already true of 0.
    EXPECT_EQ(list.at(0), nullptr);
}

// Rows of a table as "left path | right path | verdict flags", read back
// through the row lookups as the folder items read them.
std::vector<std::string> rowsOf(const DirEntryList& list, const DiffTable& table) {
    std::vector<std::string> rows;
    for (const DiffRow& row : table.rows) {
        // A negative line means the row has nothing on that side and prints as a dash. A question
        // mark stands for a line whose element has no link to an entry of that side, so a missing
        // link shows up as a readable difference in the rows.
        auto side = [&](int32_t line, bool right) -> std::string {
            if (line < 0)
                return "-";
            // Row lines are indexes into the combined list, so the list must be the one the table
            // was built from and must not have been built again since.
            const FFPtr element = list.at(static_cast<uint32_t>(line));
            const FFPtr& entry = right ? element->rightAt : element->leftAt;
            return entry ? str::to_utf8(pathOf(*entry)) : "?";
        };
        // The masked flags are printed as a decimal number; the expected strings below are made
        // with std::to_string for the same reason.
        rows.push_back(side(row.left, false) + " | " + side(row.right, true) + " | " +
                       std::to_string(row.flags & kVerdictFlags));
    }
    return rows;
}

// The rows are listed in table order, so these cases check the sort as well as the verdicts.
struct TableCase {
    const char* name;
    int16_t dirFlags;
    std::vector<std::string> rows;
};

class TableBuilding : public testing::TestWithParam<TableCase> {};

// Sorted by name, descending, folders first.
TEST_P(TableBuilding, WritesOneRowPerShownEntryOrPair) {
    const TableCase& c = GetParam();
    // Used for the right b.txt only. Both b.txt files have size 3, so the date is the one thing
    // that sets them apart.
    const uint32_t otherDay = packDateWord(2024, 3, 2);
    // Each file stands for one outcome: a.txt agrees in size and date and still needs its contents
    // read, empty.txt agrees at size 0 and needs no reading, size.txt differs in size, alpha.txt
    // and zulu.bin are on one side only, and photo_01.jpg is found again under a new name.
    EntryTree left{{L"Sub\\c.txt", 4}, {L"a.txt", 5}, {L"b.txt", 3}, {L"empty.txt", 0}, {L"alpha.txt", 1},
                   {L"photo_01.jpg", 8}, {L"size.txt", 1}};
    EntryTree right{{L"Sub\\c.txt", 4}, {L"a.txt", 5}, {L"b.txt", 3, otherDay}, {L"empty.txt", 0},
                    {L"zulu.bin", 6}, {L"photo_01_edited.jpg", 8}, {L"size.txt", 2}};
    CompareSettings settings;
    settings.dirFlags = c.dirFlags;
    DirEntryList list;
    // The list keeps a pointer, so the settings must live until buildTable has returned.
    list.settings = &settings;
    DirMatchSettings s = pairing(left.entries, right.entries, false, true);
    s.descending = 1;
    ASSERT_TRUE(list.build(s, nullptr));
    DiffTable table;
    CountingStatus status;
    ASSERT_TRUE(list.buildTable(table, status));
    EXPECT_EQ(rowsOf(list, table), c.rows);
    // One report is due for each combined entry, hidden or not. With singles and folders hidden
    // the table has 6 rows, but the 9 entries still give 9 reports.
    EXPECT_EQ(status.calls, static_cast<int>(list.entries.size()));
}

// Made from the flags themselves, so the expected rows follow if a flag gets another value.
const std::string kPending = std::to_string(RowFlags::ContentPending);
const std::string kDifferent = std::to_string(RowFlags::Different);
const std::string kRenamedPending = std::to_string(RowFlags::ContentPending | RowFlags::RelocatedPair);

// The cases share one set of entries, so a flag's effect is what changes against all_rows.
// Ignoring dates moves b.txt from different to pending. Ignoring sizes leaves no row pending:
// a.txt and size.txt both drop to 0, the renamed photo keeps only its relocated mark, and b.txt is
// still different by its date.
INSTANTIATE_TEST_SUITE_P(
    Flags, TableBuilding,
    testing::Values(
        TableCase{"all_rows",
                  0,
                  {"Sub\\ | Sub\\ | 0", "- | zulu.bin | " + kDifferent, "size.txt | size.txt | " + kDifferent,
                   // Renamed with another name: the name is not compared.
                   "photo_01.jpg | photo_01_edited.jpg | " + kRenamedPending, "empty.txt | empty.txt | 0",
                   "Sub\\c.txt | Sub\\c.txt | " + kPending, "b.txt | b.txt | " + kDifferent,
                   "alpha.txt | - | " + kDifferent, "a.txt | a.txt | " + kPending}},
        TableCase{"dates_ignored",
                  dir_flags::IgnoreDate,
                  {"Sub\\ | Sub\\ | 0", "- | zulu.bin | " + kDifferent, "size.txt | size.txt | " + kDifferent,
                   "photo_01.jpg | photo_01_edited.jpg | " + kRenamedPending, "empty.txt | empty.txt | 0",
                   "Sub\\c.txt | Sub\\c.txt | " + kPending, "b.txt | b.txt | " + kPending,
                   "alpha.txt | - | " + kDifferent, "a.txt | a.txt | " + kPending}},
        TableCase{"sizes_ignored",
                  dir_flags::IgnoreSize,
                  {"Sub\\ | Sub\\ | 0", "- | zulu.bin | " + kDifferent, "size.txt | size.txt | 0",
                   "photo_01.jpg | photo_01_edited.jpg | " + std::to_string(RowFlags::RelocatedPair),
                   "empty.txt | empty.txt | 0", "Sub\\c.txt | Sub\\c.txt | 0", "b.txt | b.txt | " + kDifferent,
                   "alpha.txt | - | " + kDifferent, "a.txt | a.txt | 0"}},
        TableCase{"singles_and_folders_hidden",
                  dir_flags::NoSingles | dir_flags::NoSubfolderRows,
                  {"size.txt | size.txt | " + kDifferent, "photo_01.jpg | photo_01_edited.jpg | " + kRenamedPending,
                   "empty.txt | empty.txt | 0", "Sub\\c.txt | Sub\\c.txt | " + kPending,
                   "b.txt | b.txt | " + kDifferent, "a.txt | a.txt | " + kPending}}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

TEST(DirEntryList, LeftListedAloneGivesOneSidedRows) {
    EntryTree left{{L"b.txt"}, {L"a.txt"}};
    DirEntryList list;
    // Only the left list is filled in. The other fields keep their defaults, which must mean no
    // pairing and ascending names, since b.txt is planned first and comes out second.
    DirMatchSettings s;
    s.leftEntries = &left.entries;
    ASSERT_TRUE(list.build(s, nullptr));
    DiffTable table;
    CountingStatus status;
    ASSERT_TRUE(list.buildTable(table, status));
    EXPECT_EQ(rowsOf(list, table),
              (std::vector<std::string>{"a.txt | - | " + kDifferent, "b.txt | - | " + kDifferent}));
}

// The folder items re-decide a row later (after its contents are hashed);
// that must agree with the table building for a pair found by renaming.
TEST(EntryPairCompare, ExcusesRenamedPairsFromTheNameTest) {
    EntryTree left{{L"photo_01.jpg", 8}};
    EntryTree right{{L"photo_01_edited.jpg", 8}};
    DirEntryList list;
    ASSERT_TRUE(list.build(pairing(left.entries, right.entries, false, true), nullptr));
    // References to the records in the lists, so the hashes set further down are seen through l
    // and r.
    const FF& l = *left.entries[0];
    const FF& r = *right.entries[0];
    // build sets this mark in the record. The comparisons below rest on it, because without it two
    // different names would already decide the result.
    ASSERT_TRUE(l.renamed);
    // Both sizes are 8 and no hash is set yet, so the answer has to wait for the contents.
    EXPECT_EQ(compareEntryPair(l, r, 0), EntryCompareResult::ContentNeeded);
    left.entries[0]->contentHash = {42, 1};
    right.entries[0]->contentHash = {42, 1};
    EXPECT_EQ(compareEntryPair(l, r, 0), EntryCompareResult::Equal);
    // Only the first number of the hash changes, and that is enough to turn an equal pair into a
    // different one.
    right.entries[0]->contentHash = {43, 1};
    EXPECT_EQ(compareEntryPair(l, r, 0), EntryCompareResult::Different);
    // A pair by name is still failed for its name unless case is ignored.
    EntryTree upper{{L"PHOTO_01.JPG", 8}};
    EntryTree lower{{L"photo_01.jpg", 8}};
    // These records never went through build and so carry no rename mark. With flags 0 the
    // capitals alone make them different; with name case ignored the equal sizes send the pair on
    // to its contents.
    EXPECT_EQ(compareEntryPair(*upper.entries[0], *lower.entries[0], 0), EntryCompareResult::Different);
    EXPECT_EQ(compareEntryPair(*upper.entries[0], *lower.entries[0], dir_flags::IgnoreNameCase),
              EntryCompareResult::ContentNeeded);
}

TEST(DirEntryList, ResortKeepsPairsAndNewCaseFlagPairsAgain) {
    EntryTree left{{L"a.txt", 1}, {L"b.txt", 2}, {L"c.txt", 3}};
    // b.txt has size 5 here and 2 on the left. It must pair all the same, because a pair under one
    // name does not depend on the size.
    EntryTree right{{L"A.TXT", 1}, {L"b.txt", 5}, {L"c.txt", 3}};
    DirEntryList list;
    DirMatchSettings s = pairing(left.entries, right.entries, false, false);
    ASSERT_TRUE(list.build(s, nullptr));
    const std::string exact = describePairs(list.entries);
    EXPECT_EQ(exact, "> A.TXT | a.txt < | b.txt = b.txt | c.txt = c.txt");

    // Only the sort changes, on a list that was already built. The pairs have to come out as they
    // were.
    s.sortKey = static_cast<int32_t>(SortKey::Size);
    ASSERT_TRUE(list.build(s, nullptr));
    EXPECT_EQ(describePairs(list.entries), exact);
    // a.txt and A.TXT both have size 1, the smallest, and the test holds that the right one is
    // listed first.
    EXPECT_EQ(pathOf(*list.entries.front()), L"A.TXT");

    // Another case rule makes the old pairs out of date, so this build must pair again: a.txt now
    // takes A.TXT.
    s.ignoreCase = 1;
    ASSERT_TRUE(list.build(s, nullptr));
    EXPECT_EQ(describePairs(list.entries), "a.txt = A.TXT | b.txt = b.txt | c.txt = c.txt");

    // Listed alone again: no pairs left over from before.
    s.pairSides = 0;
    // rightEntries is still set, yet with pairSides at 0 no right entry may appear in the combined
    // list.
    ASSERT_TRUE(list.build(s, nullptr));
    EXPECT_EQ(describePairs(list.entries), "a.txt < | b.txt < | c.txt <");
    // The right records are no longer in the combined list, so a link left in one of them would
    // not show in the text above.
    for (const FFPtr& entry : right.entries)
        EXPECT_EQ(entry->partner, nullptr);
}

// Weak pointers see whether a record still exists without keeping it alive, which shared ones
// would do.
std::vector<std::weak_ptr<FF>> watch(const std::vector<FFPtr>& a, const std::vector<FFPtr>& b) {
    std::vector<std::weak_ptr<FF>> watched(a.begin(), a.end());
    watched.insert(watched.end(), b.begin(), b.end());
    return watched;
}

size_t alive(const std::vector<std::weak_ptr<FF>>& watched) {
    size_t count = 0;
    for (const std::weak_ptr<FF>& entry : watched)
        count += entry.expired() ? 0 : 1;
    return count;
}

// Partner and row links point both ways; once the lists and the combined
// list are gone, no record may keep another alive.
TEST(DirEntryList, RecordsGoWithTheirLists) {
    struct Way {
        const char* name;
        bool pairSides;
        // Must be no higher than the number of reports build makes for these entries; otherwise
        // the build succeeds and the check on its result fails.
        int stopAt;  // progress report that aborts the build, 0 none
    };
    for (const Way way : {Way{"paired", true, 0}, Way{"alone", false, 0}, Way{"aborted", true, 15}}) {
        SCOPED_TRACE(way.name);
        std::vector<std::weak_ptr<FF>> watched;
        {
            // Held by pointer so that the entry lists can be destroyed while the combined list
            // lives on. The names cover several kinds of link: a.txt pairs by ignoring case,
            // Old\b.txt is moved, Sub\c.txt has one path, photo_01.jpg is renamed, and x.txt and
            // y.txt stay alone.
            auto left = std::make_unique<EntryTree>(EntryTree{{L"a.txt"}, {L"Old\\b.txt"}, {L"Sub\\c.txt"},
                                                              {L"photo_01.jpg"}, {L"x.txt"}});
            auto right = std::make_unique<EntryTree>(EntryTree{{L"A.txt"}, {L"New\\b.txt"}, {L"Sub\\c.txt"},
                                                               {L"photo_01_edited.jpg"}, {L"y.txt"}});
            watched = watch(left->entries, right->entries);
            auto list = std::make_unique<DirEntryList>();
            DirMatchSettings s = pairing(left->entries, right->entries, true, true);
            s.pairSides = way.pairSides;
            CountingStatus status(way.stopAt);
            const bool built = list->build(s, &status);
            ASSERT_EQ(built, way.stopAt == 0);
            if (built) {
                DiffTable table;
                ASSERT_TRUE(list->buildTable(table, status));
            }
            // The folder items go in either order.
            left.reset();
            right.reset();
            if (built) {
                // The combined list still owns records here. That makes the next check tell
                // something: the records have to go with this list, not before it.
                EXPECT_GT(alive(watched), 0u);
            }
        }
        // Two records holding shared pointers to each other never reach a count of zero. This is
        // reached only if the links were cut before the last owner went.
        EXPECT_EQ(alive(watched), 0u);
    }
}

TEST(DirEntryList, MovedListKeepsItsLinks) {
    EntryTree left{{L"a.txt"}};
    EntryTree right{{L"a.txt"}};
    std::vector<std::weak_ptr<FF>> watched = watch(left.entries, right.entries);
    // Declared outside the block, so the list that was moved from is destroyed before the checks.
    // Its destructor must not cut links that now belong to the new list.
    DirEntryList moved;
    {
        DirEntryList list;
        ASSERT_TRUE(list.build(pairing(left.entries, right.entries, false, false), nullptr));
        moved = std::move(list);
    }
    ASSERT_EQ(moved.entries.size(), 1u);
    EXPECT_EQ(moved.entries[0]->partner, right.entries[0]);
    // The records live on in the two trees, so clear has to undo the links in them and not just
    // drop its own entries.
    moved.clear();
    EXPECT_EQ(left.entries[0]->partner, nullptr);
    EXPECT_EQ(right.entries[0]->partner, nullptr);
}

// Every stage polls: stopping at any report leaves the combined list empty,
// both entry lists as they were and no links in any record.
TEST(DirEntryList, AbortAtAnyReportLeavesNothingBehind) {
    EntryTree left, right;
    // Each round adds three files a side, for three ways to pair. For i = 9, F2\file9.txt meets
    // f2\FILE9.txt by ignoring case, Old\moved9.dat is found in New, and R\photo_9.jpg is found as
    // R\photo_9_edited.jpg.
    for (int i = 0; i < 40; ++i) {
        const std::wstring n = std::to_wstring(i);
        left.add({L"F" + std::to_wstring(i % 7) + L"\\file" + n + L".txt", static_cast<uint64_t>(i)});
        right.add({L"f" + std::to_wstring(i % 7) + L"\\FILE" + n + L".txt", static_cast<uint64_t>(i)});
        left.add({L"Old\\moved" + n + L".dat", static_cast<uint64_t>(i)});
        right.add({L"New\\moved" + n + L".dat", static_cast<uint64_t>(i)});
        left.add({L"R\\photo_" + n + L".jpg", static_cast<uint64_t>(i)});
        right.add({L"R\\photo_" + n + L"_edited.jpg", static_cast<uint64_t>(i)});
    }
    // Copies of the pointers, not of the records, so the later comparison notices a changed order
    // or a replaced record.
    const std::vector<FFPtr> leftBefore = left.entries;
    const std::vector<FFPtr> rightBefore = right.entries;
    DirMatchSettings s = pairing(left.entries, right.entries, true, true);
    s.descending = 1;

    CountingStatus counter;
    {
        // The list ends with this block and takes its links along, so the loop below starts from
        // records without links.
        DirEntryList list;
        ASSERT_TRUE(list.build(s, &counter));
        EXPECT_NE(describePairs(list.entries).find("Old\\moved3.dat ~ New\\moved3.dat"), std::string::npos);
        EXPECT_NE(describePairs(list.entries).find("R\\photo_3.jpg ~ R\\photo_3_edited.jpg"), std::string::npos);
    }
    ASSERT_GT(counter.calls, 100);

    // Includes the last report, so a stop there must fail the build too. The full run above
    // supplies the count, which holds because each build sees the same lists and settings.
    for (int stopAt = 1; stopAt <= counter.calls; ++stopAt) {
        DirEntryList list;
        CountingStatus status(stopAt);
        // Assertions, not expectations: the first bad stopping point ends the test and its number
        // is printed.
        ASSERT_FALSE(list.build(s, &status)) << stopAt;
        ASSERT_TRUE(list.entries.empty()) << stopAt;
        ASSERT_EQ(left.entries, leftBefore);
        ASSERT_EQ(right.entries, rightBefore);
        for (const std::vector<FFPtr>* side : {&left.entries, &right.entries}) {
            for (const FFPtr& entry : *side)
                ASSERT_TRUE(!entry->partner && !entry->leftAt && !entry->rightAt) << stopAt;
        }
    }
}

TEST(DirEntryList, AbortedTableKeepsTheRowsSoFar) {
    EntryTree left{{L"a.txt"}, {L"b.txt"}, {L"c.txt"}};
    DirEntryList list;
    DirMatchSettings s;
    s.leftEntries = &left.entries;
    ASSERT_TRUE(list.build(s, nullptr));
    DiffTable table;
    CountingStatus status(2);
    EXPECT_FALSE(list.buildTable(table, status));
    // The stop comes with the second report and the second row is kept. Unlike build, buildTable
    // does not empty its result when stopped.
    EXPECT_EQ(table.rowCount(), 2);
}

}  // namespace
