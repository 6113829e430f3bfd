#include "item/norvo_file.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "compare/diff_table.h"
#include "file/file_system.h"
#include "file/unfinished_saves.h"
#include "item/text_item.h"
#include "util/ansi_text.h"
#include "util/logging.h"
#include "util/str.h"

namespace {
constexpr uint32_t kReadOnlyAttribute = 0x1;
constexpr const char* kCopyFailed = "I/O Error: Failed to copy data.";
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

std::unique_ptr<TextFile> NorvoFile::openTempOutput() {
    const std::filesystem::path name = files().numberedName(path());
    if (name.empty())
        return nullptr;
    auto output = std::make_unique<TextFile>();
    if (!output->openImpl(name, FileMode::Write))
        return nullptr;
    const TextEncoding encoding = textFile_.encoding();
    if (hasByteOrderMark_) {
        const std::string_view mark = encoding == TextEncoding::Utf16LE   ? kUtf16LEMark
                                      : encoding == TextEncoding::Utf16BE ? kUtf16BEMark
                                                                          : kUtf8Mark;
        if (!output->writeBytes(mark))
            return nullptr;
    }
    output->setEncoding(encoding);
    return output;
}

bool NorvoFile::copyRange(TextFile& target, int64_t offset, int64_t length) {
    return textFile_.copyRange(target, offset, length);
}

std::string NorvoFile::lineEnd() const {
    return (lineEndFlags_ & InputStream::CrEnd) != 0 ? "\r\n" : "\n";
}

void NorvoFile::writeExtraLine(TextFile& target, int32_t id) {
    const std::string* text = extraLines_.find(id);
    if (text == nullptr)
        throw std::runtime_error("Invalid extra line ID: " + std::to_string(id));
    if (!text->empty() && !target.writeText(*text))
        throw std::runtime_error(kCopyFailed);
    if (!target.writeText(lineEnd()))
        throw std::runtime_error(kCopyFailed);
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
    const TextEncoding encoding = savedEncoding(rows, sideFlag);
    // What a killed save of this file left goes first, so its name is free.
    unfinishedSaves().removeLeftovers(path());
    std::unique_ptr<TextFile> output = openTempOutput();
    if (!output)
        return nullptr;
    SaveClaim claim = unfinishedSaves().claim(path(), output->path().path());
    output->setEncoding(encoding);
    // A half-written numbered file is of no use to anyone. The claim ends
    // after the file is gone.
    const auto discard = [&] {
        const std::filesystem::path written = output->path().path();
        output->close();
        output.reset();
        files().remove(written);
    };
    try {
        int32_t first = -1;
        int32_t last = -1;
        bool previousEdited = false;
        // The output ends in the file's last line, which has no line end.
        bool openLastLine = false;
        const auto copyRun = [&] {
            const int32_t from = lineOffset(first);
            if (!copyRange(*output, from, lineOffset(last + 1) - from))
                throw std::runtime_error(kCopyFailed);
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
                if (openLastLine && !output->writeText(lineEnd()))
                    throw std::runtime_error(kCopyFailed);
                openLastLine = false;
                writeExtraLine(*output, line);
            }
            previousEdited = edited;
        }
        if (!rows.empty() && !previousEdited && first != -1)
            copyRun();
    } catch (...) {
        discard();
        throw;
    }
    // The bytes reach the disk before the file may take the name: after a
    // power failure the name must not hold a file whose bytes were lost.
    if (!output->flush() || !output->close()) {
        logging::error("cannot write '{}' to the disk: error {}", str::path_to_utf8(output->path().path()),
                       GetLastError());
        discard();
        return nullptr;
    }
    claim.markWritten();
    return std::make_unique<TextItem>(std::move(output), std::move(claim));
}

bool NorvoFile::makeBackup(const std::filesystem::path& bak) {
    const std::filesystem::path target = path();
    IFileSystem& fileSystem = files();
    std::string linkFailure;
    try {
        fileSystem.link(target, bak);
        return true;
    } catch (const std::exception& e) {
        linkFailure = e.what();
    }
    try {
        fileSystem.copyFile(target, bak);
        logging::info("backup '{}' copied, as no link could be made: {}", str::path_to_utf8(bak), linkFailure);
        return true;
    } catch (const std::exception& e) {
        logging::error("cannot make the backup '{}': {}; {}", str::path_to_utf8(bak), linkFailure, e.what());
        return false;
    }
}

// The file's name passes from the old file to the new one in the single
// rename at the end; every step before it leaves the old file in place.
// ReplaceFileW with a backup name would not do: Wine renames the file to the
// backup name first and only then the new file to the file's name.
SaveCommit NorvoFile::commitSave(TextItem& saved, bool backup) {
    const std::filesystem::path temp = saved.path();
    const std::filesystem::path target = path();
    IFileSystem& fileSystem = files();
    // Closed first: under Wine a name removed while the same file is open
    // elsewhere stays until that handle closes, and an old backup may be a
    // second name of this very file (when an earlier rename failed).
    close();
    if (backup) {
        std::filesystem::path bak = target;
        bak += L".BAK";
        try {
            if (fileSystem.exists(bak) && !fileSystem.remove(bak))
                return SaveCommit::BackupFailed;
        } catch (const std::exception& e) {
            logging::error("cannot check the backup '{}': {}", str::path_to_utf8(bak), e.what());
            return SaveCommit::BackupFailed;
        }
        if (!makeBackup(bak))
            return SaveCommit::BackupFailed;
    }
    try {
        fileSystem.replaceFile(temp, target);
    } catch (const std::exception& e) {
        // A backup made stays: it holds the bytes the file still has.
        reportRenameFailure(e.what());
        fmt::print(stderr, "Source: {}, Destination: {}\n", str::path_to_utf8(temp), str::path_to_utf8(target));
        return SaveCommit::RenameFailed;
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
