/*
 * Loads a text file into hashed lines and later reads single rows back from the disk by their
 * stored offsets. load fills the table through a LineLoader, then opens textFile_ for the row
 * reads and keeps the snapshot taken before reading. rowTextInto relies on all three: it reopens a
 * closed file through checkChanged, which compares against the snapshot, and seeks to the offset
 * held in the table.
 */
#include "item/diff_file.h"

#include <windows.h>
#include <shellapi.h>

#include <stdexcept>

#include "file/line_loader.h"
#include "file/real_file_system.h"
#include "file/text_limits.h"
#include "item/line_cursor.h"
#include "util/str.h"

DiffFile::DiffFile() : headerColumns_(std::vector<ColumnDef>{fileItemColumn()}) {}

DiffFile::~DiffFile() = default;

IFileSystem& DiffFile::files() const {
    return fileSystem() != nullptr ? *fileSystem() : RealFileSystem::shared();
}

void DiffFile::replaceSnapshot(const std::filesystem::path& path) {
    snapshot_.emplace(&files(), path);
}

bool DiffFile::isOpen() const {
    const auto& reader = textFile_.reader();
    return reader && reader->isOpen();
}

ChangeCheck DiffFile::checkChanged() {
    // An open file is reported unchanged without another look at the disk; the snapshot matters
    // only once it has been closed.
    if (isOpen())
        return ChangeCheck::Unchanged;
    if (!snapshot_)
        return ChangeCheck::NotPossible;
    const ChangeCheck result = snapshot_->check();
    if (result != ChangeCheck::Unchanged)
        return result;
    // A file that matches the snapshot but cannot be opened is reported as Gone too.
    return textFile_.openImpl(path(), FileMode::Read) ? ChangeCheck::Unchanged : ChangeCheck::Gone;
}

bool DiffFile::close() {
    // Table and snapshot stay, so a later row request can reopen the file and go on with the same
    // offsets.
    return textFile_.close();
}

std::filesystem::path DiffFile::path() const {
    const std::filesystem::path& opened = textFile_.path().path();
    return opened.empty() ? loadPath_ : opened;
}

ColumnSet* DiffFile::headerColumns(int32_t) {
    return &headerColumns_;
}

int32_t DiffFile::addExtraLine(std::string_view) {
    return 0;
}

std::optional<std::string> DiffFile::rowText(int32_t row) {
    std::string text;
    if (!rowTextInto(row, text))
        return std::nullopt;
    return text;
}

bool DiffFile::rowTextInto(int32_t row, std::string& text) {
    if (row < 0)
        return false;
    // The offsets describe the bytes that were loaded. In a file changed since then they could
    // point into the middle of other lines, so no text is given.
    if (!isOpen() && checkChanged() != ChangeCheck::Unchanged)
        return false;
    // When the reader already stands at the wanted row, the cursor and the seek are skipped, which
    // makes reading rows in order cheap.
    if (row != textFile_.lineIndex()) {
        LineCursor cursor(*this);
        cursor.seek(row);
        // With 10 lines, row 11 throws, while row 10, just past the end, does not throw here.
        if (row > lineCount())
            throw std::out_of_range("item position");
        if (cursor.entry() == nullptr)
            return false;
        // A negative offset marks an entry without a place in the file, so there is nothing to
        // read.
        const int32_t offset = cursor.entry()->sourceOffset;
        if (offset < 0 || !textFile_.seekTo(offset, row))
            return false;
    } else if (row == 0 && textFile_.position() != 0) {
        // Line index 0 alone does not prove that the reader is at the start of the file, so a
        // nonzero position is taken back first.
        textFile_.rewind();
    }
    return textFile_.readLineInto(text);
}

bool DiffFile::load(const std::filesystem::path& path, const CompareSettings& settings, StatusIO* status) {
    clearLines();
    ignoreCase_ = (settings.flags & compare_flags::IgnoreCase) != 0;
    loadPath_ = path;
    if (isOpen() && !close())
        return false;
    // Nothing of an earlier load may describe a load that fails.
    snapshot_.reset();
    info_ = FileInfoRecord{};
    description_.clear();
    endOffset_ = 0;

    IFileSystem& fileSystem = files();
    // The entry is taken before reading: a file written while it loads must
    // count as changed afterwards, not as the size it grew to.
    FileInfoSnapshot snapshot(&fileSystem, path);
    const FFPtr entry = snapshot.remembered();
    if (!entry)
        throw std::runtime_error("Failed to load file info: " + str::path_to_utf8(path));
    // Checked before the loader runs, so a file that is too large throws while the table is still
    // empty.
    if (entry->size > static_cast<uint64_t>(text_limits::MaxBytes))
        throw std::runtime_error(text_limits::tooLargeText(str::path_to_utf8(path)));

    DiffItemLines lines(*this);
    LineLoader loader(lines, fileSystem, status, settings.flags, settings.tabSize);
    // After a stop the lines read so far stay, but snapshot_ is still empty and the file closed,
    // so checkChanged answers NotPossible and no row text is given.
    if (loader.run(path, entry) == LineLoader::Aborted)
        return false;
    if (!textFile_.openImpl(path, FileMode::Read))
        return false;
    // Kept only once the file is open: an earlier failure leaves no snapshot that could vouch for
    // a partial table.
    snapshot_ = std::move(snapshot);

    const InputStream* stream = loader.stream();
    if (stream == nullptr)
        throw std::runtime_error("InputStream not initialized");
    decodeMode_ = stream->decodeMode();
    hasByteOrderMark_ = stream->hasByteOrderMark();
    lineEndFlags_ = stream->lineEndFlags();
    description_ = stream->describe();
    // What was read, not the size seen before: lines a writer appended
    // meanwhile are in the table and must be copied by a save.
    endOffset_ = stream->bytesConsumed();
    lastLineUnterminated_ = stream->endsWithoutLineEnd();
    nonAsciiSeen_ = stream->sawNonAscii();

    const TextEncoding encoding = stream->encoding();
    // Later row reads go through textFile_ rather than the loader's stream, so it has to be told
    // the encoding the stream found.
    textFile_.setEncoding(encoding);

    info_.encoding = encoding;
    info_.hasByteOrderMark = hasByteOrderMark_;
    info_.lineEndFlags = lineEndFlags_;
    info_.lineCount = stream->lineCount();
    // Size and date are those from before the reading. A file that grows from 100 to 120 bytes
    // during the load can show 100 here while endOffset_ is 120.
    info_.fileSize = entry->size;
    info_.dateText = entry->dateTimeText();
    info_.typeName.clear();
    return true;
}

void DiffFile::updateFileInfo(const std::filesystem::path& path) {
    if (snapshot_ && snapshot_->remembered()) {
        info_.fileSize = snapshot_->remembered()->size;
        info_.dateText = snapshot_->remembered()->dateTimeText();
    }
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the name and the given attributes without
    // touching the file, so this works for a path that no longer exists.
    SHFILEINFOW shellInfo{};
    const DWORD_PTR found = SHGetFileInfoW(path.c_str(), FILE_ATTRIBUTE_NORMAL, &shellInfo, sizeof(shellInfo),
                                           SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES);
    info_.typeName = found != 0 ? str::to_utf8(shellInfo.szTypeName) : std::string();
}
