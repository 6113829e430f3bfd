// The matching on random lists: its invariants over every flag combination
// and sort key, and its pairs against a plain scan of every candidate.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "compare/dir_entry_list.h"
#include "compare/folder_keys.h"
#include "compare/name_similarity.h"
#include "file/entry_order.h"
#include "support/entry_pairs.h"
#include "support/entry_tree.h"

namespace {

// Random entries over small name and folder sets with case variants, so that
// names repeat within a folder, across folders and ignoring case.
EntryTree randomTree(std::mt19937& random, size_t count) {
    // Spellings that differ in case alone sit beside nested folders, so exact pairs, pairs
    // ignoring case and moves between folders can all arise from the same lists.
    const wchar_t* const folders[] = {L"", L"Docs", L"docs", L"Docs\\Old", L"DOCS\\old", L"Photos", L"New\\Docs",
                                      L"Music", L"music\\Live"};
    // The last two names differ in the case of a letter outside A to Z, so a case rule limited to
    // ASCII would treat them as different.
    const wchar_t* const names[] = {L"a.txt",         L"A.TXT",        L"b.txt",        L"notes.txt",
                                    L"Notes.txt",     L"IMG_0001.JPG", L"IMG_1001.JPG", L"photo_01.jpg",
                                    L"photo_1.jpg",   L"photo_01_edited.jpg", L"report.doc", L"report final.doc",
                                    L"data",          L"Data",         L"\u00e4rger.txt", L"\u00c4RGER.txt"};
    EntryTree tree;
    for (size_t i = 0; i < count; ++i) {
        // Plain remainders of the generator are used because the output of mt19937 is fixed by the
        // standard, while the library distributions may differ between implementations. One seed
        // thus gives the same tree everywhere.
        const std::wstring folder = folders[random() % std::size(folders)];
        std::wstring name = names[random() % std::size(names)];
        if (random() % 4 == 0)
            name += std::to_wstring(random() % 50);
        std::wstring path = folder.empty() ? name : folder + L"\\" + name;
        if (random() % 10 == 0)
            path += L"\\";  // a folder
        // Four sizes and two dates for thousands of entries make ties common, which tests both the
        // sort orders and the use of size as evidence for a rename.
        tree.add({path, random() % 4, packDateWord(2024, 1, 1 + random() % 2)});
    }
    return tree;
}

// Compares the kind of entry beside the sort key, so a file and a folder of the same name do not
// count as equal.
bool equalUnderCase(const FF& a, const FF& b, bool ignoreCase) {
    const SortKey key = ignoreCase ? SortKey::PairIgnoreCase : SortKey::PairExact;
    return compareBySortKey(a, key, b) == 0 && a.isFolder() == b.isFolder();
}

// Identifies entries by address and owns nothing, so the trees must outlive it. The addresses stay
// the same when a list is built again, which lets pairs from different builds be compared.
struct Pair {
    const FF* left;
    const FF* right;
    bool renamed;
    auto operator<=>(const Pair&) const = default;
};

// Takes the listed entry as the left one. That holds because a paired right entry is reached
// through its partner and is not listed itself; otherwise its pair would appear a second time with
// the sides swapped.
std::set<Pair> pairsOf(const std::vector<FFPtr>& entries) {
    std::set<Pair> pairs;
    for (const FFPtr& entry : entries) {
        if (entry->partner)
            pairs.insert({entry.get(), entry->partner.get(), entry->renamed != 0});
    }
    return pairs;
}

// A failed ASSERT leaves this function but not its caller, so callers have to check
// HasFatalFailure afterwards.
void expectInvariants(const DirEntryList& list, const std::vector<FFPtr>& left, const std::vector<FFPtr>& right,
                      const DirMatchSettings& s) {
    std::unordered_map<const FF*, int> seen;
    for (const FFPtr& entry : list.entries)
        ++seen[entry.get()];
    for (const FFPtr& entry : left) {
        ASSERT_EQ(seen[entry.get()], 1) << "left entry listed once: " << describePairs({entry});
        ASSERT_EQ(entry->side, 0);
    }
    for (const FFPtr& entry : right) {
        if (!s.pairSides) {
            ASSERT_EQ(seen[entry.get()], 0);
            continue;
        }
        ASSERT_EQ(entry->side, 1);
        // A right entry has a place of its own in the list while unpaired, and otherwise shares
        // the one of its left partner.
        ASSERT_EQ(seen[entry.get()], entry->partner ? 0 : 1) << describePairs({entry});
    }
    const auto unpairedRight =
        static_cast<size_t>(std::count_if(right.begin(), right.end(), [](const FFPtr& e) { return !e->partner; }));
    // Together with the counts above this rules out foreign entries. With 10000 entries on each
    // side and k pairs, the list holds 20000 - k.
    ASSERT_EQ(list.entries.size(), left.size() + (s.pairSides ? unpairedRight : 0));
    for (const FFPtr& entry : list.entries) {
        if (!entry->partner) {
            // The same entries go through many builds, so this also catches a renamed mark left
            // from an earlier one.
            ASSERT_EQ(entry->renamed, 0);
            continue;
        }
        // Builds without pairing come after builds that paired the same entries, so a partner that
        // was not reset fails here.
        ASSERT_TRUE(s.pairSides);
        ASSERT_EQ(entry->partner->partner, entry) << "partners mutual";
        ASSERT_EQ(entry->partner->renamed, entry->renamed);
        const bool plain = equalUnderCase(*entry, *entry->partner, s.ignoreCase);
        // A pair by name is equal under the case rule; one found by rename
        // detection could not have been paired by name.
        ASSERT_EQ(entry->renamed != 0, !plain) << describePairs({entry});
        if (entry->renamed) {
            ASSERT_TRUE(s.detectRenamed);
        }
    }
    const EntryOrder order = entryOrder(static_cast<SortKey>(s.sortKey), s.descending, s.byPartner);
    // Neighbours that compare equal may stand in either order; the check does not ask for a
    // particular one.
    ASSERT_TRUE(std::is_sorted(list.entries.begin(), list.entries.end(), order));
}

TEST(DirEntryListRandom, InvariantsHoldForEveryFlagAndSortKey) {
    std::mt19937 random(20261213);
    EntryTree left = randomTree(random, 10000);
    EntryTree right = randomTree(random, 10000);
    // Eight combinations of the three options, each with 20 orders (five keys, two directions, two
    // byPartner values), give 160 builds over the same two trees.
    for (const bool pairSides : {true, false}) {
        for (const bool ignoreCase : {false, true}) {
            for (const bool detectRenamed : {false, true}) {
                SCOPED_TRACE(testing::Message() << "pairSides " << pairSides << " ignoreCase " << ignoreCase
                                                << " detectRenamed " << detectRenamed);
                DirEntryList list;
                DirMatchSettings s;
                s.leftEntries = &left.entries;
                s.rightEntries = &right.entries;
                s.pairSides = pairSides;
                s.ignoreCase = ignoreCase;
                s.detectRenamed = detectRenamed;
                // Holds the pairs found under the first order of this combination. Sorting must
                // not influence matching, so the other 19 orders are compared with it.
                std::set<Pair> pairs;
                bool first = true;
                for (int key = 1; key <= 5; ++key) {
                    for (const bool descending : {false, true}) {
                        for (const bool byPartner : {false, true}) {
                            SCOPED_TRACE(testing::Message() << "key " << key << " descending " << descending
                                                            << " byPartner " << byPartner);
                            s.sortKey = key;
                            s.descending = descending;
                            s.byPartner = byPartner;
                            ASSERT_TRUE(list.build(s, nullptr));
                            expectInvariants(list, left.entries, right.entries, s);
                            if (HasFatalFailure())
                                return;
                            // Another order keeps every pair.
                            if (first)
                                pairs = pairsOf(list.entries);
                            else
                                ASSERT_EQ(pairsOf(list.entries), pairs);
                            first = false;
                        }
                    }
                }
                if (pairSides) {
                    // A build that paired nothing would satisfy the invariants, so a minimum
                    // number of pairs is required as well.
                    EXPECT_GT(pairs.size(), 1000u);
                }
                if (pairSides && detectRenamed) {
                    EXPECT_TRUE(std::any_of(pairs.begin(), pairs.end(), [](const Pair& p) { return p.renamed; }));
                }
            }
        }
    }
}

// The pairing as a plain scan: every candidate looked at, every key a
// string, no index and no budget.
class ReferencePairing {
public:
    // Runs the steps in a fixed order: exact names, names ignoring case, moved files and folders,
    // then similar names within a folder. Each step sees what the earlier ones left unpaired, so
    // changing the order would change the result.
    ReferencePairing(const std::vector<FFPtr>& left, const std::vector<FFPtr>& right, bool ignoreCase,
                     bool detectRenamed)
        : ignoreCase_(ignoreCase) {
        std::vector<FFPtr> entries = left;
        // The scan below takes the first free match, so this order decides which of several equal
        // entries is paired first.
        std::sort(entries.begin(), entries.end(), EntryOrder{lessAscending, SortKey::PairExact});
        std::vector<FFPtr> unpairedRight;
        for (const FFPtr& r : right) {
            const auto l = std::find_if(entries.begin(), entries.end(), [&](const FFPtr& e) {
                return !partner(e) && compareBySortKey(*e, SortKey::PairExact, *r) == 0;
            });
            if (l != entries.end())
                link(*l, r, false);
            else
                unpairedRight.push_back(r);
        }
        const bool leftUnpaired = std::any_of(entries.begin(), entries.end(), [&](const FFPtr& e) { return !partner(e); });
        // Both lists are sorted again under the folded key, because the exact order does not
        // decide who comes first among names that differ in case.
        if (ignoreCase && leftUnpaired && !unpairedRight.empty()) {
            const EntryOrder folded{lessAscending, SortKey::PairIgnoreCase};
            std::sort(entries.begin(), entries.end(), folded);
            std::sort(unpairedRight.begin(), unpairedRight.end(), folded);
            for (const FFPtr& r : unpairedRight) {
                const auto l = std::find_if(entries.begin(), entries.end(), [&](const FFPtr& e) {
                    return !partner(e) && equalUnderCase(*e, *r, true);
                });
                if (l != entries.end())
                    link(*l, r, false);
            }
            dropPaired(unpairedRight);
        }
        if (detectRenamed && !unpairedRight.empty()) {
            movedFiles(entries, unpairedRight);
            renamedFiles(entries, unpairedRight);
        }
    }

    std::set<Pair> pairs;

private:
    // Partners are looked up in this object's own map and not in the entries, so whatever a build
    // stored there has no effect on the reference result.
    FF* partner(const FFPtr& e) const {
        const auto it = partners_.find(e.get());
        return it != partners_.end() ? it->second : nullptr;
    }
    void link(const FFPtr& l, const FFPtr& r, bool renamed) {
        partners_[l.get()] = r.get();
        partners_[r.get()] = l.get();
        pairs.insert({l.get(), r.get(), renamed});
    }
    void dropPaired(std::vector<FFPtr>& list) {
        std::erase_if(list, [&](const FFPtr& e) { return partner(e) != nullptr; });
    }
    // With case respected the text is used as it is, so "Docs" and "docs" remain separate keys.
    std::wstring key(const std::wstring& text) const { return ignoreCase_ ? upperCased(text) : text; }
    std::wstring folderKey(const FF& e) const { return e.parent ? key(e.parent->relPath) : std::wstring(); }

    // Folders are left out, since they are paired later from the moves of the files in them.
    std::map<std::wstring, std::vector<FFPtr>> unpairedFilesByName(const std::vector<FFPtr>& list) {
        std::map<std::wstring, std::vector<FFPtr>> byName;
        for (const FFPtr& e : list) {
            if (!partner(e) && !e->isFolder())
                byName[key(e->name)].push_back(e);
        }
        return byName;
    }

    // Works in three passes: names that are unique on both sides, then repeated names judged by
    // score, then folders whose files moved together. The first two record votes that the later
    // ones depend on.
    void movedFiles(const std::vector<FFPtr>& entries, std::vector<FFPtr>& unpairedRight) {
        auto byNameLeft = unpairedFilesByName(entries);
        if (byNameLeft.empty())
            return;
        auto byNameRight = unpairedFilesByName(unpairedRight);
        // Counts the files linked from a left folder to a right folder. The later passes ask
        // whether a folder pair is present, not how large its count is.
        std::map<std::pair<std::wstring, std::wstring>, int> votes;
        auto linkMoved = [&](const FFPtr& l, const FFPtr& r) {
            link(l, r, true);
            ++votes[{folderKey(*l), folderKey(*r)}];
        };
        // Goes first so that the votes of all unambiguous names exist before a repeated name is
        // scored.
        for (auto& [name, rights] : byNameRight) {
            const auto lefts = byNameLeft.find(name);
            if (lefts != byNameLeft.end() && lefts->second.size() == 1 && rights.size() == 1)
                linkMoved(lefts->second[0], rights[0]);
        }
        for (auto& [name, rights] : byNameRight) {
            const auto found = byNameLeft.find(name);
            if (found == byNameLeft.end())
                continue;
            const std::vector<FFPtr>& lefts = found->second;
            // One name on each side was handled above. What remains is one left against several
            // right or several left, with groups over 1000 on either side skipped.
            if (!((lefts.size() == 1 && rights.size() >= 2) || (lefts.size() >= 2 && lefts.size() <= 1000)) ||
                rights.size() > 1000)
                continue;
            for (const FFPtr& r : rights) {
                if (partner(r))
                    continue;
                FFPtr best;
                int bestScore = 0;
                bool ambiguous = false;
                for (const FFPtr& l : lefts) {
                    if (partner(l))
                        continue;
                    // A folder pair that already has a vote weighs 2 and an equal size 1. A
                    // candidate from a known folder with another size (2) therefore beats one from
                    // elsewhere with the same size (1).
                    const int score = (votes.count({folderKey(*l), folderKey(*r)}) ? 2 : 0) + (l->size == r->size ? 1 : 0);
                    if (score > bestScore) {
                        best = l;
                        bestScore = score;
                        ambiguous = false;
                    } else if (score > 0 && score == bestScore) {
                        // A tie for the best score leaves the entry unpaired, unless a higher
                        // score follows and clears the mark: 1, 1, 2 picks the third candidate,
                        // while 2, 2 picks none.
                        ambiguous = true;
                    }
                }
                if (best && !ambiguous)
                    linkMoved(best, r);
            }
        }
        if (!votes.empty()) {
            // The sets show whether a move is one to one. If files of A went to both B and C,
            // leftToRight[A] has two members and neither folder is linked to A.
            std::map<std::wstring, std::set<std::wstring>> leftToRight, rightToLeft;
            for (const auto& [folders, count] : votes) {
                leftToRight[folders.first].insert(folders.second);
                rightToLeft[folders.second].insert(folders.first);
            }
            std::map<std::wstring, FFPtr> leftFolders;
            for (const FFPtr& e : entries) {
                if (!partner(e) && e->isFolder() && !e->relPath.empty())
                    leftFolders[key(e->relPath)] = e;
            }
            for (const FFPtr& r : unpairedRight) {
                if (partner(r) || !r->isFolder() || r->relPath.empty())
                    continue;
                const auto sources = rightToLeft.find(key(r->relPath));
                if (sources == rightToLeft.end() || sources->second.size() != 1)
                    continue;
                const std::wstring& from = *sources->second.begin();
                const auto l = leftFolders.find(from);
                // The partner is checked again because an earlier right folder with the same key
                // may already have taken this left folder.
                if (leftToRight[from].size() == 1 && l != leftFolders.end() && !partner(l->second))
                    link(l->second, r, true);
            }
        }
        dropPaired(unpairedRight);
    }

    // Compares the remaining files of the same folder by name similarity. All candidates are
    // collected before any is linked, so a good match is not lost to a weaker one met earlier.
    void renamedFiles(const std::vector<FFPtr>& entries, std::vector<FFPtr>& unpairedRight) {
        std::map<std::wstring, std::vector<FFPtr>> byFolderLeft;
        for (const FFPtr& e : entries) {
            if (!partner(e) && !e->isFolder())
                byFolderLeft[folderKey(*e)].push_back(e);
        }
        // Counted beforehand because the limit of 1000 files applies to the right side of a folder
        // as well as the left.
        std::map<std::wstring, size_t> rightCount;
        for (const FFPtr& r : unpairedRight) {
            if (!r->isFolder())
                ++rightCount[folderKey(*r)];
        }
        std::vector<std::tuple<double, FFPtr, FFPtr>> candidates;
        for (const FFPtr& r : unpairedRight) {
            const auto lefts = byFolderLeft.find(folderKey(*r));
            if (r->isFolder() || lefts == byFolderLeft.end() || lefts->second.size() > 1000 ||
                rightCount[folderKey(*r)] > 1000)
                continue;
            for (const FFPtr& l : lefts->second) {
                const double score = renameScore(prepareRenameName(l->name, ignoreCase_),
                                                  prepareRenameName(r->name, ignoreCase_), l->size == r->size);
                // A negative score means that the names do not qualify, while zero is still a
                // candidate.
                if (!partner(l) && score >= 0)
                    candidates.emplace_back(score, l, r);
            }
        }
        // Highest score first. The stable sort keeps equal scores in the order they were
        // collected, by right entry and then by left entry, so ties are decided the same way in
        // each run.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
        // Takes pairs greedily and skips those with a used entry. With l1-r1 at 0.9, l1-r2 at 0.8
        // and l2-r2 at 0.5, the first and the last are linked.
        for (const auto& [score, l, r] : candidates) {
            if (!partner(l) && !partner(r))
                link(l, r, true);
        }
    }

    bool ignoreCase_;
    // Filled in both directions by link, so one lookup serves left and right entries alike.
    std::unordered_map<const FF*, FF*> partners_;
};

std::wstring asciiLower(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// Small trees where no two entries of one side are equal ignoring case, so
// that every order the pairing meets is fixed and one scan must agree.
EntryTree smallTree(std::mt19937& random, bool lowerFolders) {
    const wchar_t* const folders[] = {L"", L"A", L"B", L"C", L"A\\D", L"New", L"New\\A", L"New\\B"};
    const wchar_t* const names[] = {L"a.txt",   L"b.txt",        L"notes.txt",    L"IMG_0001.JPG", L"IMG_1001.JPG",
                                    L"photo_01.jpg", L"photo_1.jpg", L"photo_01_edited.jpg", L"report.doc",
                                    L"report final.doc", L"x.bin", L"y.bin"};
    EntryTree tree;
    // Holds upper-cased paths. After A\a.txt a drawn A\A.TXT is skipped, so a tree may end up with
    // fewer entries than count.
    std::set<std::wstring> taken;
    const size_t count = 1 + random() % 14;
    for (size_t i = 0; i < count; ++i) {
        std::wstring folder = folders[random() % std::size(folders)];
        std::wstring name = names[random() % std::size(names)];
        // Applies to the whole tree, so a folder is spelled one way within a side and can differ
        // in case just between the sides.
        if (lowerFolders)
            folder = asciiLower(folder);
        if (random() % 3 == 0)
            name = upperCased(name);
        const std::wstring path = folder.empty() ? name : folder + L"\\" + name;
        if (!taken.insert(upperCased(path)).second)
            continue;
        tree.add({path, 1 + random() % 3});
    }
    return tree;
}

TEST(DirEntryListRandom, SmallInputsPairAsAPlainScan) {
    std::mt19937 random(7);
    int renamed = 0;
    for (int round = 0; round < 2000; ++round) {
        EntryTree left = smallTree(random, false);
        EntryTree right = smallTree(random, random() % 2 == 0);
        for (const bool ignoreCase : {false, true}) {
            for (const bool detectRenamed : {false, true}) {
                SCOPED_TRACE(testing::Message() << "round " << round << " ignoreCase " << ignoreCase
                                                << " detectRenamed " << detectRenamed);
                // Worked out before the build from the same entries, which it reads without
                // changing.
                const ReferencePairing expected(left.entries, right.entries, ignoreCase, detectRenamed);
                DirEntryList list;
                DirMatchSettings s;
                s.leftEntries = &left.entries;
                s.rightEntries = &right.entries;
                s.pairSides = 1;
                s.ignoreCase = ignoreCase;
                s.detectRenamed = detectRenamed;
                ASSERT_TRUE(list.build(s, nullptr));
                ASSERT_EQ(pairsOf(list.entries), expected.pairs) << describePairs(list.entries);
                for (const Pair& p : expected.pairs)
                    renamed += p.renamed ? 1 : 0;
            }
        }
    }
    // Guards against comparing mostly empty results: over all rounds, the expected pairs must
    // include more than 500 found by rename detection.
    EXPECT_GT(renamed, 500);
}

}  // namespace
