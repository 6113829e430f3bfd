#include "item/norvo_file.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "compare/diff_table.h"
#include "file/file_system.h"
#include "file/unfinished_saves.h"
#include "item/text_item.h"
#include "util/ansi_text.h"
#include "util/logging.h"
#include "util/numbered_file.h"
#include "util/str.h"
#include "util/win_error.h"
#include "util/windows_error.h"

namespace {
constexpr uint32_t kReadOnlyAttribute = 0x1;
constexpr const char* kCopyFailed = "I/O Error: Failed to copy data.";
constexpr const char* kNoNumberedName = "Every numbered name from .000 to .999 beside the file is taken.";
constexpr const char* kNewTextNotMade = "The file for the new text could not be made:";
constexpr const char* kNewTextNotWritten = "The new text could not be written to:";
// What failed was reading the file itself: the box names it, not the file
// being written.
constexpr const char* kNotReadForNewText = "The file could not be read for the new text:";
constexpr const char* kNotReadForBackup = "The file could not be read for its backup:";
// Why the file could not be read for the new text, where the system gave no
// reason: it ended before the lines compared.
constexpr const char* kEndedEarly = "It ends before the lines compared: it was changed since.";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

int32_t sideLine(const DiffRow& row, uint32_t sideFlag) {
    return sideFlag == RowFlags::LeftEdited ? row.left : row.right;
}

void reportRenameFailure(const std::string& what) {
    fmt::print(stderr, "Error renaming file: {}\n", what);
    logging::error("Error renaming file: {}", what);
}

// The Windows error a failed file operation carried; ERROR_GEN_FAILURE where
// it carried none.
uint32_t windowsCode(const std::exception& e) {
    const auto* failure = dynamic_cast<const std::system_error*>(&e);
    return failure != nullptr ? windows_code(failure->code(), ERROR_GEN_FAILURE) : ERROR_GEN_FAILURE;
}

// What the system said of a failed file operation: its message for the
// error's code, or the exception's own text when it carries no code.
std::string systemReason(const std::exception& e) {
    if (const auto* failure = dynamic_cast<const std::system_error*>(&e))
        return system_message(failure->code());
    return e.what();
}

// Why a step of the save failed, naming the file it failed on, for the
// save's box.
std::string failureOn(const char* what, const std::filesystem::path& file, const std::string& reason) {
    return fmt::format("{}\n{}\n\n{}", what, str::path_to_utf8(file), reason);
}

std::string fileNameText(const std::filesystem::path& path) {
    return str::path_to_utf8(path.filename());
}

// What a failed step left of the file and its backup: both as they were.
// The backup is named where there is one.
std::string unchangedText(IFileSystem& files, const std::filesystem::path& file) {
    std::filesystem::path bak = file;
    bak += L".BAK";
    bool backup = false;
    try {
        backup = files.isFile(bak);
    } catch (const std::exception&) {
        // Not to be looked at: not named.
    }
    return backup ? fmt::format("{} and its backup {} are unchanged.", fileNameText(file), fileNameText(bak))
                  : fmt::format("{} is unchanged.", fileNameText(file));
}

// What became of a numbered file that a failed step made.
std::string removedText(const std::filesystem::path& numbered, bool removed) {
    return removed ? fmt::format("{} was removed.", fileNameText(numbered))
                   : fmt::format("{} could not be removed and stays beside the file.", fileNameText(numbered));
}

// Whether the file carries the read-only attribute now; false when that
// cannot be told (the replacing rename then says why it fails).
bool readOnlyNow(IFileSystem& files, const std::filesystem::path& file) {
    try {
        const FFPtr entry = files.findEntry(file);
        return entry && (entry->attributes & kReadOnlyAttribute) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Removes a numbered file that a failed step made; whether it is gone.
bool removeNumbered(IFileSystem& files, const std::filesystem::path& numbered) {
    if (files.remove(numbered))
        return true;
    try {
        return !files.exists(numbered);
    } catch (const std::exception&) {
        return false;
    }
}

// A read or write of the new text that failed without a reason from the
// system (the file ends before the lines compared).
class SilentFailure : public std::runtime_error {
public:
    SilentFailure() : std::runtime_error(kCopyFailed) {}
};

// Runs one read or write of the new text; a failure throws, with the
// system's code when the system gave one.
template <typename Step>
void stepOrThrow(Step step) {
    SetLastError(ERROR_SUCCESS);
    if (step())
        return;
    const DWORD code = GetLastError();
    if (code == ERROR_SUCCESS)
        throw SilentFailure();
    throw WindowsError::fromWin32(code, kCopyFailed);
}

}  // namespace

NorvoFile::NorvoFile() = default;

NorvoFile::~NorvoFile() = default;

bool NorvoFile::rowTextInto(int32_t row, std::string& text) {
    if (row < -1) {
        const std::string* extra = extraLines_.find(row);
        if (extra == nullptr)
            return false;
        text.assign(*extra);
        return true;
    }
    return DiffFile::rowTextInto(row, text);
}

bool NorvoFile::removeExtraLine(int32_t id) {
    return extraLines_.remove(id);
}

bool NorvoFile::isWritable() const {
    return !(snapshot_ && snapshot_->remembered() && (snapshot_->remembered()->attributes & kReadOnlyAttribute) != 0);
}

int32_t NorvoFile::addExtraLine(std::string_view text) {
    return extraLines_.add(text);
}

std::unique_ptr<TextFile> NorvoFile::newOutputFile() {
    return std::make_unique<TextFile>();
}

std::unique_ptr<TextFile> NorvoFile::openTempOutput() {
    std::unique_ptr<TextFile> output = newOutputFile();
    // Made only where nothing is: a name another program takes first gives
    // way to the next free one.
    std::filesystem::path tried;
    uint32_t error = ERROR_SUCCESS;
    const std::filesystem::path name = files().makeNumbered(
        path(),
        [&](const std::filesystem::path& candidate) {
            tried = candidate;
            return output->openNew(candidate);
        },
        error);
    if (name.empty()) {
        if (name_taken(error)) {
            saveFailure_ = fmt::format("{}\n\n{}", kNoNumberedName, unchangedText(files(), path()));
            return nullptr;
        }
        const std::error_code& code = output->errorCode();
        saveFailure_ = fmt::format(
            "{}\n\n{}",
            failureOn(kNewTextNotMade, tried, code ? system_message(code) : std::string(output->errorText())),
            unchangedText(files(), path()));
        return nullptr;
    }
    const TextEncoding encoding = textFile_.encoding();
    if (hasByteOrderMark_) {
        const std::string_view mark = encoding == TextEncoding::Utf16LE   ? kUtf16LEMark
                                      : encoding == TextEncoding::Utf16BE ? kUtf16BEMark
                                                                          : kUtf8Mark;
        try {
            stepOrThrow([&] { return output->writeBytes(mark); });
        } catch (const std::exception& e) {
            output->close();
            const bool removed = removeNumbered(files(), name);
            saveFailure_ = fmt::format("{}\n\n{} {}", failureOn(kNewTextNotWritten, name, systemReason(e)),
                                       removedText(name, removed), unchangedText(files(), path()));
            return nullptr;
        }
    }
    output->setEncoding(encoding);
    return output;
}

bool NorvoFile::copyRange(TextFile& target, int64_t offset, int64_t length, BaseFile::CopyEnd& failedEnd) {
    return textFile_.copyRange(target, offset, length, &failedEnd);
}

std::string NorvoFile::lineEnd() const {
    return (lineEndFlags_ & InputStream::CrEnd) != 0 ? "\r\n" : "\n";
}

void NorvoFile::writeExtraLine(TextFile& target, int32_t id) {
    const std::string* text = extraLines_.find(id);
    if (text == nullptr)
        throw std::runtime_error("Invalid extra line ID: " + std::to_string(id));
    if (!text->empty())
        stepOrThrow([&] { return target.writeText(*text); });
    stepOrThrow([&] { return target.writeText(lineEnd()); });
}

// An ANSI file takes the added lines in its code page when it can. A file of
// pure ASCII becomes UTF-8 instead (ASCII is valid UTF-8, so nothing of it
// changes); a file that holds other code-page bytes cannot change encoding, so
// the save is refused rather than any character turned into '?'.
TextEncoding NorvoFile::savedEncoding(const std::vector<DiffRow>& rows, uint32_t sideFlag) const {
    const TextEncoding encoding = textFile_.encoding();
    if (encoding != TextEncoding::Ansi)
        return encoding;
    int32_t savedLine = 0;
    for (const DiffRow& row : rows) {
        const int32_t line = sideLine(row, sideFlag);
        if (line == -1)
            continue;
        ++savedLine;
        const std::string* text = line < -1 ? extraLines_.find(line) : nullptr;
        if (text == nullptr || ansi_text::can_hold(*text))
            continue;
        if (!nonAsciiSeen_)
            return TextEncoding::Utf8;
        throw std::runtime_error(fmt::format(
            "Line {} cannot be saved: the file's code page lacks some of its characters: {}", savedLine, *text));
    }
    return encoding;
}

std::unique_ptr<TextItem> NorvoFile::buildSavedText(const std::vector<DiffRow>& rows, uint32_t sideFlag) {
    saveFailure_.clear();
    const TextEncoding encoding = savedEncoding(rows, sideFlag);
    // What a killed save of this file left goes first, so its name is free.
    keptBackups_ = unfinishedSaves().settleLeftovers(path()).keptBackups;
    std::unique_ptr<TextFile> output = openTempOutput();
    if (!output) {
        logging::error("cannot make or write the new text of '{}': {}", str::path_to_utf8(path()), saveFailure_);
        return nullptr;
    }
    const std::filesystem::path numbered = output->path().path();
    SaveClaim claim = unfinishedSaves().claim(path(), numbered);
    output->setEncoding(encoding);
    // A half-written numbered file is of no use to anyone. The claim ends
    // after the file is gone. Whether it is gone.
    const auto discard = [&] {
        output->close();
        output.reset();
        return removeNumbered(files(), numbered);
    };
    // Set when reading this file, not writing the new text, failed.
    bool readFailed = false;
    const auto failed = [&](const std::string& reason) {
        const bool removed = discard();
        saveFailure_ = fmt::format("{}\n\n{} {}",
                                   readFailed ? failureOn(kNotReadForNewText, path(), reason)
                                              : failureOn(kNewTextNotWritten, numbered, reason),
                                   removedText(numbered, removed), unchangedText(files(), path()));
        logging::error("cannot write the new text of '{}': {}", str::path_to_utf8(path()), saveFailure_);
        return nullptr;
    };
    try {
        int32_t first = -1;
        int32_t last = -1;
        bool previousEdited = false;
        // The output ends in the file's last line, which has no line end.
        bool openLastLine = false;
        const auto copyRun = [&] {
            const int32_t from = lineOffset(first);
            BaseFile::CopyEnd failedEnd = BaseFile::CopyEnd::None;
            try {
                stepOrThrow([&] { return copyRange(*output, from, lineOffset(last + 1) - from, failedEnd); });
            } catch (...) {
                readFailed = failedEnd == BaseFile::CopyEnd::Source;
                throw;
            }
            openLastLine = lastLineUnterminated_ && last + 1 == lineCount();
            first = -1;
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            const int32_t line = sideLine(rows[i], sideFlag);
            if (line >= 0) {
                last = line;
                if (first == -1)
                    first = line;
            }
            const bool edited = (rows[i].flags & sideFlag) != 0;
            if ((i == 0 || edited != previousEdited) && edited && first != -1)
                copyRun();
            if (line < -1) {
                if (openLastLine)
                    stepOrThrow([&] { return output->writeText(lineEnd()); });
                openLastLine = false;
                writeExtraLine(*output, line);
            }
            previousEdited = edited;
        }
        if (!rows.empty() && !previousEdited && first != -1)
            copyRun();
    } catch (const std::system_error& e) {
        return failed(systemReason(e));
    } catch (const SilentFailure&) {
        return failed(readFailed ? kEndedEarly : kCopyFailed);
    } catch (...) {
        discard();
        throw;
    }
    // The record learns the file's size and time as soon as the last byte
    // is written, before the flush, which takes long for a large file: a
    // save killed from here on leaves a record that proves the whole file.
    // The time is set rather than left to the system, which may still move
    // it when the file is closed.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    output->reader()->setWriteTime(static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime);
    claim.markWritten();
    // The bytes reach the disk before the file may take the name: after a
    // power failure the name must not hold a file whose bytes were lost.
    SetLastError(ERROR_SUCCESS);
    if (!output->flush() || !output->close()) {
        const DWORD code = GetLastError();
        return failed(code == ERROR_SUCCESS ? kCopyFailed : WinError::fromCode(code).message);
    }
    // Written again only where closing moved the time after all.
    claim.markWritten();
    return std::make_unique<TextItem>(std::move(output), std::move(claim));
}

uint32_t NorvoFile::makeBackup(const std::filesystem::path& bak, SaveClaim& claim, std::string& failure) {
    const std::filesystem::path target = path();
    IFileSystem& fileSystem = files();
    std::string linkFailure;
    try {
        fileSystem.link(target, bak);
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        // A name taken is not made by a copy either.
        if (const uint32_t code = windowsCode(e); name_taken(code))
            return code;
        linkFailure = e.what();
    }
    try {
        // The copy is another file: the record learns it as soon as it
        // exists, and its size and time once its bytes are written.
        fileSystem.copyFile(target, bak, CopySteps{[&] { claim.markMade(); }, [&] { claim.markWritten(); }});
        logging::info("backup '{}' copied, as no link could be made: {}", str::path_to_utf8(bak), linkFailure);
        return ERROR_SUCCESS;
    } catch (const CopySourceError& e) {
        failure = failureOn(kNotReadForBackup, target, systemReason(e));
        logging::error("cannot make the backup '{}': {}; {}", str::path_to_utf8(bak), linkFailure, e.what());
        return windowsCode(e);
    } catch (const std::exception& e) {
        // The copy is what was tried last, where a link could not be made.
        failure = systemReason(e);
        logging::error("cannot make the backup '{}': {}; {}", str::path_to_utf8(bak), linkFailure, e.what());
        return windowsCode(e);
    }
}

std::optional<NorvoFile::PendingBackup> NorvoFile::makePendingBackup() {
    const std::filesystem::path target = path();
    const std::optional<UnfinishedSaves::Identity> identity = UnfinishedSaves::identityOf(target);
    SaveClaim claim;
    uint32_t error = ERROR_SUCCESS;
    std::filesystem::path name = files().makeNumbered(
        target,
        [&](const std::filesystem::path& candidate) {
            // Recorded before it is made: a save killed at any moment leaves
            // nothing the next save does not settle, but for a copy killed in
            // the instant between its making and its record (an empty file,
            // then, which stays as another's would). A name taken drops its
            // record.
            claim = identity ? unfinishedSaves().claimBackup(target, candidate, *identity) : SaveClaim();
            return makeBackup(candidate, claim, saveFailure_);
        },
        error);
    if (name.empty()) {
        claim.release();
        if (name_taken(error))
            saveFailure_ = kNoNumberedName;
        return std::nullopt;
    }
    saveFailure_.clear();
    claim.markWritten();
    return PendingBackup{std::move(name), std::move(claim)};
}

std::optional<KeptBackup> NorvoFile::placeBackup(PendingBackup& pending, const std::filesystem::path& bak) {
    IFileSystem& fileSystem = files();
    try {
        fileSystem.rename(pending.name, bak);
        // An old backup that was a second name of the same file (as an older
        // failed save left it) takes the rename for done: both names stay.
        if (fileSystem.exists(pending.name)) {
            const std::optional<UnfinishedSaves::Identity> left = UnfinishedSaves::identityOf(pending.name);
            if (left && left == UnfinishedSaves::identityOf(bak))
                fileSystem.remove(pending.name);
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        // An old backup that another program holds open may refuse to be
        // replaced and yet let itself be removed.
        logging::info("replacing the backup '{}' failed ({}), removing it first", str::path_to_utf8(bak), e.what());
    }
    try {
        fileSystem.remove(bak);
        fileSystem.rename(pending.name, bak);
        return std::nullopt;
    } catch (const std::exception& e) {
        logging::error("the backup of '{}' stays as '{}': {}", str::path_to_utf8(path()),
                       str::path_to_utf8(pending.name), e.what());
        // No longer the save's own: the user is told it is there.
        return KeptBackup{pending.name, systemReason(e), false};
    }
}

// The file's name passes from the old file to the new one in the single
// rename of the commit; every step before it leaves the old file in place,
// and the old backup stays until then too: the new backup is made under a
// numbered name and takes the ".BAK" name only once the file is saved.
// ReplaceFileW with a backup name would not do: Wine renames the file to the
// backup name first and only then the new file to the file's name.
SaveCommit NorvoFile::commitSave(TextItem& saved, bool backup) {
    saveFailure_.clear();
    keptBackups_.clear();
    const std::filesystem::path temp = saved.path();
    const std::filesystem::path target = path();
    IFileSystem& fileSystem = files();
    // Closed first: under Wine a name removed while the same file is open
    // elsewhere stays until that handle closes.
    close();
    // `left` says what else the step left behind, after the file and its
    // backup, both as they were.
    const auto renameFailed = [&](const std::exception& e, const std::string& left = {}) {
        saveFailure_ = fmt::format("The new text\n{}\ncould not replace\n{}\n\n{}\n\n{}{}", str::path_to_utf8(temp),
                                   str::path_to_utf8(target), systemReason(e), unchangedText(fileSystem, target), left);
        reportRenameFailure(e.what());
        fmt::print(stderr, "Source: {}, Destination: {}\n", str::path_to_utf8(temp), str::path_to_utf8(target));
        return SaveCommit::RenameFailed;
    };
    // Windows refuses to put another file in the place of a read-only one;
    // Wine does not, and drops the attribute: refused here on both, before
    // anything is made.
    if (readOnlyNow(fileSystem, target))
        return renameFailed(std::runtime_error(
            fmt::format("{} The file is read-only.", WinError::fromCode(ERROR_ACCESS_DENIED).message)));
    std::filesystem::path bak = target;
    bak += L".BAK";
    std::optional<PendingBackup> pending;
    if (backup) {
        try {
            if (fileSystem.exists(bak))
                fileSystem.checkRemovable(bak);
        } catch (const std::exception& e) {
            saveFailure_ = systemReason(e);
            logging::error("the old backup '{}' cannot be replaced: {}", str::path_to_utf8(bak), e.what());
            return SaveCommit::BackupFailed;
        }
        // A file that another program holds without letting it be deleted
        // cannot be replaced, and no second name of it could be removed
        // again: nothing is made for a save that cannot succeed.
        try {
            fileSystem.checkRemovable(target);
        } catch (const std::exception& e) {
            return renameFailed(e);
        }
        pending = makePendingBackup();
        if (!pending)
            return SaveCommit::BackupFailed;
    }
    try {
        fileSystem.replaceFile(temp, target);
    } catch (const std::exception& e) {
        // The file is as it was, and so is its old backup.
        std::string left;
        if (pending && !removeNumbered(fileSystem, pending->name)) {
            logging::error("cannot remove the unused backup '{}' now; the next save removes it",
                           str::path_to_utf8(pending->name));
            pending->claim.leaveForNextSave();
            left = fmt::format(" The backup made for this save stays as {} until the next save removes it.",
                               fileNameText(pending->name));
        }
        return renameFailed(e, left);
    }
    if (pending) {
        if (std::optional<KeptBackup> kept = placeBackup(*pending, bak))
            keptBackups_.push_back(std::move(*kept));
    }
    refreshSnapshot();
    return SaveCommit::Saved;
}

UnfinishedSaves& NorvoFile::unfinishedSaves() const {
    return unfinishedSaves_ != nullptr ? *unfinishedSaves_ : UnfinishedSaves::shared();
}

void NorvoFile::refreshSnapshot() {
    const std::filesystem::path current = path();
    if (!current.empty())
        replaceSnapshot(current);
}
