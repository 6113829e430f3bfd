#pragma once
// The column model of an item's listing and the default text of one row.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace column_flags {
constexpr uint16_t Real = 0x1;
constexpr uint16_t RightAligned = 0x8;
constexpr uint16_t Joined = 0x10;     // no separating blank before the cell
constexpr uint16_t UserWidth = 0x20;  // fitting leaves the width alone
constexpr uint16_t SortedAscending = 0x40;
constexpr uint16_t SortedDescending = 0x80;
}  // namespace column_flags

// The width of the closing column: it fills the rest of the pane.
constexpr int32_t filling_column_width = 9999;

struct ColumnDef {
    int32_t width = 0;            // in characters with the separating blank; 0 hides the column
    int32_t maxContentWidth = 0;  // widest cell text seen, in UTF-8 characters
    std::string title;
    uint16_t flags = 0;
};

// An item's own columns, copied from its default table when it is built.
class ColumnSet {
public:
    ColumnSet() = default;
    explicit ColumnSet(const std::vector<ColumnDef>* defaults)
        : defaults_(defaults), columns_(defaults ? *defaults : std::vector<ColumnDef>{}) {}
    explicit ColumnSet(std::vector<ColumnDef> columns) : columns_(std::move(columns)) {}

    const std::vector<ColumnDef>* defaults() const { return defaults_; }
    std::vector<ColumnDef>& columns() { return columns_; }
    const std::vector<ColumnDef>& columns() const { return columns_; }
    size_t size() const { return columns_.size(); }
    // Throws std::out_of_range beyond the last column.
    ColumnDef& at(size_t index) { return columns_.at(index); }

private:
    const std::vector<ColumnDef>* defaults_ = nullptr;
    std::vector<ColumnDef> columns_;
};

// The single column of every file item: as wide as any line.
const ColumnDef& fileItemColumn();
// The column set of items without columns.
ColumnSet& emptyColumnSet();

// Formats one row of a column listing, raising the columns' content widths.
struct RowTextBuilder {
    ColumnSet* columns = nullptr;
    int32_t count = 0;
    std::function<std::optional<std::string>(uint32_t row, uint16_t column)> cellText;

    // Each shown cell is fitted to its column; the row ends at the first cell
    // without text. Always has a value.
    std::optional<std::string> build(uint32_t row) const;
};
