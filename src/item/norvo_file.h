#pragma once
// A text file that can be edited: edits add extra lines, and saving writes the
// rows of one side to a numbered temporary file (unchanged runs of the file's
// own lines copied byte for byte), then renames it over the file, optionally
// keeping the old one as ".BAK".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "item/diff_file.h"
#include "item/extra_line_store.h"

class TextItem;
struct DiffRow;

class NorvoFile : public DiffFile {
public:
    NorvoFile();
    ~NorvoFile() override;

    // Rows below -1 are extra-line ids.
    std::optional<std::string> rowText(int32_t row) override;
    bool removeExtraLine(int32_t id) override;
    bool isEditable() const override { return true; }
    // False when the file carries the read-only attribute.
    bool isWritable() const override;
    // First save step. Null when the temporary file cannot be made or closed.
    // Throws std::runtime_error when a copy or a write fails, or when an added
    // line cannot be written in the file's code page.
    std::unique_ptr<TextItem> buildSavedText(const std::vector<DiffRow>& rows, uint32_t sideFlag) override;
    // Second save step: 0 saved, 1 an old backup cannot be deleted, 2 a
    // rename failed.
    int32_t commitSave(TextItem& saved, bool backup) override;
    int32_t addExtraLine(std::string_view text) override;

    // The numbered temporary file beside this one, with this file's mark
    // written; null when none can be made.
    virtual std::unique_ptr<TextFile> openTempOutput();
    virtual bool copyRange(TextFile& target, int64_t offset, int64_t length);
    // Writes the extra line and the file's line end; throws std::runtime_error
    // for an unknown id or a failed write.
    virtual void writeExtraLine(TextFile& target, int32_t id);
    void refreshSnapshot();

    const ExtraLineStore& extraLines() const { return extraLines_; }

private:
    // "\r\n" when the loaded file had a carriage return, else "\n".
    std::string lineEnd() const;
    // The encoding the saved file is written in; throws when an added line
    // cannot be written.
    TextEncoding savedEncoding(const std::vector<DiffRow>& rows, uint32_t sideFlag) const;

    ExtraLineStore extraLines_;
};
