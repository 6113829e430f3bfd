/*
 * Checks the order of file and folder entries, both when two are compared directly and when a list
 * is sorted through keys worked out beforehand. Small hand-made lists pin exact orders; seeded
 * random lists, rich in ties, check general laws. entryOrder is shown to be a strict weak
 * ordering, which the standard sorts require, and serves as the yardstick for sortEntriesByKey, as
 * compareBySortKey does for the ranked pair keys. Entries are held by shared pointers, so sorting
 * moves pointers and not the entries.
 */
#include "file/entry_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compare/cancellable_sort.h"
#include "compare/pair_keys.h"
#include "compare/keyed_entry_sort.h"
#include "util/status_io.h"

namespace {

// randomEntries also makes folders with attributes 0x12, so a folder has to be told by this bit
// and not by comparing the whole value.
constexpr uint32_t kFolder = 0x10;
constexpr uint32_t kFile = 0x20;

// Takes the date before the time, while the FF constructor wants the time first. Both are
// uint32_t, so the compiler would not notice a swap. The size is passed on twice, cut to 32 bits
// and in full.
FFPtr makeEntry(uint32_t attributes, const wchar_t* name, uint32_t date, uint32_t time, uint64_t size,
                FFPtr parent = nullptr) {
    auto entry = std::make_shared<FF>(attributes, time, date, static_cast<int32_t>(size), name, size, 0);
    entry->parent = std::move(parent);
    return entry;
}

// Narrows each character to char, so it suits only plain ASCII names. Names must also hold no
// space, as a space parts them in the result.
std::string names(const std::vector<FFPtr>& entries) {
    std::string out;
    for (const FFPtr& entry : entries) {
        if (!out.empty())
            out += ' ';
        for (const wchar_t c : entry->name)
            out += static_cast<char>(c);
    }
    return out;
}

// Two folders and four files, one of them and one folder inside "Docs"; no
// two entries tie under any key.
std::vector<FFPtr> sampleTree() {
    const uint32_t d1 = packDateWord(2023, 5, 1), d2 = packDateWord(2023, 5, 2), d3 = packDateWord(2024, 1, 1);
    const uint32_t t1 = packTimeWord(8, 0, 0), t2 = packTimeWord(9, 0, 0);
    FFPtr docs = makeEntry(kFolder, L"Docs", d2, t1, 0);
    docs->relPath = L"Docs";
    return {
        makeEntry(kFile, L"b.txt", d1, t2, 10),
        makeEntry(kFile, L"0.TXT", d2, t1, 5, docs),
        makeEntry(kFile, L"A.log", d3, t1, 30),
        makeEntry(kFolder, L"Sub", d1, t1, 0, docs),
        makeEntry(kFile, L"a.txt", d1, t1, 20),
        docs,
    };
}

// The key is a plain int so that the table can also pass values such as 0 and 99, which have to
// sort as by name.
struct OrderCase {
    const char* name;
    int key;
    bool descending;
    const char* expected;
};

class EntrySortOrder : public testing::TestWithParam<OrderCase> {};

// std::sort may reorder ties, but the sample has none, so each key and direction has exactly one
// right result.
TEST_P(EntrySortOrder, SortsBySortKeyChain) {
    std::vector<FFPtr> entries = sampleTree();
    std::sort(entries.begin(), entries.end(),
              entryOrder(static_cast<SortKey>(GetParam().key), GetParam().descending, false));
    EXPECT_EQ(names(entries), GetParam().expected);
}

// Folders stay ahead of files in both directions, by-folder ascending aside; descending reverses
// the order within each group. Extensions compare without case: 0.TXT follows A.log and stands
// with the other txt files. By size the files run 5, 10, 20, 30, while the two folders tie at 0
// and fall back to their names.
INSTANTIATE_TEST_SUITE_P(Table, EntrySortOrder, testing::Values(
    OrderCase{"name", 1, false, "Docs Sub 0.TXT A.log a.txt b.txt"},
    OrderCase{"name_descending", 1, true, "Sub Docs b.txt a.txt A.log 0.TXT"},
    OrderCase{"extension", 2, false, "Docs Sub A.log 0.TXT a.txt b.txt"},
    OrderCase{"extension_descending", 2, true, "Sub Docs b.txt a.txt 0.TXT A.log"},
    OrderCase{"date", 3, false, "Sub Docs a.txt b.txt 0.TXT A.log"},
    OrderCase{"date_descending", 3, true, "Docs Sub A.log 0.TXT b.txt a.txt"},
    OrderCase{"size", 4, false, "Docs Sub 0.TXT b.txt a.txt A.log"},
    OrderCase{"size_descending", 4, true, "Sub Docs A.log a.txt b.txt 0.TXT"},
    // Ascending by folder groups by parent; descending still puts folders first.
    OrderCase{"folder", 5, false, "Docs A.log a.txt b.txt Sub 0.TXT"},
    OrderCase{"folder_descending", 5, true, "Sub Docs 0.TXT b.txt a.txt A.log"},
    OrderCase{"key_zero_as_name", 0, false, "Docs Sub 0.TXT A.log a.txt b.txt"},
    OrderCase{"key_99_as_name", 99, false, "Docs Sub 0.TXT A.log a.txt b.txt"}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(EntrySortOrder, PairedEntriesSortByTheirPartner) {
    const uint32_t day = packDateWord(2024, 1, 1);
    FFPtr left1 = makeEntry(kFile, L"a", day, 0, 1);
    FFPtr left2 = makeEntry(kFile, L"b", day, 0, 1);
    // The entry a now sorts as z, while b has no partner and keeps its own name, so b comes first.
    // With the last argument false, partners are ignored and a leads again.
    left1->partner = makeEntry(kFile, L"z", day, 0, 1);
    std::vector<FFPtr> entries{left1, left2};
    std::sort(entries.begin(), entries.end(), entryOrder(SortKey::Name, false, true));
    EXPECT_EQ(names(entries), "b a");
    std::sort(entries.begin(), entries.end(), entryOrder(SortKey::Name, true, true));
    EXPECT_EQ(names(entries), "a b");
    std::sort(entries.begin(), entries.end(), entryOrder(SortKey::Name, false, false));
    EXPECT_EQ(names(entries), "a b");
}

TEST(EntryPairKeys, ExactKeyTellsCaseApartAndIgnoreCaseKeyDoesNot) {
    const uint32_t day = packDateWord(2024, 1, 1);
    FFPtr sub = makeEntry(kFolder, L"sub", day, 0, 0);
    sub->relPath = L"sub";
    FFPtr lower = makeEntry(kFile, L"readme", day, 0, 1);
    FFPtr upper = makeEntry(kFile, L"README", day, 0, 1);
    FFPtr nested = makeEntry(kFile, L"readme", day, 0, 1, sub);
    FFPtr folder = makeEntry(kFolder, L"readme", day, 0, 0);

    // Exact comparison goes by character code, and the small r (0x72) is greater than the capital
    // R (0x52).
    EXPECT_GT(compareBySortKey(*lower, SortKey::PairExact, *upper), 0);
    EXPECT_EQ(compareBySortKey(*lower, SortKey::PairIgnoreCase, *upper), 0);
    // Same name: the folder path decides, then folders come first.
    EXPECT_LT(compareBySortKey(*lower, SortKey::PairExact, *nested), 0);
    EXPECT_LT(compareBySortKey(*lower, SortKey::PairIgnoreCase, *nested), 0);
    EXPECT_LT(compareBySortKey(*folder, SortKey::PairExact, *lower), 0);
    // The key that ignores case does not tell a folder from a file, so these two count as equal
    // where the exact key puts the folder first.
    EXPECT_EQ(compareBySortKey(*folder, SortKey::PairIgnoreCase, *lower), 0);
    // A prefix comes first.
    FFPtr longer = makeEntry(kFile, L"readme.md", day, 0, 1);
    EXPECT_LT(compareBySortKey(*upper, SortKey::PairIgnoreCase, *longer), 0);
    // Uses lower here, because README would already differ from readme.md in its first letter and
    // the length would not matter.
    EXPECT_LT(compareBySortKey(*lower, SortKey::PairExact, *longer), 0);
}

// With case ignored, Sub\a.txt and sub\A.TXT are one path on Windows.
TEST(EntryPairKeys, IgnoreCaseKeyIgnoresTheCaseOfFolderPaths) {
    const uint32_t day = packDateWord(2024, 1, 1);
    FFPtr upperFolder = makeEntry(kFolder, L"Sub", day, 0, 0);
    upperFolder->relPath = L"Sub";
    FFPtr lowerFolder = makeEntry(kFolder, L"sub", day, 0, 0);
    lowerFolder->relPath = L"sub";
    FFPtr inUpper = makeEntry(kFile, L"a.txt", day, 0, 1, upperFolder);
    FFPtr inLower = makeEntry(kFile, L"A.TXT", day, 0, 1, lowerFolder);
    EXPECT_EQ(compareBySortKey(*inUpper, SortKey::PairIgnoreCase, *inLower), 0);
    EXPECT_NE(compareBySortKey(*inUpper, SortKey::PairExact, *inLower), 0);
    // The display order still tells them apart, so that it stays fixed.
    EXPECT_NE(compareBySortKey(*inUpper, SortKey::Folder, *inLower), 0);
}

// Random entries over small value sets, so that every step of every chain
// meets ties, names equal but for case, equal folder paths of different
// parent records, and partners.
std::vector<FFPtr> randomEntries(size_t count, unsigned seed) {
    // A fixed seed gives the same number sequence on each run, so a reported failure can be
    // reproduced by running the test again.
    std::mt19937 random(seed);
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    const wchar_t* const names[] = {L"a", L"A", L"a.txt", L"A.TXT", L"a.Txt", L"b.txt", L".profile", L"..",
                                    L".", L"a.", L"x.tar.gz", L"X.tar.GZ", L"\u00e4.txt", L"\u00c4.txt", L"",
                                    L"readme", L"read.me"};
    // "sub" is listed twice on purpose: the two become separate folder records with the same path,
    // so comparing records instead of path text would give a wrong order.
    const wchar_t* const folders[] = {L"", L"sub", L"Sub", L"sub\\deep", L"sub", L"SUB\\Deep", L"z"};
    const uint32_t dates[] = {0, packDateWord(2020, 1, 1), packDateWord(2020, 1, 2), packDateWord(2100, 12, 31)};
    const uint32_t times[] = {0, packTimeWord(10, 0, 0), packTimeWord(23, 59, 58)};
    // The last size has 0 in its low 32 bits, so a comparison that used the cut-down copy would
    // take it for an empty file.
    const uint64_t sizes[] = {0, 1, 4096, 0x1'0000'0000ULL};

    // Begins with a null parent, so entries with no parent meet entries whose parent has an empty
    // path.
    std::vector<FFPtr> parents{nullptr};
    for (const wchar_t* relPath : folders) {
        FFPtr folder = makeEntry(kFolder, L"p", dates[1], times[1], 0);
        folder->relPath = relPath;
        parents.push_back(folder);
    }
    std::vector<FFPtr> entries;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t attributes = pick(3) == 0 ? kFolder | 0x2 : kFile;
        entries.push_back(makeEntry(attributes, names[pick(std::size(names))], dates[pick(std::size(dates))],
                                    times[pick(std::size(times))], sizes[pick(std::size(sizes))],
                                    parents[pick(parents.size())]));
    }
    // Partners are chosen once all entries exist, so one can point forward, backward or at the
    // entry itself, and several entries can share one.
    for (const FFPtr& entry : entries) {
        if (pick(3) == 0)
            entry->partner = entries[pick(entries.size())];
    }
    return entries;
}

struct WeakOrderCase {
    int key;
    bool descending;
    bool byPartner;
};

class StrictWeakOrdering : public testing::TestWithParam<WeakOrderCase> {};

// After sorting, a strict weak ordering splits the sequence into runs of
// equivalent entries; every entry must then be less than exactly the entries
// of later runs. Checked over all pairs, this covers irreflexivity, asymmetry,
// transitivity and transitivity of incomparability.
TEST_P(StrictWeakOrdering, HoldsOnRandomEntries) {
    const WeakOrderCase& c = GetParam();
    const EntryOrder less = entryOrder(static_cast<SortKey>(c.key), c.descending, c.byPartner);
    std::vector<FFPtr> entries = randomEntries(2000, 1234u + static_cast<unsigned>(c.key));
    std::stable_sort(entries.begin(), entries.end(), less);

    // Numbers the runs of equivalent entries: the number goes up by one where an entry is less
    // than its successor. Sorted names a, a, b under the name key would give 0, 0, 1.
    std::vector<size_t> run(entries.size());
    for (size_t i = 1; i < entries.size(); ++i)
        run[i] = run[i - 1] + (less(entries[i - 1], entries[i]) ? 1 : 0);
    EXPECT_GT(run.back(), 10u) << "the data should not collapse into a few runs";

    size_t failures = 0;
    for (size_t i = 0; i < entries.size() && failures < 5; ++i) {
        if (less(entries[i], entries[i])) {
            ADD_FAILURE() << "not irreflexive at " << i;
            ++failures;
        }
        // Since j is behind i in the sorted list, its run number is equal or higher. The forward
        // test must therefore be true exactly when the numbers differ, and the reversed test
        // never. The limit of 5 keeps a broken comparator from flooding the log with up to two
        // million pairs.
        for (size_t j = i + 1; j < entries.size() && failures < 5; ++j) {
            const bool forward = less(entries[i], entries[j]);
            const bool backward = less(entries[j], entries[i]);
            if (forward != (run[i] < run[j]) || backward) {
                ADD_FAILURE() << "pair " << i << "," << j << ": less " << forward << ", reversed " << backward
                              << ", runs " << run[i] << "," << run[j];
                ++failures;
            }
        }
    }
}

// Eight keys, two directions and partner on or off make 32 orders, which both suites below run
// through.
std::vector<WeakOrderCase> allOrders() {
    std::vector<WeakOrderCase> cases;
    for (const int key : {1, 2, 3, 4, 5, 6, 7, 42})
        for (const bool descending : {false, true})
            for (const bool byPartner : {false, true})
                cases.push_back({key, descending, byPartner});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllOrders, StrictWeakOrdering, testing::ValuesIn(allOrders()),
    [](const testing::TestParamInfo<WeakOrderCase>& info) {
        // All three fields go into the name, because names within a suite must be unique, as in
        // key3_descending_by_partner.
        return "key" + std::to_string(info.param.key) + (info.param.descending ? "_descending" : "_ascending") +
               (info.param.byPartner ? "_by_partner" : "");
    });

class KeyedSort : public testing::TestWithParam<WeakOrderCase> {};

// The sort over worked-out keys must give the comparators' order element for
// element: equal entries included, whose order std::sort leaves to its moves,
// and entries whose partner is listed elsewhere.
TEST_P(KeyedSort, GivesTheComparatorsOrderElementForElement) {
    const WeakOrderCase& c = GetParam();
    const SortKey key = static_cast<SortKey>(c.key);
    for (const unsigned seed : {7u, 8u, 9u}) {
        const std::vector<FFPtr> start = randomEntries(3000, seed + static_cast<unsigned>(c.key));
        std::vector<FFPtr> expected = start;
        // The yardstick starts from the same list as the keyed sort. The results are compared as
        // pointers, so two entries with equal fields but swapped places still count as a
        // difference.
        ASSERT_TRUE(cancellableSort(expected, entryOrder(key, c.descending, c.byPartner), nullptr, 0, 100));
        std::vector<FFPtr> keyed = start;
        ASSERT_TRUE(sortEntriesByKey(keyed, key, c.descending, c.byPartner, nullptr, 0, 100));
        ASSERT_EQ(keyed.size(), expected.size());
        for (size_t i = 0; i < keyed.size(); ++i)
            ASSERT_EQ(keyed[i], expected[i]) << "seed " << seed << ", position " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllOrders, KeyedSort, testing::ValuesIn(allOrders()),
    [](const testing::TestParamInfo<WeakOrderCase>& info) {
        return "key" + std::to_string(info.param.key) + (info.param.descending ? "_descending" : "_ascending") +
               (info.param.byPartner ? "_by_partner" : "");
    });

// Asks to stop at the first report.
class StoppingStatus final : public StatusIO {
public:
    // The other calls return false, so this return value is the only sign that the sort should
    // stop.
    bool progress(int, int) override { return true; }
    bool poll() override { return false; }
    bool isLive() override { return false; }
    bool aborted() override { return false; }
};

TEST(KeyedSort, AStoppedSortLeavesTheEntriesAsTheyWere) {
    const std::vector<FFPtr> start = randomEntries(3000, 11u);
    std::vector<FFPtr> entries = start;
    StoppingStatus status;
    // The list is compared with its copy by pointer and position, so a sort that gives up halfway
    // may not leave a partly sorted list behind.
    EXPECT_FALSE(sortEntriesByKey(entries, SortKey::Name, false, false, &status, 700, 300));
    EXPECT_EQ(entries, start);
}

}  // namespace

// The pairing's ranked keys must order every two entries, from either list,
// as the pairing comparators do: names equal but for case, and folder paths
// equal in text but held by different folder entries, included.
TEST(PairKeys, OrderEveryTwoEntriesAsThePairingComparators) {
    struct Case {
        SortKey key;
        PairKeys (*keysOf)(const std::vector<FFPtr>&, const std::vector<FFPtr>&);
    };
    const std::vector<FFPtr> left = randomEntries(500, 21u);
    const std::vector<FFPtr> right = randomEntries(500, 22u);
    for (const Case& c : {Case{SortKey::PairExact, exactPairKeysOf}, Case{SortKey::PairIgnoreCase, foldedPairKeysOf}}) {
        SCOPED_TRACE(static_cast<int>(c.key));
        // Both lists go into one call, because a left key has to be comparable with a right key.
        // Ranks worked out for each list alone would not share a scale.
        const PairKeys keys = c.keysOf(left, right);
        ASSERT_EQ(keys.left.size(), left.size());
        ASSERT_EQ(keys.right.size(), right.size());
        // Joins both lists, so the loops below cover pairs within a list, pairs across lists, both
        // directions and each entry against itself: 1000 times 1000 comparisons per key.
        std::vector<std::pair<const FF*, PairKey>> all;
        for (size_t i = 0; i < left.size(); ++i)
            all.emplace_back(left[i].get(), keys.left[i]);
        for (size_t i = 0; i < right.size(); ++i)
            all.emplace_back(right[i].get(), keys.right[i]);
        size_t failures = 0;
        for (size_t i = 0; i < all.size() && failures < 5; ++i) {
            for (size_t j = 0; j < all.size() && failures < 5; ++j) {
                const int expected = compareBySortKey(*all[i].first, c.key, *all[j].first);
                const auto order = all[i].second <=> all[j].second;
                const int got = order < 0 ? -1 : order > 0 ? 1 : 0;
                // Only the sign of the comparator's result counts, so it is reduced to -1, 0 or 1
                // first: a result of 5 gives 1 - 0 = 1.
                if ((expected > 0) - (expected < 0) != got) {
                    ADD_FAILURE() << "entries " << i << "," << j << ": comparator " << expected << ", keys " << got;
                    ++failures;
                }
            }
        }
    }
}
