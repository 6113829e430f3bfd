#pragma once
// The side of a comparison that is a folder, a wildcard pattern in a folder,
// an empty path or an archive: its entries listed as shared FF records, shown
// one row each in five columns, and compared with another folder side.
//
// After a comparison the left side holds the combined list of both sides and
// the right side reads its rows from it. The pair's links between records are
// mutual, so the pair is dissolved (every link cleared) as soon as either side
// is scanned again or destroyed: nothing keeps the records alive after that.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compare/dir_entry_list.h"
#include "file/file_info_snapshot.h"
#include "file/folder_entry.h"
#include "file/item_path.h"
#include "item/base_item.h"
#include "item/column_set.h"
#include "settings/compare_settings.h"

class DiffTable;
class Item;
class StatusIO;

class DirectoryObject final : public BaseItem {
public:
    explicit DirectoryObject(const CompareSettings& settings);
    ~DirectoryObject() override;

    // Only an archive's file is watched; changes inside a folder tree are not.
    ChangeCheck checkChanged() override;
    // Formats with the item's own columns, leaving the sort marks alone.
    std::optional<std::string> rowText(int32_t row) override;
    int32_t columnCount() const override;
    std::optional<std::string> cellText(int32_t row, int32_t column) const override;
    void resetColumnWidths() override;
    bool fitColumnWidths(bool shrink) override;
    void lockColumnWidths() override;
    std::optional<std::filesystem::path> entryPath(int32_t row) const override;
    int32_t lineCount() const override { return 0; }
    int32_t rowCount() const override;
    bool isFolder() const override { return true; }
    bool hasColumns() const override { return true; }
    std::optional<FolderCounts> entryCounts() const override { return counts_; }
    ColumnSet* headerColumns(int32_t sortKey) override;
    ColumnSet* columns() override { return &columns_; }
    // A pair found by move or rename detection differs in name by design and
    // is compared without its names.
    RowVerdict compareRows(int32_t row, const BaseItem& other, int32_t otherRow,
                           const CompareSettings& settings) const override;
    std::shared_ptr<FF> entryAt(int32_t row) const override;

    // Lists the side's entries afresh, forgetting any comparison. False when
    // aborted. A folder that cannot be listed throws; so does an archive that
    // cannot be opened or listed: "cannot read archive {path}: {reason}".
    bool scan(Item& item, const CompareSettings& settings, StatusIO& status);

    // Pairs the two sides' entries and writes one row per shown entry or pair
    // into the table. False when aborted.
    static bool compareFolders(DirectoryObject& left, DirectoryObject& right, DiffTable& table,
                               const CompareSettings& settings, StatusIO& status);

    // Puts this side's own entries in display order, for a listing beside a
    // file; ends any comparison.
    void sortAlone(const CompareSettings& settings);

    const std::vector<FFPtr>& entries() const { return entries_; }
    // The listed archive's format as users name it ("zip", "tar.gz"...);
    // empty for a folder side or a format without such a name.
    const std::string& archiveFormat() const { return archiveFormat_; }
    // The combined list of the comparison this side shows; empty before one.
    const DirEntryList& combined() const;

private:
    bool listArchive(Item& item, int32_t levels, StatusIO& status);
    // Ends the comparison this side takes part in, on both sides.
    void dissolvePair();
    void unlinkCombined();

    ItemPath path_;
    std::optional<FileInfoSnapshot> archiveSnapshot_;
    bool isArchive_ = false;
    std::string archiveFormat_;
    // On the right side of a comparison: the left side, whose list it reads.
    DirectoryObject* partner_ = nullptr;
    // On the left side: the right side reading this list.
    DirectoryObject* rightPeer_ = nullptr;
    std::vector<FFPtr> entries_;
    FolderCounts counts_;
    DirEntryList combined_;
    // A copy: the caller's settings may not outlive the item.
    CompareSettings settings_;
    ColumnSet columns_;
};
