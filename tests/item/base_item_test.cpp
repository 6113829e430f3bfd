/*
 * Checks how an item's cells become one line of text and how columns learn the widest content they
 * have held. A table of cases drives the text builder directly over a column set; two small items
 * then go through the base class, one answering from a map of rows, the other having lines but no
 * columns. Building a row also raises the widths, so the tests read them back from the set
 * afterwards.
 */
#include "item/base_item.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "item/column_set.h"

namespace {

using Cells = std::vector<std::optional<std::string>>;

// Flags come before the content width here, the reverse of ColumnDef's order. A width of 0 hides
// the column.
ColumnDef column(int32_t width, uint16_t flags = column_flags::Real, int32_t maxContent = 0) {
    return ColumnDef{width, maxContent, "", flags};
}

constexpr uint16_t kRight = column_flags::Real | column_flags::RightAligned;
constexpr uint16_t kJoined = column_flags::Real | column_flags::Joined;

struct RowCase {
    const char* what;
    std::vector<ColumnDef> columns;
    Cells cells;
    const char* expected;
    std::vector<int32_t> maxContentWidths;  // after the row
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the
// struct's raw bytes instead of the case's name.
void PrintTo(const RowCase& c, std::ostream* out) { *out << c.what; }

class RowText : public testing::TestWithParam<RowCase> {};

TEST_P(RowText, CutsAlignsAndMeasuresTheCells) {
    const RowCase& c = GetParam();
    ColumnSet set(c.columns);
    std::vector<uint16_t> asked;
    const RowTextBuilder builder{&set, static_cast<int32_t>(c.columns.size()),
                                 [&](uint32_t row, uint16_t column) {
                                     EXPECT_EQ(row, 7u);
                                     asked.push_back(column);
                                     return column < c.cells.size() ? c.cells[column] : std::nullopt;
                                 }};
    const std::optional<std::string> text = builder.build(7);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.expected);
    std::vector<int32_t> widths;
    for (const ColumnDef& def : set.columns())
        widths.push_back(def.maxContentWidth);
    EXPECT_EQ(widths, c.maxContentWidths);
    for (uint16_t index : asked)
        EXPECT_NE(set.columns()[index].width, 0) << "a hidden column's cell was asked for";
}

// A column that is not joined spends one character of its width on a blank before it, dropped at
// the start of the row. In the first case width 9 leaves 8 characters, so ten letters become six
// and two dots; width 4 then gives a blank and "42" right-aligned in 3. A joined column fills its
// whole width. The content width is that of the uncut cell, hence 10.
INSTANTIATE_TEST_SUITE_P(Table, RowText, testing::Values(
    RowCase{"long name cut, size right-aligned", {column(9), column(4, kRight)},
            {"abcdefghij", "42"}, "abcdef..  42", {10, 2}},
    RowCase{"short cells padded", {column(6), column(4, kRight)},
            {"ab", "7"}, "ab      7", {2, 1}},
    RowCase{"joined column has no blank", {column(6), column(4, kJoined)},
            {"read", ".md"}, "read .md ", {4, 3}},
    RowCase{"hidden column skipped", {column(5), column(0), column(3)},
            {"x", "hidden", "y"}, "x    y ", {1, 0, 1}},
    RowCase{"missing cell ends the row", {column(4), column(4), column(4)},
            {"ab", std::nullopt, "cd"}, "ab ", {2, 0, 0}},
    RowCase{"first shown column joined keeps its first character", {column(0), column(4, kJoined)},
            {"stem", "ext"}, "ext ", {0, 3}},
    RowCase{"widths count characters", {column(5)},
            {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F" "x"}, "\xC3\xA4\xC3\xB6..", {5}},
    RowCase{"content width only grows", {column(6, column_flags::Real, 8), column(3, kRight, 1)},
            {"ab", ""}, "ab      ", {8, 1}},
    RowCase{"one-character column shows only its blank", {column(1), column(3)},
            {"abc", "d"}, " d ", {3, 1}},
    RowCase{"no columns", {}, {}, "", {}}));

// Three columns are asked of a set of two, so index 2 throws. With cell 1 missing, the row ends
// before index 2 is looked up, and "a" is padded to the 3 characters that width 4 leaves.
TEST(RowTextBuilder, AColumnIndexBeyondTheSetThrowsUnlessTheRowEndedBefore) {
    ColumnSet set(std::vector<ColumnDef>{column(4), column(4)});
    RowTextBuilder builder{&set, 3, [](uint32_t, uint16_t) { return std::optional<std::string>("a"); }};
    EXPECT_THROW(builder.build(0), std::out_of_range);

    builder.cellText = [](uint32_t, uint16_t column) {
        return column == 0 ? std::optional<std::string>("a") : std::nullopt;
    };
    EXPECT_EQ(builder.build(0), "a  ");
}

// An item that lists its rows in columns.
class ListingItem : public BaseItem {
public:
    // set_ takes the address of defaults_, so defaults_ must stay declared before it: members are
    // built in declaration order.
    ListingItem(std::vector<ColumnDef> defaults, std::map<int32_t, Cells> rows)
        : defaults_(std::move(defaults)), set_(&defaults_), rows_(std::move(rows)) {}

    int32_t columnCount() const override { return static_cast<int32_t>(set_.size()); }
    // Counts the question before looking for the cell, so a count of 0 proves that nothing was
    // asked. An unknown row and a column past the row's end both give no value.
    std::optional<std::string> cellText(int32_t row, int32_t column) const override {
        ++cellQuestions;
        const auto it = rows_.find(row);
        if (it == rows_.end() || column >= static_cast<int32_t>(it->second.size()))
            return std::nullopt;
        return it->second[column];
    }
    ColumnSet* headerColumns(int32_t sortKey) override {
        sortKeys.push_back(sortKey);
        return &set_;
    }
    ColumnSet* columns() override { return withColumnSet ? &set_ : nullptr; }

    std::vector<int32_t> sortKeys;
    mutable int cellQuestions = 0;
    bool withColumnSet = true;

private:
    std::vector<ColumnDef> defaults_;
    ColumnSet set_;
    std::map<int32_t, Cells> rows_;
};

TEST(BaseItemRowText, JoinsTheCellsOfTheHeaderColumns) {
    ListingItem item({column(9), column(4, kRight)}, {{3, {"report.txt", "12"}}});
    EXPECT_EQ(item.rowText(3), "report..  12");
    EXPECT_EQ(item.sortKeys, std::vector<int32_t>{-1});
    EXPECT_EQ(item.columns()->columns()[0].maxContentWidth, 10);
    // The item's copy changes, never its default table.
    EXPECT_EQ(item.columns()->defaults()->at(0).maxContentWidth, 0);
}

class LineItem : public BaseItem {
public:
    int32_t lineCount() const override { return 12; }
};

// The text is present but empty, not missing. The default header columns are compared by address,
// so they must be the one shared empty set.
TEST(BaseItemRowText, WithoutColumnsIsEmptyAndRowsAreLines) {
    LineItem item;
    EXPECT_EQ(item.rowText(0), std::optional<std::string>(""));
    EXPECT_EQ(item.headerColumns(-1), &emptyColumnSet());
    EXPECT_EQ(emptyColumnSet().size(), 0u);
    EXPECT_EQ(item.rowCount(), 12);
}

// Row 0 raises the first width from 3 to 6 and counts the two-byte letter as 1. In row 1 "ab" does
// not lower the 6, and the missing third cell ends the row, so the 11 characters after it leave
// the last width at 3.
TEST(BaseItemUpdateColumnWidths, RaisesShownColumnsUpToTheFirstMissingCell) {
    ListingItem item({column(9, column_flags::Real, 3), column(0), column(4), column(4)},
                     {{0, {"abcdef", "hidden text", "\xC3\xA9", "xyz"}},
                      {1, {"ab", "", std::nullopt, "much longer"}}});
    item.updateColumnWidths(0);
    item.updateColumnWidths(1);
    std::vector<int32_t> widths;
    for (const ColumnDef& def : item.columns()->columns())
        widths.push_back(def.maxContentWidth);
    EXPECT_EQ(widths, (std::vector<int32_t>{6, 0, 1, 3}));
}

// Row -1 has a cell in the map, so the count of 0 shows that the row number itself was refused,
// not that the row was not found.
TEST(BaseItemUpdateColumnWidths, NothingWithoutAColumnSetOrForANegativeRow) {
    ListingItem item({column(9)}, {{-1, {"a long name"}}, {0, {"a long name"}}});
    item.updateColumnWidths(-1);
    item.withColumnSet = false;
    item.updateColumnWidths(0);
    EXPECT_EQ(item.cellQuestions, 0);
    // columns() returns null while this is false, and the next line dereferences it.
    item.withColumnSet = true;
    EXPECT_EQ(item.columns()->columns()[0].maxContentWidth, 0);
}

}  // namespace
