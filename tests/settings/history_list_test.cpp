/*
 * Checks a bounded list of recent texts: add puts an entry in front, remove takes it out and notes
 * it in removed, and load fills the list from numbered keys of a store. The tests compare the
 * public members directly, so they pin the order, newest first, as well as the content.
 */
#include "settings/history_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_store.h"

namespace {

std::vector<std::string> entries_of(const HistoryList& list) {
    return {list.entries.begin(), list.entries.end()};
}

TEST(HistoryList, AddMovesToFrontAndDropsTheOldestWhenFull) {
    HistoryList search("Search", 16);
    for (int i = 1; i <= 16; ++i)
        search.add("text" + std::to_string(i));
    EXPECT_EQ(search.entries.front(), "text16");
    EXPECT_EQ(search.entries.size(), 16u);

    search.add("text3");  // already there: moved, count unchanged
    EXPECT_EQ(search.entries.size(), 16u);
    EXPECT_EQ(search.entries.front(), "text3");
    // text1 was added first, and taking text3 out of the middle leaves it last, so it is the next
    // to go.
    EXPECT_EQ(search.entries.back(), "text1");

    search.add("new");  // full: the oldest goes
    EXPECT_EQ(search.entries.size(), 16u);
    EXPECT_EQ(search.entries.front(), "new");
    EXPECT_EQ(search.entries.back(), "text2");

    // An empty text is ignored; stored, it would read back as the end of the list.
    search.add("");
    EXPECT_EQ(search.entries.front(), "new");
    EXPECT_EQ(search.entries.size(), 16u);
}

TEST(HistoryList, RemovedEntriesAreRememberedUntilAddedAgain) {
    HistoryList left("Left", 30);
    left.add("a");
    left.add("b");
    EXPECT_TRUE(left.remove("a"));
    EXPECT_FALSE(left.remove("a"));
    EXPECT_FALSE(left.remove("zzz"));
    // Only the removal that succeeded is noted; the second try for a and the unknown zzz add
    // nothing.
    EXPECT_EQ(left.removed, (std::vector<std::string>{"a"}));
    left.add("a");
    EXPECT_TRUE(left.removed.empty());
    EXPECT_EQ(entries_of(left), (std::vector<std::string>{"a", "b"}));
}

TEST(HistoryList, LoadStopsAtTheFirstEmptyKey) {
    testing_support::MemoryStore store;
    store.values = {{"LeftValue", "C:\\now"}, {"LeftValue1", "one"}, {"LeftValue2", "two"},
                    {"LeftValue3", ""}, {"LeftValue4", "four"}, {"RightValue1", "other"}};
    HistoryList left("Left", 30);
    left.current = "default";
    left.entries = {"stale"};
    left.load(store);
    EXPECT_EQ(left.current, "C:\\now");
    // LeftValue4 is out of reach behind the empty LeftValue3, and load replaces the list, so the
    // stale entry is gone.
    EXPECT_EQ(entries_of(left), (std::vector<std::string>{"one", "two"}));

    HistoryList search("Search", 2);
    search.current = "kept";
    store.values = {{"SearchValue1", "x"}, {"SearchValue2", "x"}, {"SearchValue3", "beyond the maximum"}};
    search.load(store);
    EXPECT_EQ(search.current, "kept");  // missing key: the current value stays
    EXPECT_EQ(entries_of(search), (std::vector<std::string>{"x", "x"}));  // duplicates not filtered on load
}

}  // namespace
