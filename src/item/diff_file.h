#pragma once
// One file on disk compared line by line. Loading builds the line table of
// hashed lines; the file stays open, and a row's text is read again from the
// file at the line's offset. A snapshot of the file's entry notices changes
// made outside the program.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "file/file_info_snapshot.h"
#include "file/input_stream.h"
#include "file/text_file.h"
#include "item/column_set.h"
#include "item/diff_item.h"
#include "item/file_info_record.h"
#include "settings/compare_settings.h"

class IFileSystem;
class StatusIO;

class DiffFile : public DiffItem {
public:
    DiffFile();
    ~DiffFile() override;

    // Reopens the file when the snapshot finds it unchanged.
    ChangeCheck checkChanged() override;
    // False only when closing the file fails.
    bool close() override;
    // The line's text read from the file; none for a negative row or a file
    // that changed or vanished. A row past the line count throws
    // std::out_of_range. Kinds built on this one give their rows through
    // rowTextInto, which rowText calls.
    std::optional<std::string> rowText(int32_t row) override;
    bool rowTextInto(int32_t row, std::string& text) override;
    std::filesystem::path path() const override;
    const FileInfoRecord* encodingInfo() const override { return &info_; }
    ColumnSet* headerColumns(int32_t sortKey) override;
    // The bytes the last load read.
    int32_t endOffset() override { return endOffset_; }
    const bool* lineTextOptions() const override { return &ignoreCase_; }

    // A line added by an edit; 0 when this kind keeps none.
    virtual int32_t addExtraLine(std::string_view text);
    // Loads the file's lines. False when it cannot be opened, vanished or the
    // status asked to stop (the lines read so far stay). Reader failures and
    // files past the limits throw std::runtime_error naming the file.
    virtual bool load(const std::filesystem::path& path, const CompareSettings& settings, StatusIO* status);

    // Size and date from the snapshot's entry, and the shell's name of the
    // file type (empty when the shell has none): what the bars show of a file
    // that is not read as text.
    void updateFileInfo(const std::filesystem::path& path);

    // InputStream::describe of the last load.
    const std::string& description() const { return description_; }
    uint8_t lineEndFlags() const { return lineEndFlags_; }
    InputStream::DecodeMode decodeMode() const { return decodeMode_; }
    bool hasByteOrderMark() const { return hasByteOrderMark_; }
    // The loaded text had no line end after its last line.
    bool lastLineUnterminated() const { return lastLineUnterminated_; }
    // The loaded file held a byte of 0x80 or more (for unmarked files).
    bool nonAsciiSeen() const { return nonAsciiSeen_; }
    const std::optional<FileInfoSnapshot>& snapshot() const { return snapshot_; }
    TextFile& textFile() { return textFile_; }

protected:
    // The item's file system, or the process-wide one when none was set.
    IFileSystem& files() const;
    bool isOpen() const;
    void replaceSnapshot(const std::filesystem::path& path);

    bool ignoreCase_ = false;
    TextFile textFile_;
    std::filesystem::path loadPath_;
    int32_t endOffset_ = 0;
    uint8_t lineEndFlags_ = 0;
    InputStream::DecodeMode decodeMode_ = InputStream::Raw;
    bool hasByteOrderMark_ = false;
    bool lastLineUnterminated_ = false;
    bool nonAsciiSeen_ = false;
    ColumnSet headerColumns_;
    std::string description_;
    FileInfoRecord info_;
    std::optional<FileInfoSnapshot> snapshot_;
};
