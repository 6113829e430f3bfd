#pragma once
// Line tables for comparison tests: lines hashed the way text files hash
// them, and read-back of the partner links.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <xxhash.h>

#include "compare/diff_table.h"
#include "item/diff_item.h"
#include "item/line_cursor.h"

namespace test_lines {

inline uint64_t hashOf(std::string_view line) {
    return XXH3_64bits(line.data(), line.size());
}

inline void fill(DiffItem& item, const std::vector<std::string>& lines) {
    item.clearLines();
    int32_t offset = 0;
    for (const std::string& line : lines) {
        item.appendLine(offset, static_cast<int32_t>(line.size()), hashOf(line));
        offset += static_cast<int32_t>(line.size()) + 1;
    }
}

// One line per character, '_' standing for a blank line: "ab_c".
inline std::vector<std::string> chars(std::string_view text) {
    std::vector<std::string> lines;
    for (const char c : text)
        lines.push_back(c == '_' ? std::string() : std::string(1, c));
    return lines;
}

inline std::vector<int32_t> links(DiffItem& item) {
    std::vector<int32_t> out;
    LineCursor cursor(item);
    for (int32_t i = 0; i < item.lineCount(); ++i) {
        cursor.seek(i);
        out.push_back(cursor.entry()->link);
    }
    return out;
}

// Every link names a line of the other side that links back.
inline void expectMutualLinks(const std::vector<int32_t>& left, const std::vector<int32_t>& right) {
    auto check = [](const std::vector<int32_t>& from, const std::vector<int32_t>& to, const char* side) {
        for (size_t i = 0; i < from.size(); ++i) {
            const int32_t partner = from[i];
            if (partner < 0)
                continue;
            ASSERT_LT(static_cast<size_t>(partner), to.size()) << side << " line " << i;
            EXPECT_EQ(to[static_cast<size_t>(partner)], static_cast<int32_t>(i)) << side << " line " << i;
        }
    };
    check(left, right, "left");
    check(right, left, "right");
}

// What every comparison must give: each line of each side exactly once and in
// order, no empty row. `eachRow` adds the checks of one test to every row.
template <class RowCheck>
void expectEveryLineOnceInOrder(const DiffTable& table, int32_t leftCount, int32_t rightCount, RowCheck eachRow) {
    int32_t nextLeft = 0;
    int32_t nextRight = 0;
    for (const DiffRow& row : table.rows) {
        ASSERT_TRUE(row.left >= 0 || row.right >= 0);
        if (row.left >= 0) {
            ASSERT_EQ(row.left, nextLeft++);
        }
        if (row.right >= 0) {
            ASSERT_EQ(row.right, nextRight++);
        }
        eachRow(row);
    }
    EXPECT_EQ(nextLeft, leftCount);
    EXPECT_EQ(nextRight, rightCount);
}

}  // namespace test_lines
