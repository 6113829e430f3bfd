/*
 * Turns the names and folder paths of two listings into numbers that sort as the texts do. Each
 * text first gets an id in the order met, the distinct texts are then sorted once, and the ids in
 * the keys are replaced by ranks. Both lists share the same tables, which makes a left key
 * comparable with a right one.
 */
#include "compare/pair_keys.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "file/entry_order.h"

namespace {

// Distinct texts numbered as met, then ranked by a text order; texts the
// order finds equal share a rank.
class TextRanks {
public:
    using Compare = int (*)(std::wstring_view, std::wstring_view);

    // The table keeps views, so the text passed in must outlive this object.
    uint32_t idOf(std::wstring_view text) {
        const auto [at, added] = ids_.try_emplace(text, static_cast<uint32_t>(texts_.size()));
        if (added)
            texts_.push_back(text);
        return at->second;
    }

    // Sorts the ids by text, then walks them and raises the rank where the text changes. If ids 0,
    // 1, 2 stand for "b", "B", "a" and the order ignores case, "a" gets rank 0 and both others
    // rank 1, so the result is 1, 1, 0.
    std::vector<uint32_t> rankOfEachId(Compare compare) const {
        std::vector<uint32_t> byText(texts_.size());
        std::iota(byText.begin(), byText.end(), 0u);
        std::sort(byText.begin(), byText.end(),
                  [&](uint32_t a, uint32_t b) { return compare(texts_[a], texts_[b]) < 0; });
        std::vector<uint32_t> rank(texts_.size());
        uint32_t current = 0;
        for (size_t i = 0; i < byText.size(); ++i) {
            if (i > 0 && compare(texts_[byText[i - 1]], texts_[byText[i]]) != 0)
                ++current;
            rank[byText[i]] = current;
        }
        return rank;
    }

private:
    std::unordered_map<std::wstring_view, uint32_t> ids_;
    std::vector<std::wstring_view> texts_;
};

int compareCodeUnits(std::wstring_view a, std::wstring_view b) {
    const int order = a.compare(b);
    return (order > 0) - (order < 0);
}

void numberList(const std::vector<FFPtr>& entries, bool withFolderFlag, TextRanks& names, TextRanks& folders,
                std::vector<PairKey>& keys) {
    keys.resize(entries.size());
    // Entries of one folder mostly follow each other: their folder path is
    // looked up once.
    const FF* lastParent = nullptr;
    uint32_t lastFolder = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const FF& entry = *entries[i];
        PairKey& key = keys[i];
        key.name = names.idOf(entry.name);
        // The test for the first entry is needed because its parent may be null, which equals the
        // initial lastParent; without it the path would never be numbered.
        if (i == 0 || entry.parent.get() != lastParent) {
            lastParent = entry.parent.get();
            lastFolder = folders.idOf(sortFolder(entry));
        }
        key.folder = lastFolder;
        key.file = withFolderFlag && !entry.isFolder();
    }
}

void rankList(std::vector<PairKey>& keys, const std::vector<uint32_t>& nameRanks,
              const std::vector<uint32_t>& folderRanks) {
    // The keys hold ids until here. Run this once per list, as a rank taken for an id would pick a
    // wrong element.
    for (PairKey& key : keys) {
        key.name = nameRanks[key.name];
        key.folder = folderRanks[key.folder];
    }
}

PairKeys pairKeysOf(const std::vector<FFPtr>& left, const std::vector<FFPtr>& right, TextRanks::Compare compare,
                    bool withFolderFlag) {
    TextRanks names;
    TextRanks folders;
    PairKeys keys;
    numberList(left, withFolderFlag, names, folders, keys.left);
    numberList(right, withFolderFlag, names, folders, keys.right);
    // Ranks may be taken only after both lists are numbered, or texts met only on the right would
    // have none.
    const std::vector<uint32_t> nameRanks = names.rankOfEachId(compare);
    const std::vector<uint32_t> folderRanks = folders.rankOfEachId(compare);
    rankList(keys.left, nameRanks, folderRanks);
    rankList(keys.right, nameRanks, folderRanks);
    return keys;
}

}  // namespace

PairKeys exactPairKeysOf(const std::vector<FFPtr>& left, const std::vector<FFPtr>& right) {
    return pairKeysOf(left, right, compareCodeUnits, true);
}

PairKeys foldedPairKeysOf(const std::vector<FFPtr>& left, const std::vector<FFPtr>& right) {
    return pairKeysOf(left, right, compareNamesFolded, false);
}
