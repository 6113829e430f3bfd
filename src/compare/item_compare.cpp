/*
 * Empties the table and hands two sides to the comparison that fits their types. Folders are
 * tested before line tables, so a folder never reaches compareLines, and a single folder is enough
 * to choose the listing by position.
 */
#include "compare/item_compare.h"

#include <stdexcept>
#include <string>

#include "compare/compare_lines.h"
#include "compare/diff_table.h"
#include "compare/folder_beside_file.h"
#include "item/diff_item.h"
#include "item/directory_object.h"
#include "item/item.h"

bool compareItems(Item& left, Item& right, DiffTable& table, const CompareSettings& settings, StatusIO& status) {
    // Rows and width are reset before the checks that throw, so a failed comparison leaves an
    // empty table, not the rows of the previous one.
    table.clearRows();
    table.width = 0;
    BaseItem* leftBase = left.baseItem();
    BaseItem* rightBase = right.baseItem();
    if (leftBase == nullptr || rightBase == nullptr)
        throw std::logic_error("missing base item(s)");
    auto* leftFolder = dynamic_cast<DirectoryObject*>(leftBase);
    auto* rightFolder = dynamic_cast<DirectoryObject*>(rightBase);
    if (leftFolder != nullptr && rightFolder != nullptr)
        return DirectoryObject::compareFolders(*leftFolder, *rightFolder, table, settings, status);
    if (leftFolder != nullptr || rightFolder != nullptr)
        return listFolderBesideFile(*leftBase, *rightBase, table, settings, status);
    auto* leftLines = dynamic_cast<DiffItem*>(leftBase);
    auto* rightLines = dynamic_cast<DiffItem*>(rightBase);
    if (leftLines == nullptr || rightLines == nullptr)
        throw std::runtime_error("invalid file base item");
    // Set before compareLines, which receives the table and not the settings.
    table.contextDistance = static_cast<uint32_t>(settings.marginLines);
    return compareLines(*leftLines, *rightLines, table, status, 0);
}
