/*
 * Answers each call afresh from the selection, keeping nothing but a reference to it.
 */
#include "bgd/selection_pass_rows.h"

#include "compare/item_selection.h"
#include "item/base_item.h"

bool SelectionPassRows::eligible() {
    Item& left = selection_.item(0);
    Item& right = selection_.item(1);
    const BaseItem* leftBase = left.baseItem();
    const BaseItem* rightBase = right.baseItem();
    // The null tests come first, since a side may have no base item.
    return leftBase != nullptr && rightBase != nullptr && leftBase->isFolder() && rightBase->isFolder();
}

DiffTable& SelectionPassRows::table() {
    return selection_.table();
}

// Dereferences both base items unchecked, so eligible() must hold beforehand, and index must lie
// within the table's rows.
RowVerdict SelectionPassRows::compareRow(int32_t index) {
    const DiffRow& row = selection_.table().rows[static_cast<size_t>(index)];
    const BaseItem& left = *selection_.item(0).baseItem();
    const BaseItem& right = *selection_.item(1).baseItem();
    return left.compareRows(row.left, right, row.right, selection_.settings());
}
