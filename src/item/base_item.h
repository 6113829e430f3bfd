#pragma once
// The root of everything one side of a comparison can show. The views, the
// comparison and the background hashing use items through this interface
// only; each kind overrides what it has.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file/change_check.h"
#include "file/kept_backup.h"
#include "item/row_verdict.h"
#include "settings/compare_settings.h"

class ColumnSet;
class IFileSystem;
class TextItem;
struct DiffRow;
struct FF;
struct FileInfoRecord;

// How many files and folders a folder item found in its last scan.
struct FolderCounts {
    uint32_t files = 0;
    uint32_t folders = 0;
};

struct ImageInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    std::string format;
};

// How the last step of a save ended.
enum class SaveCommit : int32_t {
    Saved = 0,
    BackupFailed = 1,  // an old backup cannot be replaced or the new one made
    RenameFailed = 2,
};

class BaseItem {
public:
    BaseItem() = default;
    BaseItem(const BaseItem&) = delete;
    BaseItem& operator=(const BaseItem&) = delete;
    virtual ~BaseItem();

    // Whether the file shown changed since it was read.
    virtual ChangeCheck checkChanged();
    virtual bool close();
    // The row's cells joined into one line.
    virtual std::optional<std::string> rowText(int32_t row);
    // The same text into `text`, whose storage a caller reading many rows
    // reuses; false where rowText gives none.
    virtual bool rowTextInto(int32_t row, std::string& text);
    virtual int32_t columnCount() const;
    virtual std::optional<std::string> cellText(int32_t row, int32_t column) const;
    virtual void resetColumnWidths();
    // True when a width changed.
    virtual bool fitColumnWidths(bool shrink);
    virtual void lockColumnWidths();
    // Relative to the side's root.
    virtual std::optional<std::filesystem::path> entryPath(int32_t row) const;
    // Kept for its place in the interface; no item answers it.
    virtual std::optional<std::string> reservedText() const;
    virtual std::filesystem::path path() const;
    virtual int32_t lineCount() const;
    virtual int32_t rowCount() const;
    virtual bool removeExtraLine(int32_t id);
    virtual bool isFolder() const;
    virtual bool isEditable() const;
    virtual bool isWritable() const;
    virtual bool hasColumns() const;
    virtual const FileInfoRecord* encodingInfo() const;
    virtual std::optional<FolderCounts> entryCounts() const;
    virtual std::optional<ImageInfo> imageInfo() const;
    // Saving begins: the rows' lines of the side whose edit flag is given,
    // written to a temporary file; null when it cannot be written.
    virtual std::unique_ptr<TextItem> buildSavedText(const std::vector<DiffRow>& rows, uint32_t sideFlag);
    // Saving ends, the written file replacing the original.
    virtual SaveCommit commitSave(TextItem& saved, bool backup);
    // Why its backup could not be made, in the system's words; after a
    // failed commitSave, the step that failed with both files, the system's
    // words and what the step left; after a null buildSavedText, the
    // temporary file it could not make or write, the system's words and
    // what was left. Empty when it did not fail or gave no reason.
    virtual std::string lastSaveFailure() const;
    // The backups the last save step left under a numbered name, as they
    // could not take the ".BAK" name: the one made by a commit that saved
    // the file nonetheless, or one an interrupted save left, found by the
    // build. The user must be told where they are.
    virtual std::vector<KeptBackup> keptBackups() const;
    virtual ColumnSet* headerColumns(int32_t sortKey);
    virtual ColumnSet* columns();
    virtual RowVerdict compareRows(int32_t row, const BaseItem& other, int32_t otherRow,
                                   const CompareSettings& settings) const;
    // The folder entry a table row's index names on this side; null for items
    // without entries and past the end.
    virtual std::shared_ptr<FF> entryAt(int32_t row) const;

    // Raises the content widths of the shown columns to the row's cells.
    void updateColumnWidths(int32_t row);

    IFileSystem* fileSystem() const { return fileSystem_; }
    void setFileSystem(IFileSystem* fileSystem) { fileSystem_ = fileSystem; }

private:
    IFileSystem* fileSystem_ = nullptr;  // not owned; set by the owning Item
};
