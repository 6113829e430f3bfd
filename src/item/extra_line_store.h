#pragma once
// The lines an edit added to a text file, named by ids -2, -3, -4, ... in the
// order of creation and never reused. Ids are dense, so a lookup is an index.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ExtraLineStore {
public:
    // The new line's id.
    int32_t add(std::string_view text);
    // Null when there is no such line (never made, or removed).
    const std::string* find(int32_t id) const;
    bool remove(int32_t id);
    // Lines held now.
    size_t size() const { return size_; }
    int32_t lastId() const { return -1 - static_cast<int32_t>(lines_.size()); }

private:
    static constexpr int32_t FirstId = -2;
    std::vector<std::optional<std::string>> lines_;  // index i holds id -2 - i
    size_t size_ = 0;
};
