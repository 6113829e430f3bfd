/*
 * Sorts a list of indices over precomputed keys and moves the entries into that order once the
 * sort has run to its end. keysOf numbers the names in one pass, then replaces each number by its
 * rank; compareKeys walks the steps of the sort mode over two such keys. Index i means the same
 * entry in entries and keys, so entries stays untouched while sorting. Modes with a pair step have
 * no key here and go through entryOrder() instead.
 */
#include "compare/keyed_entry_sort.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "compare/cancellable_sort.h"

namespace {

// Stem, extension and folder hold an id while keysOf reads the entries and a rank afterwards; ids
// follow the order of meeting, so they must not be compared for order.
struct EntryKeys {
    uint32_t stem = 0;
    uint32_t extension = 0;
    uint32_t folder = 0;
    uint32_t date = 0;
    uint32_t time = 0;
    uint64_t size = 0;
    bool isFolder = false;
};

// Distinct names numbered as met, then ranked in the order the name steps
// compare them; distinct names never compare equal, so ranks tie only for
// equal names.
class NameRanks {
public:
    // Keeps the view, not a copy, so the characters behind name must stay in place until
    // rankOfEachId has run.
    uint32_t idOf(std::wstring_view name) {
        const auto [at, added] = ids_.try_emplace(name, static_cast<uint32_t>(names_.size()));
        if (added)
            names_.push_back(name);
        return at->second;
    }

    // Inverts the sorted id list: c, a, b met in that order get ids 0, 1, 2, byName becomes 1, 2,
    // 0 and the ranks by id are 2, 0, 1.
    std::vector<uint32_t> rankOfEachId() const {
        std::vector<uint32_t> byName(names_.size());
        std::iota(byName.begin(), byName.end(), 0u);
        std::sort(byName.begin(), byName.end(),
                  [this](uint32_t a, uint32_t b) { return compareNamesFoldedThenExact(names_[a], names_[b]) < 0; });
        std::vector<uint32_t> rank(names_.size());
        for (size_t i = 0; i < byName.size(); ++i)
            rank[byName[i]] = static_cast<uint32_t>(i);
        return rank;
    }

private:
    std::unordered_map<std::wstring_view, uint32_t> ids_;
    std::vector<std::wstring_view> names_;
};

std::vector<EntryKeys> keysOf(const std::vector<FFPtr>& entries, bool byPartner) {
    NameRanks stems;
    NameRanks extensions;
    NameRanks folders;
    std::vector<EntryKeys> keys(entries.size());
    // Entries of one folder mostly follow each other: their folder path is
    // looked up once.
    const FF* lastParent = nullptr;
    uint32_t lastFolder = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const FF& entry = byPartner ? partnerOrSelf(entries[i]) : *entries[i];
        EntryKeys& key = keys[i];
        key.stem = stems.idOf(sortStem(entry));
        key.extension = extensions.idOf(sortExtension(entry));
        // The test for i == 0 matters when the first entry has no parent: its null would equal
        // lastParent, and id 0 would be used with no name registered for it.
        if (i == 0 || entry.parent.get() != lastParent) {
            lastParent = entry.parent.get();
            lastFolder = folders.idOf(sortFolder(entry));
        }
        key.folder = lastFolder;
        key.date = entry.date;
        key.time = entry.time;
        key.size = entry.size;
        key.isFolder = entry.isFolder();
    }
    const std::vector<uint32_t> stemRanks = stems.rankOfEachId();
    const std::vector<uint32_t> extensionRanks = extensions.rankOfEachId();
    const std::vector<uint32_t> folderRanks = folders.rankOfEachId();
    for (EntryKeys& key : keys) {
        key.stem = stemRanks[key.stem];
        key.extension = extensionRanks[key.extension];
        key.folder = folderRanks[key.folder];
    }
    return keys;
}

template <typename T>
int compareValues(T a, T b) {
    // Subtracting would wrap for unsigned values and cut 64-bit sizes down to int.
    return (a > b) - (a < b);
}

int compareStep(SortStep step, const EntryKeys& a, const EntryKeys& b) {
    switch (step) {
    // Negated because false sorts before true: a folder against a file compares 0 with 1 and gives
    // -1.
    case SortStep::FoldersFirst: return compareValues(!a.isFolder, !b.isFolder);
    case SortStep::Stem: return compareValues(a.stem, b.stem);
    case SortStep::Extension: return compareValues(a.extension, b.extension);
    case SortStep::Folder: return compareValues(a.folder, b.folder);
    case SortStep::Date: return compareValues(a.date, b.date);
    case SortStep::Time: return compareValues(a.time, b.time);
    case SortStep::Size: return compareValues(a.size, b.size);
    case SortStep::End:
    case SortStep::PairExact:
    case SortStep::PairIgnoreCase: break;
    }
    return 0;
}

int compareKeys(const SortSteps& steps, const EntryKeys& a, const EntryKeys& b) {
    for (const SortStep step : steps) {
        if (step == SortStep::End)
            break;
        if (const int result = compareStep(step, a, b))
            return result;
    }
    return 0;
}

bool isPairStep(SortStep step) {
    return step == SortStep::PairExact || step == SortStep::PairIgnoreCase;
}

}  // namespace

bool sortEntriesByKey(std::vector<FFPtr>& entries, SortKey key, bool descending, bool byPartner, StatusIO* status,
                      int start, int width) {
    const SortSteps& steps = sortSteps(key);
    if (std::any_of(steps.begin(), steps.end(), isPairStep))
        return cancellableSort(entries, entryOrder(key, descending, byPartner), status, start, width);

    const std::vector<EntryKeys> keys = keysOf(entries, byPartner);
    std::vector<uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    // Folders stay before files in a descending order too.
    const auto less = [&](uint32_t a, uint32_t b) {
        const EntryKeys& first = keys[a];
        const EntryKeys& second = keys[b];
        if (!descending)
            return compareKeys(steps, first, second) < 0;
        // Decided before the swap below, which would put folders last where the steps put them
        // first.
        if (first.isFolder != second.isFolder)
            return first.isFolder;
        // Swapped operands keep entries with equal keys neither less than the other, as a strict
        // order requires; negating the result would not.
        return compareKeys(steps, second, first) < 0;
    };
    if (!cancellableSortBy(order, less, status, start, width))
        return false;
    // order holds source indices: 2, 0, 1 puts entries[2] first. Each index occurs once, so no
    // pointer is moved from twice.
    std::vector<FFPtr> sorted;
    sorted.reserve(entries.size());
    for (const uint32_t from : order)
        sorted.push_back(std::move(entries[from]));
    entries = std::move(sorted);
    return true;
}
