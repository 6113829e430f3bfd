/*
 * Pairs the entries of two folder listings, sorts the combined list and writes it out as table
 * rows. A build looks up exact names first, then merges the leftovers ignoring case, then hands
 * what remains to the moved and renamed file detection, so a closer match wins over a looser one.
 * Pairs are held as mutual partner links in the entries themselves, and a paired right entry is
 * reached only through its left partner. Those links are owning, so each way of discarding the
 * list also has to break them. Writing the table needs a finished build, whose order it follows.
 */
#include "compare/dir_entry_list.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "compare/cancellable_sort.h"
#include "compare/diff_table.h"
#include "compare/entry_pair_compare.h"
#include "compare/keyed_entry_sort.h"
#include "compare/moved_files.h"
#include "compare/not_entered.h"
#include "compare/pair_keys.h"
#include "compare/rename_pass.h"
#include "compare/renamed_files.h"
#include "file/entry_order.h"
#include "util/status_io.h"

namespace {

constexpr int kPermilleScale = 1000;

// Where each stage of a build reports, in per mille of the status step.
constexpr int kExactSortStart = 0;
constexpr int kExactSortWidth = 180;
constexpr int kLookUpStart = 180;
constexpr int kLookUpWidth = 220;
constexpr int kFoldedSortStart = 400;
constexpr int kFoldedSortWidth = 70;
constexpr int kFoldedRightSortStart = 470;
constexpr int kFoldedRightSortWidth = 30;
constexpr int kFoldedMergeStart = 500;
constexpr int kFoldedMergeWidth = 60;
constexpr int kFinalSortStart = 700;
constexpr int kFinalSortWidth = 300;

// The count must not be zero; the callers ask from inside loops over that many items. For 50 of
// 200 items in the look-up stage this gives 180 + 50 * 220 / 200 = 235. The product is formed in
// 64 bits.
int reachedPosition(int start, int width, size_t done, size_t count) {
    return start + static_cast<int>(std::min(done, count) * static_cast<uint64_t>(width) / count);
}

// Makes a cycle of owning pointers, which lasts until one of the two links is reset.
void link(const FFPtr& left, const FFPtr& right) {
    left->partner = right;
    right->partner = left;
}

void dropLinksOf(const std::vector<FFPtr>* list) {
    if (list == nullptr)
        return;
    for (const FFPtr& entry : *list) {
        if (entry)
            entry->resetMatch();
    }
}

// The first position at or after `i` whose left entry has no partner yet;
// paired positions are skipped by links that shorten as they are followed.
class UnpairedCursor {
public:
    // The extra element at the end always points to itself, so a search past the last unpaired
    // position stops at the count instead of running off the vector.
    explicit UnpairedCursor(size_t count) : next_(count + 1) {
        for (size_t i = 0; i <= count; ++i)
            next_[i] = i;
    }
    size_t find(size_t i) {
        while (next_[i] != i) {
            // Halves the path while following it: with 0 and 1 taken, a search from 0 redirects 0
            // straight to 2, and the next one takes a single step.
            next_[i] = next_[next_[i]];
            i = next_[i];
        }
        return i;
    }
    // Takes only positions below the count, since the end element must keep pointing to itself.
    void taken(size_t i) { next_[i] = i + 1; }

private:
    std::vector<size_t> next_;
};

// Sorts the entries by their keys (kept beside them, in the same order),
// making the comparisons a sort of the entries by the keys' order would.
// False when the status asked to stop; both are then left as they were.
bool sortByPairKeys(std::vector<FFPtr>& entries, std::vector<PairKey>& keys, StatusIO* status, int start, int width) {
    // Sorts indices rather than the entries, so a stopped sort has moved nothing. Keys C, A, B
    // give the order 1, 2, 0.
    std::vector<uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    const auto less = [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; };
    if (!cancellableSortBy(order, less, status, start, width))
        return false;
    std::vector<FFPtr> sortedEntries;
    std::vector<PairKey> sortedKeys;
    sortedEntries.reserve(entries.size());
    sortedKeys.reserve(entries.size());
    for (const uint32_t from : order) {
        sortedEntries.push_back(std::move(entries[from]));
        sortedKeys.push_back(keys[from]);
    }
    entries = std::move(sortedEntries);
    keys = std::move(sortedKeys);
    return true;
}

}  // namespace

DirEntryList::~DirEntryList() {
    dropLinks();
}

// The links stay with the moved records. The source is left empty and without paired sides, so its
// destructor cannot drop links that now belong to this list.
DirEntryList::DirEntryList(DirEntryList&& other) noexcept
    : entries(std::exchange(other.entries, {})),
      ignoreCase(other.ignoreCase),
      detectRenamed(other.detectRenamed),
      settings(other.settings),
      pairedSides_(std::exchange(other.pairedSides_, false)),
      builtLeft_(other.builtLeft_),
      builtRight_(other.builtRight_) {}

DirEntryList& DirEntryList::operator=(DirEntryList&& other) noexcept {
    if (this != &other) {
        // Must come before the entries are replaced, as the old records are found through them.
        dropLinks();
        entries = std::exchange(other.entries, {});
        ignoreCase = other.ignoreCase;
        detectRenamed = other.detectRenamed;
        settings = other.settings;
        pairedSides_ = std::exchange(other.pairedSides_, false);
        builtLeft_ = other.builtLeft_;
        builtRight_ = other.builtRight_;
    }
    return *this;
}

void DirEntryList::dropLinks() {
    for (const FFPtr& entry : entries) {
        if (!entry)
            continue;
        entry->leftAt.reset();
        entry->rightAt.reset();
        // Only mutual links of a two-sided build are broken. The partner's side goes first because
        // the entry's own link is the way to reach it. A list of one side leaves partner links
        // alone, as it did not make them.
        if (pairedSides_ && entry->partner && entry->partner->partner == entry) {
            entry->partner->partner.reset();
            entry->partner->renamed = 0;
            entry->partner.reset();
            entry->renamed = 0;
        }
    }
    pairedSides_ = false;
}

void DirEntryList::clear() {
    dropLinks();
    entries.clear();
}

// Always returns false, so that a build can return it directly. The emptied list also makes the
// next build pair from scratch.
bool DirEntryList::abandon(const DirMatchSettings& s) {
    // The list may hold moved-from pointers; the links are found from the
    // two entry lists instead.
    entries.clear();
    dropLinksOf(s.leftEntries);
    if (s.pairSides)
        dropLinksOf(s.rightEntries);
    pairedSides_ = false;
    return false;
}

bool DirEntryList::build(const DirMatchSettings& s, StatusIO* status) {
    static const std::vector<FFPtr> kNone;
    const std::vector<FFPtr>& left = s.leftEntries != nullptr ? *s.leftEntries : kNone;
    const std::vector<FFPtr>& right = s.pairSides && s.rightEntries != nullptr ? *s.rightEntries : kNone;
    if (left.empty() && right.empty())
        return true;

    // Other lists, or a side added or dropped, need a new pairing as much as
    // other pairing flags do.
    const bool samePairing = !entries.empty() && s.ignoreCase == ignoreCase && s.detectRenamed == detectRenamed &&
                             (s.pairSides != 0) == pairedSides_ && s.leftEntries == builtLeft_ &&
                             (!pairedSides_ || s.rightEntries == builtRight_);
    // The lists are compared by address, not by content: after refilling the same vectors, the
    // owner has to call clear() to get a new pairing. When only the sort order changed, the
    // pairing is kept and just the sort below runs.
    if (!samePairing) {
        // Has to run before pairedSides_ takes its new value, since that flag tells whether the
        // old links are to be dropped.
        clear();
        ignoreCase = s.ignoreCase;
        detectRenamed = s.detectRenamed;
        builtLeft_ = s.leftEntries;
        builtRight_ = s.rightEntries;
        entries.reserve(left.size() + right.size());
        for (const FFPtr& entry : left) {
            entry->resetMatch();
            entry->side = 0;
            entries.push_back(entry);
        }
        pairedSides_ = s.pairSides != 0;
        if (pairedSides_ && !pairByName(s, status))
            return abandon(s);
    }

    // This sort works on the entries themselves, so stopping it can leave moved-from pointers
    // behind and the list has to be abandoned.
    if (!sortEntriesByKey(entries, static_cast<SortKey>(s.sortKey), s.descending != 0, s.byPartner != 0, status,
                          kFinalSortStart, kFinalSortWidth))
        return abandon(s);
    return true;
}

// Expects the list to hold just the left entries, and appends the unpaired right ones at its end.
bool DirEntryList::pairByName(const DirMatchSettings& s, StatusIO* status) {
    static const std::vector<FFPtr> kNone;
    const std::vector<FFPtr>& right = s.rightEntries != nullptr ? *s.rightEntries : kNone;
    const size_t leftCount = entries.size();
    PairKeys keys = exactPairKeysOf(entries, right);
    if (!sortByPairKeys(entries, keys.left, status, kExactSortStart, kExactSortWidth))
        return false;
    size_t unpairedLeft = leftCount;
    std::vector<FFPtr> unpairedRight;
    UnpairedCursor unpaired(leftCount);
    for (size_t i = 0; i < right.size(); ++i) {
        if (status != nullptr &&
            status->progress(kPermilleScale, reachedPosition(kLookUpStart, kLookUpWidth, i + 1, right.size())))
            return false;
        const FFPtr& entry = right[i];
        entry->resetMatch();
        entry->side = 1;
        // Equal entries (one name listed twice in an archive) pair in turn;
        // a right entry left over stays unpaired.
        const PairKey& key = keys.right[i];
        const auto first = std::lower_bound(keys.left.begin(), keys.left.end(), key);
        // Starts at the first equal key and skips taken positions. With left keys A, B, B and
        // three right entries B, the first two take positions 1 and 2; the third gets 3, the end,
        // and stays unpaired.
        const size_t candidate = unpaired.find(static_cast<size_t>(first - keys.left.begin()));
        if (candidate < leftCount && keys.left[candidate] == key) {
            link(entries[candidate], entry);
            unpaired.taken(candidate);
            --unpairedLeft;
        } else {
            unpairedRight.push_back(entry);
        }
    }

    // Reorders the left entries, so the exact keys and the cursor no longer match them from here
    // on.
    if (s.ignoreCase && unpairedLeft >= 1 && !unpairedRight.empty() && !pairIgnoringCase(unpairedRight, status))
        return false;

    if (s.detectRenamed && !unpairedRight.empty()) {
        RenamePass pass{FolderKeys(s.ignoreCase != 0),
                        RenameBudget(RenameBudget::forListedEntries(leftCount + right.size())), status};
        if (!detectMovedFiles(entries, unpairedRight, pass) || !detectRenamedFiles(entries, unpairedRight, pass))
            return false;
    }

    // The right entries added here must be unpaired; a paired one would show up a second time
    // beside its left partner.
    entries.insert(entries.end(), unpairedRight.begin(), unpairedRight.end());
    return true;
}

// Walks both sorted lists in step, advancing whichever side has the smaller key, and links entries
// where the keys are equal. Entries already paired by exact name take part in the left runs but
// are passed over.
bool DirEntryList::pairIgnoringCase(std::vector<FFPtr>& unpairedRight, StatusIO* status) {
    PairKeys keys = foldedPairKeysOf(entries, unpairedRight);
    if (!sortByPairKeys(entries, keys.left, status, kFoldedSortStart, kFoldedSortWidth) ||
        !sortByPairKeys(unpairedRight, keys.right, status, kFoldedRightSortStart, kFoldedRightSortWidth))
        return false;

    // Both lists fall into runs of entries equal ignoring case (name and
    // folder path); within a run each right entry takes the first unpaired
    // left entry of its kind.
    const size_t n = entries.size();
    size_t p = 0;
    size_t q = 0;
    while (p < n) {
        if (status != nullptr &&
            status->progress(kPermilleScale, reachedPosition(kFoldedMergeStart, kFoldedMergeWidth, p + 1, n)))
            return false;
        if (q == unpairedRight.size())
            break;
        if (keys.left[p] < keys.right[q]) {
            ++p;
            continue;
        }
        if (keys.right[q] < keys.left[p]) {
            ++q;
            continue;
        }
        size_t leftEnd = p + 1;
        while (leftEnd < n && keys.left[leftEnd] == keys.left[p])
            ++leftEnd;
        size_t rightEnd = q + 1;
        while (rightEnd < unpairedRight.size() && keys.right[rightEnd] == keys.right[q])
            ++rightEnd;
        // Folders and files advance separately, so a folder never takes a file of the same name.
        // For a left run of paired file, folder, file and two right files, the first right file
        // takes the third position and the second stays unpaired.
        size_t nextFolder = p;
        size_t nextFile = p;
        for (size_t r = q; r < rightEnd; ++r) {
            const FFPtr& entry = unpairedRight[r];
            size_t& cursor = entry->isFolder() ? nextFolder : nextFile;
            while (cursor < leftEnd && (entries[cursor]->partner || entries[cursor]->isFolder() != entry->isFolder()))
                ++cursor;
            if (cursor < leftEnd)
                link(entries[cursor], entry);
        }
        // Steps through the run one by one, so that the status can still stop the build within a
        // long run.
        for (++p; p < leftEnd; ++p) {
            if (status != nullptr &&
                status->progress(kPermilleScale, reachedPosition(kFoldedMergeStart, kFoldedMergeWidth, p + 1, n)))
                return false;
        }
        q = rightEnd;
    }
    // What stays is the input of the moved and renamed detection, so linked entries must be gone
    // by then.
    std::erase_if(unpairedRight, [](const FFPtr& entry) { return entry->partner != nullptr; });
    return true;
}

bool DirEntryList::buildTable(DiffTable& table, StatusIO& status) {
    const int16_t dirFlags = settings != nullptr ? settings->dirFlags : int16_t{0};
    // The name case bit comes from the list, not the settings, so that pairs are compared by the
    // same rule they were paired with.
    const int16_t pairFlags =
        static_cast<int16_t>((dirFlags & ~dir_flags::IgnoreNameCase) | (ignoreCase ? dir_flags::IgnoreNameCase : 0));
    const bool singlesHidden = (dirFlags & dir_flags::NoSingles) != 0;
    const bool foldersHidden = (dirFlags & dir_flags::NoSubfolderRows) != 0;
    // Clears the lookups of an earlier table, which may have had more lines.
    for (const FFPtr& entry : entries) {
        entry->leftAt.reset();
        entry->rightAt.reset();
    }

    int32_t leftLine = 0;
    int32_t rightLine = 0;
    const int total = static_cast<int>(std::min<size_t>(entries.size(), INT32_MAX));
    for (size_t c = 0; c < entries.size(); ++c) {
        const FFPtr& entry = entries[c];
        const FFPtr& partner = entry->partner;
        // A folder not entered stays a row whatever the view hides: it is all
        // that tells the user part of the tree was not compared.
        const bool notEntered = not_entered::isFolder(entry.get()) || not_entered::isFolder(partner.get());
        const bool hidden = !notEntered && ((singlesHidden && !partner) || (foldersHidden && entry->isFolder()));
        if (!hidden) {
            // Must precede appendRow, which flags the row from this state.
            table.setRunFlags(folderRowFlags(*entry, pairFlags));
            const FFPtr leftSide = entry->side == 1 ? FFPtr() : entry;
            const FFPtr rightSide = entry->side == 1 ? entry : partner;
            int32_t left = -1;
            int32_t right = -1;
            if (leftSide) {
                left = leftLine;
                // The element serves only as slot number leftLine and need not be the entry shown.
                // Pair A, right-only B, left-only C give rows (0, 0), (-1, 1), (1, -1), with C and
                // B both stored in element 1. Each element adds at most one line per side, so the
                // slot exists.
                entries[static_cast<size_t>(leftLine++)]->leftAt = leftSide;
            }
            if (rightSide) {
                right = rightLine;
                entries[static_cast<size_t>(rightLine++)]->rightAt = rightSide;
            }
            table.appendRow(left, right);
        }
        if (status.progress(total, static_cast<int>(std::min<size_t>(c + 1, INT32_MAX))))
            return false;
    }
    return true;
}

FFPtr DirEntryList::at(uint32_t i) const {
    return i < entries.size() ? entries[i] : FFPtr();
}
