// Rename detection stops once its budget of name scores is spent: folders
// that do not fit, and every folder after them, keep their files unpaired.
#include "compare/rename_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/moved_files.h"
#include "compare/renamed_files.h"
#include "support/entry_pairs.h"
#include "support/entry_tree.h"

namespace {

TEST(RenameBudget, ScalesWithTheListsAboveAFloor) {
    // The floor holds even with nothing listed: zero entries still get kMinimumScores instead of a
    // budget of 0.
    EXPECT_EQ(RenameBudget::forListedEntries(0), RenameBudget::kMinimumScores);
    EXPECT_EQ(RenameBudget::forListedEntries(1'000'000), 1'000'000 * RenameBudget::kScoresPerListedEntry);

    // Spending 6 of 10 leaves 4, so a cost of 5 is refused. The refusal is final: the later cost
    // of 1 would still fit into the 4 that remain, and it is turned down too.
    RenameBudget budget(10);
    EXPECT_TRUE(budget.spend(6));
    EXPECT_FALSE(budget.spend(5));
    // Once refused, nothing fits any more, however small.
    EXPECT_FALSE(budget.spend(1));
    EXPECT_TRUE(budget.exhausted());
}

// Three folders with two renamed files each: every folder costs 2 x 2 scores.
struct RenamedFolders {
    // The six files lie in folder order A, B, C. The budget cases rely on that order, since it
    // decides which folder is scored before the budget runs out.
    EntryTree left{{L"A\\notes.txt"}, {L"A\\report.doc"}, {L"B\\notes.txt"},
                   {L"B\\report.doc"}, {L"C\\notes.txt"}, {L"C\\report.doc"}};
    EntryTree right{{L"A\\notes old.txt"}, {L"A\\report final.doc"}, {L"B\\notes old.txt"},
                    {L"B\\report final.doc"}, {L"C\\notes old.txt"}, {L"C\\report final.doc"}};

    std::vector<FFPtr> leftFiles() const { return files(left); }
    std::vector<FFPtr> rightFiles() const { return files(right); }

    // Static, so that the moved-file test can list its own trees without building this struct.
    // Folder entries are left out and the files keep the order of the tree.
    static std::vector<FFPtr> files(const EntryTree& tree) {
        std::vector<FFPtr> files;
        for (const FFPtr& entry : tree.entries) {
            if (!entry->isFolder())
                files.push_back(entry);
        }
        return files;
    }
};

struct BudgetCase {
    uint64_t budget;
    const char* expected;
};

class RenamedFilesBudget : public testing::TestWithParam<BudgetCase> {};

// Each folder is paid for as a whole. A budget of 12 covers three folders at 4 scores each; with
// 11, A and B use up 8 and the 3 left cannot pay for C; with 3, A is already refused and B and C
// go with it.
TEST_P(RenamedFilesBudget, LaterFoldersGoUnsearched) {
    RenamedFolders trees;
    std::vector<FFPtr> entries = trees.leftFiles();
    std::vector<FFPtr> unpairedRight = trees.rightFiles();
    // Both lists go into one description at the end, so the right side's entries are tagged with
    // side 1 before the search runs.
    for (const FFPtr& entry : unpairedRight)
        entry->side = 1;
    // The pass carries the budget and is built anew here, so one case cannot use up the scores of
    // another.
    RenamePass pass{FolderKeys(false), RenameBudget(GetParam().budget), nullptr};
    // Running out of budget is not a failure: detection returns true for the budgets 11 and 3 as
    // well.
    ASSERT_TRUE(detectRenamedFiles(entries, unpairedRight, pass));
    entries.insert(entries.end(), unpairedRight.begin(), unpairedRight.end());
    EXPECT_EQ(describePairs(entries), GetParam().expected);
}

// In the expected text "~" joins a pair, ">" stands before a right file left alone and "<" after a
// left file left alone. With 11, only the two files of C on each side appear alone.
INSTANTIATE_TEST_SUITE_P(
    Budgets, RenamedFilesBudget,
    testing::Values(
        BudgetCase{12, "A\\notes.txt ~ A\\notes old.txt | A\\report.doc ~ A\\report final.doc | "
                       "B\\notes.txt ~ B\\notes old.txt | B\\report.doc ~ B\\report final.doc | "
                       "C\\notes.txt ~ C\\notes old.txt | C\\report.doc ~ C\\report final.doc"},
        BudgetCase{11, "> C\\notes old.txt | > C\\report final.doc | A\\notes.txt ~ A\\notes old.txt | "
                       "A\\report.doc ~ A\\report final.doc | B\\notes.txt ~ B\\notes old.txt | "
                       "B\\report.doc ~ B\\report final.doc | C\\notes.txt < | C\\report.doc <"},
        BudgetCase{3, "> A\\notes old.txt | > A\\report final.doc | > B\\notes old.txt | > B\\report final.doc | "
                      "> C\\notes old.txt | > C\\report final.doc | A\\notes.txt < | A\\report.doc < | "
                      "B\\notes.txt < | B\\report.doc < | C\\notes.txt < | C\\report.doc <"}));

// Two files of one name in two folders each side: the moved-file search
// scores them, paid from the budget; unique names cost nothing.
TEST(MovedFilesBudget, SpentBudgetLeavesOnlyUniqueNamesLinked) {
    // Budget 0 refuses the first score that costs anything, while 100 leaves ample room for the
    // few candidates named twice.txt.
    for (const uint64_t budget : {uint64_t{0}, uint64_t{100}}) {
        SCOPED_TRACE(budget);
        // The two files named twice.txt carry 1 and 2 on both sides, and with budget 100 the equal
        // numbers end up paired: A with C, and B with D.
        EntryTree left{{L"A\\unique.txt"}, {L"A\\twice.txt", 1}, {L"B\\twice.txt", 2}};
        EntryTree right{{L"C\\unique.txt"}, {L"C\\twice.txt", 1}, {L"D\\twice.txt", 2}};
        std::vector<FFPtr> entries = RenamedFolders::files(left);
        std::vector<FFPtr> unpairedRight = RenamedFolders::files(right);
        for (const FFPtr& entry : unpairedRight)
            entry->side = 1;
        RenamePass pass{FolderKeys(false), RenameBudget(budget), nullptr};
        ASSERT_TRUE(detectMovedFiles(entries, unpairedRight, pass));
        entries.insert(entries.end(), unpairedRight.begin(), unpairedRight.end());
        // unique.txt is linked under both budgets because its name alone settles the match. Under
        // budget 0 the four twice.txt files stay alone.
        EXPECT_EQ(describePairs(entries),
                  budget == 0 ? "> C\\twice.txt | > D\\twice.txt | A\\twice.txt < | A\\unique.txt ~ C\\unique.txt | "
                                "B\\twice.txt <"
                              : "A\\twice.txt ~ C\\twice.txt | A\\unique.txt ~ C\\unique.txt | "
                                "B\\twice.txt ~ D\\twice.txt");
    }
}

}  // namespace
