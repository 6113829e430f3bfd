#pragma once
// A text file that can be edited: edits add extra lines, and saving writes the
// rows of one side to a numbered temporary file (unchanged runs of the file's
// own lines copied byte for byte), then puts it in the file's place in one
// rename, so that the file's name never stops naming the old bytes or the new
// ones. The backup ".BAK" is a second name (or a copy) of the old file, made
// under a numbered name before that rename and given the ".BAK" name after
// it: a save that fails keeps the old backup, and a backup that cannot take
// the name stays where it is, for the user to be told.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file/unfinished_saves.h"
#include "item/diff_file.h"
#include "item/extra_line_store.h"

class TextItem;
struct DiffRow;

class NorvoFile : public DiffFile {
public:
    NorvoFile();
    ~NorvoFile() override;

    // Rows below -1 are extra-line ids.
    bool rowTextInto(int32_t row, std::string& text) override;
    bool removeExtraLine(int32_t id) override;
    bool isEditable() const override { return true; }
    // False when the file carries the read-only attribute.
    bool isWritable() const override;
    // First save step. Settles what killed saves of this file left (a
    // backup that cannot take the ".BAK" name is listed by keptBackups),
    // then writes the temporary file to the disk. Null when it cannot be
    // made, written, flushed or closed, or the file cannot be read for it:
    // lastSaveFailure then names the file that failed, gives the system's
    // reason (or, for a file that ends before the lines compared, says so)
    // and what was left. Throws std::runtime_error for an unknown added line
    // or when an added line cannot be written in the file's code page.
    std::unique_ptr<TextItem> buildSavedText(const std::vector<DiffRow>& rows, uint32_t sideFlag) override;
    // Second save step: 0 saved (a backup that could not take the ".BAK"
    // name is listed by keptBackups); 1 no backup can be made (an old one
    // cannot be replaced, or the file can be neither linked nor copied),
    // nothing changed; 2 the replacing rename failed, the file and its old
    // backup are as they were and the temporary file stays. lastSaveFailure
    // gives the system's reason of 1, and for 2 names the step with both
    // files, gives the reason and says what was left.
    SaveCommit commitSave(TextItem& saved, bool backup) override;
    std::string lastSaveFailure() const override { return saveFailure_; }
    std::vector<KeptBackup> keptBackups() const override { return keptBackups_; }
    int32_t addExtraLine(std::string_view text) override;

    // The numbered temporary file beside this one, with this file's mark
    // written; null when none can be made, the reason (naming the file) in
    // lastSaveFailure.
    virtual std::unique_ptr<TextFile> openTempOutput();
    // The unopened file object the temporary file is written through.
    virtual std::unique_ptr<TextFile> newOutputFile();
    // Copies a range of this file into the new text; on failure `failedEnd`
    // says whether reading this file or writing the new text failed.
    virtual bool copyRange(TextFile& target, int64_t offset, int64_t length, BaseFile::CopyEnd& failedEnd);
    // Writes the extra line and the file's line end; throws std::runtime_error
    // for an unknown id or a failed write (a WindowsError with the system's
    // code when it gave one).
    virtual void writeExtraLine(TextFile& target, int32_t id);
    void refreshSnapshot();
    // The record book of running saves; the shared one unless given another.
    void setUnfinishedSaves(UnfinishedSaves* saves) { unfinishedSaves_ = saves; }

    const ExtraLineStore& extraLines() const { return extraLines_; }

private:
    // "\r\n" when the loaded file had a carriage return, else "\n".
    std::string lineEnd() const;
    // The encoding the saved file is written in; throws when an added line
    // cannot be written.
    TextEncoding savedEncoding(const std::vector<DiffRow>& rows, uint32_t sideFlag) const;
    UnfinishedSaves& unfinishedSaves() const;
    // A second name of the file as `bak`, or a copy where links cannot be
    // made, which `claim` records as soon as it exists: 0, the error of a
    // name taken (nothing made), or the error of a link and a copy that
    // failed otherwise (logged, and the system's reason in `failure`).
    uint32_t makeBackup(const std::filesystem::path& bak, SaveClaim& claim, std::string& failure);
    // The backup made under a numbered name, recorded as the save's own
    // until it takes the ".BAK" name.
    struct PendingBackup {
        std::filesystem::path name;
        SaveClaim claim;
    };
    // None, with the reason in saveFailure_, when no backup can be made.
    std::optional<PendingBackup> makePendingBackup();
    // Gives the pending backup the name `bak`, replacing an old one (a
    // read-only one too); a failure is logged and leaves it where it is,
    // which the result tells.
    std::optional<KeptBackup> placeBackup(PendingBackup& pending, const std::filesystem::path& bak);

    ExtraLineStore extraLines_;
    std::string saveFailure_;                     // the reason of the last failed build or commit
    std::vector<KeptBackup> keptBackups_;         // of the last save step
    UnfinishedSaves* unfinishedSaves_ = nullptr;  // not owned
};
