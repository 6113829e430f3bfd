#pragma once
// One side of a comparison: a path with everything needed to make it
// comparable. The side classifies its path, opens an entry of a folder or
// archive as a new side, extracts archive members to temporary files, runs a
// matching converter, and creates and loads its base item, which the
// comparison (compare/item_compare.h) reads.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "file/archive_reader.h"
#include "file/file_info_snapshot.h"
#include "file/item_path.h"
#include "item/base_item.h"
#include "settings/compare_settings.h"

class ColumnSet;
class IFileSystem;
class ImageData;
class IMemberWriter;
class StatusIO;

class Item {
public:
    // Null uses the process-wide real file system.
    explicit Item(const std::filesystem::path& path = {}, IFileSystem* fileSystem = nullptr);
    virtual ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    // The display name when set, else the path.
    virtual std::string displayName() const;
    virtual bool isFolder() const;
    virtual BaseItem* baseItem() const { return baseItem_.get(); }
    // Forwarded to the base item; without one: none, 0, the empty column set,
    // false.
    virtual std::optional<std::string> rowText(int32_t row);
    // rowText into reused storage, through the base item when there is one.
    virtual bool rowTextInto(int32_t row, std::string& text);
    virtual int32_t rowCount() const;
    virtual ColumnSet* headerColumns(int32_t sortKey);
    virtual bool fitColumnWidths(bool shrink);
    // An archive read as a folder. An extracted member's temporary name says
    // nothing, so its display name decides.
    virtual bool isArchive();

    // An archive, a folder or a wildcard pattern in one.
    bool isFolderLike();
    // The decoded picture of an image side, else null. Asked on every paint:
    // it reads the loaded item only, never the file.
    ImageData* imageData() const;

    // Re-points the side: its temporary files are deleted, sub-path and
    // conversion forgotten; the caption stays.
    void setPath(const std::filesystem::path& path);
    // Makes this side show what `other` shows. Temporary files stay owned by
    // `other`; this side's own are deleted first.
    void assign(const Item& other);
    // Exchanges what the two sides show, temporary files with their owners.
    // Both base items are dropped.
    void exchange(Item& other);
    // Inside an archive: the display name becomes path and sub-path.
    void updateDisplayName();
    // Closes and drops the base item and deletes the temporary files; false
    // when a deletion failed.
    bool releaseTemp();

    // Makes this side the named entry (a relative name of the parent's
    // listing) of `parent`: no name is the parent itself, a member of an
    // archive is extracted, a folder inside an archive becomes a sub-path.
    // False when the entry does not exist or cannot be extracted; the error
    // text then says why.
    bool openEntry(const std::optional<std::filesystem::path>& name, Item& parent, StatusIO& status);
    // Writes the member `name` of `archive` into a new file of the program's
    // temporary folder under a safe, numbered name and points `target` at it
    // (which then owns the file). Throws with the reason, which also becomes
    // the archive side's error text.
    static void extractArchiveMember(Item& archive, const std::filesystem::path& name, Item& target, StatusIO& status);

    // False for a missing path (the error text names it) and for a cancelled
    // conversion (no error text). Throws "failed to create base item" when no
    // kind takes the path.
    bool createBaseItem(const CompareSettings& settings, StatusIO& status);
    // Runs the first enabled converter rule whose mask matches the name. A
    // side converted before goes back to its source first, so every analysis
    // shows the source as it is now (unchanged content comes from the
    // converter cache). A failed conversion keeps the file (the converter
    // note says why); false only when it was cancelled.
    bool applyConverter(StatusIO& status);
    // ChangeCheck values of what this side shows: a converted side's source
    // first, then the loaded file. NotPossible without a base item.
    ChangeCheck checkChanged();
    // False when aborted, or failed with the error text set.
    bool load(const CompareSettings& settings, StatusIO& status);

    std::optional<std::filesystem::path> entryPath(int32_t row) const;

    void setBaseItem(std::unique_ptr<BaseItem> item);
    const ItemPath& itemPath() const { return path_; }
    const std::filesystem::path& path() const { return path_.path(); }
    const std::filesystem::path& subPath() const { return subPath_; }
    bool pathIsTemporary() const { return pathIsTemp_; }
    IFileSystem& fileSystem() const { return *fileSystem_; }
    void setFileSystem(IFileSystem* fileSystem);
    // Null: members cannot be extracted. A new side extracts through libarchive.
    void setMemberWriter(IMemberWriter* writer) { memberWriter_ = writer; }
    IMemberWriter* memberWriter() const { return memberWriter_; }
    // Makes the readers that list an archive side; empty: archives cannot be
    // listed. A new side lists through libarchive.
    void setArchiveReaders(ArchiveReaderFactory readers) { archiveReaders_ = std::move(readers); }
    const ArchiveReaderFactory& archiveReaders() const { return archiveReaders_; }

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { caption_ = std::move(caption); }
    // The ';'-separated patterns the folder scan leaves out.
    const std::string& excludePatterns() const { return excludePatterns_; }
    void setExcludePatterns(std::string patterns) { excludePatterns_ = std::move(patterns); }
    const std::string& errorText() const { return errorText_; }
    void setErrorText(std::string text) { errorText_ = std::move(text); }

    bool converted() const { return converted_; }
    const std::filesystem::path& unconvertedPath() const { return unconvertedPath_; }
    const std::string& converterLabel() const { return converterLabel_; }
    const std::string& converterNote() const { return converterNote_; }

private:
    // Points a converted side back at the file the converter read; the
    // output it owned is deleted.
    void dropConversion();
    // Forgets the conversion without touching any file.
    void forgetConversion();
    // False when the file could not be deleted; never throws.
    bool removeTempFile(const std::filesystem::path& path);

    IFileSystem* fileSystem_;
    IMemberWriter* memberWriter_;
    ArchiveReaderFactory archiveReaders_;
    ItemPath path_;
    bool pathIsTemp_ = false;
    std::filesystem::path subPath_;
    std::string displayName_;
    std::string caption_;
    std::string excludePatterns_;
    std::unique_ptr<BaseItem> baseItem_;
    std::string errorText_;
    bool converted_ = false;
    bool unconvertedPathIsTemp_ = false;
    std::filesystem::path unconvertedPath_;
    std::string converterLabel_;
    std::string converterNote_;
    // The converter's source as it was when converted: the loaded output
    // never changes when the source does.
    std::optional<FileInfoSnapshot> sourceSnapshot_;
};
