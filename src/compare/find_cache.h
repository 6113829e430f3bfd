#pragma once
// The rows that matched the last search of a pair, with everything that
// decided them; edits and status changes invalidate it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FindKey {
    std::string text;
    bool caseSensitive = false;
    bool wholeWord = false;
    int32_t viewSide = 0;
    bool showMatching = false;

    bool operator==(const FindKey&) const = default;
};

class FindCache {
public:
    // The rows found for this key, or null when they must be found again.
    const std::vector<int32_t>* rowsFor(const FindKey& key) const { return valid_ && key == key_ ? &rows_ : nullptr; }
    const std::vector<int32_t>& store(FindKey key, std::vector<int32_t> rows) {
        key_ = std::move(key);
        rows_ = std::move(rows);
        valid_ = true;
        return rows_;
    }
    void invalidate() { valid_ = false; }

private:
    bool valid_ = false;
    FindKey key_;
    std::vector<int32_t> rows_;  // sorted
};
