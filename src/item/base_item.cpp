/*
 * Supplies the behaviour of an item that has no content: no rows, no columns, no entries and no
 * way to save. A derived kind replaces only what it supports, so callers need no type checks. The
 * two functions with real work, the row text and the width update, reach the data through the
 * virtual column and cell functions, and so work for a derived kind unchanged.
 */
#include "item/base_item.h"

#include "item/column_set.h"
#include "item/text_item.h"
#include "util/str.h"

BaseItem::~BaseItem() = default;

ChangeCheck BaseItem::checkChanged() {
    return ChangeCheck::NotPossible;
}

bool BaseItem::close() {
    return false;
}

std::optional<std::string> BaseItem::rowText(int32_t row) {
    // The count and the column set must be overridden together: a positive columnCount with the
    // default empty set makes the builder throw std::out_of_range. With the default count of 0 the
    // result is an empty string, not a missing value.
    const RowTextBuilder builder{headerColumns(-1), columnCount(), [this](uint32_t r, uint16_t column) {
                                     return cellText(static_cast<int32_t>(r), column);
                                 }};
    return builder.build(static_cast<uint32_t>(row));
}

// Goes through the virtual rowText, so a kind that overrides only that one gets matching results
// here. On false, text keeps its old content.
bool BaseItem::rowTextInto(int32_t row, std::string& text) {
    std::optional<std::string> found = rowText(row);
    if (!found)
        return false;
    text.assign(*found);
    return true;
}

int32_t BaseItem::columnCount() const {
    return 0;
}

std::optional<std::string> BaseItem::cellText(int32_t, int32_t) const {
    return std::nullopt;
}

void BaseItem::resetColumnWidths() {}

bool BaseItem::fitColumnWidths(bool) {
    return false;
}

void BaseItem::lockColumnWidths() {}

std::optional<std::filesystem::path> BaseItem::entryPath(int32_t) const {
    return std::nullopt;
}

std::optional<std::string> BaseItem::reservedText() const {
    return std::nullopt;
}

std::filesystem::path BaseItem::path() const {
    return {};
}

int32_t BaseItem::lineCount() const {
    return 0;
}

int32_t BaseItem::rowCount() const {
    return lineCount();
}

bool BaseItem::removeExtraLine(int32_t) {
    return false;
}

bool BaseItem::isFolder() const {
    return false;
}

bool BaseItem::isEditable() const {
    return false;
}

bool BaseItem::isWritable() const {
    return true;
}

bool BaseItem::hasColumns() const {
    return false;
}

const FileInfoRecord* BaseItem::encodingInfo() const {
    return nullptr;
}

std::optional<FolderCounts> BaseItem::entryCounts() const {
    return std::nullopt;
}

std::optional<ImageInfo> BaseItem::imageInfo() const {
    return std::nullopt;
}

std::unique_ptr<TextItem> BaseItem::buildSavedText(const std::vector<DiffRow>&, uint32_t) {
    return nullptr;
}

// A kind without saving must not report Saved, or the caller would take unsaved edits as written.
SaveCommit BaseItem::commitSave(TextItem&, bool) {
    return SaveCommit::RenameFailed;
}

std::string BaseItem::lastSaveFailure() const {
    return {};
}

std::vector<KeptBackup> BaseItem::keptBackups() const {
    return {};
}

// The default is one set shared by the whole program, so a column added through this pointer would
// appear for every item using the default.
ColumnSet* BaseItem::headerColumns(int32_t) {
    return &emptyColumnSet();
}

ColumnSet* BaseItem::columns() {
    return nullptr;
}

RowVerdict BaseItem::compareRows(int32_t, const BaseItem&, int32_t, const CompareSettings&) const {
    return RowVerdict::Same;
}

std::shared_ptr<FF> BaseItem::entryAt(int32_t) const {
    return nullptr;
}

// Widths only grow: with a maximum of 12, a cell of 15 characters raises it to 15 and one of 9
// leaves it. An item without its own columns is left alone.
void BaseItem::updateColumnWidths(int32_t row) {
    ColumnSet* set = columns();
    if (set == nullptr || row < 0)
        return;
    for (size_t i = 0; i < set->size(); ++i) {
        ColumnDef& column = set->at(i);
        if (column.width == 0)
            continue;
        const std::optional<std::string> cell = cellText(row, static_cast<int32_t>(i));
        // The first shown cell without text ends the row, as in RowTextBuilder::build, so the
        // columns after it keep their maximum.
        if (!cell)
            return;
        const auto chars = static_cast<int64_t>(str::utf8_char_count(*cell));
        if (chars > 0 && chars > column.maxContentWidth)
            column.maxContentWidth = static_cast<int32_t>(chars);
    }
}
