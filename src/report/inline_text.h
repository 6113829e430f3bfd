#pragma once
// A short text held inside its owner: the two dates of each side of a report
// row. As std::string each took a heap block of its own (they are longer
// than its inline buffer), four per row of a report of 100,000 rows.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

class InlineText {
public:
    // Longer texts are cut; the dates written here take at most 21.
    static constexpr size_t kCapacity = 31;

    InlineText() = default;
    InlineText(std::string_view text) { assign(text); }  // NOLINT: stands in for a std::string field
    InlineText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }

    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    operator std::string_view() const { return {chars_, size_}; }  // NOLINT: read as a string everywhere

    friend bool operator==(const InlineText& a, std::string_view b) { return std::string_view(a) == b; }
    friend std::ostream& operator<<(std::ostream& out, const InlineText& text) { return out << std::string_view(text); }

private:
    void assign(std::string_view text) {
        size_ = static_cast<uint8_t>(std::min(text.size(), kCapacity));
        std::memcpy(chars_, text.data(), size_);
    }

    char chars_[kCapacity] = {};
    uint8_t size_ = 0;
};
