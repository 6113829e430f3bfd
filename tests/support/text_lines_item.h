#pragma once
// A line item held in memory that gives its line texts to the comparison, as
// a text file does: lines hashed as given (upper-cased when case is ignored),
// texts handed out by rowText, some of them unreadable on request, and every
// read counted.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "item/diff_item.h"
#include "support/line_tables.h"

class TextLinesItem : public DiffItem {
public:
    explicit TextLinesItem(std::vector<std::string> lines = {}, bool ignoreCase = false) { assign(std::move(lines), ignoreCase); }

    void assign(std::vector<std::string> lines, bool ignoreCase = false) {
        lines_ = std::move(lines);
        ignoreCase_ = ignoreCase;
        clearLines();
        int32_t offset = 0;
        for (const std::string& line : lines_) {
            std::string hashed = line;
            if (ignoreCase)
                std::transform(hashed.begin(), hashed.end(), hashed.begin(),
                               [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
            appendLine(offset, static_cast<int32_t>(line.size()), test_lines::hashOf(hashed));
            offset += static_cast<int32_t>(line.size()) + 1;
        }
    }

    std::optional<std::string> rowText(int32_t row) override {
        if (row > lineCount())
            throw std::out_of_range("item position");
        ++reads;
        if (row < 0 || row == lineCount() || unreadable.count(row) != 0)
            return std::nullopt;
        return lines_[static_cast<size_t>(row)];
    }
    const bool* lineTextOptions() const override { return &ignoreCase_; }

    const std::vector<std::string>& lines() const { return lines_; }

    std::set<int32_t> unreadable;
    int64_t reads = 0;

private:
    std::vector<std::string> lines_;
    bool ignoreCase_ = false;
};
