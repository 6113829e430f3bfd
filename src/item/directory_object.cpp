/*
 * Lists a folder tree or an archive as records and serves them as table rows, alone or paired with
 * another listing. scan fills entries_, then sortAlone or compareFolders builds the ordered list
 * the rows are read from. A pair shares one such list, kept in the left side's combined_ and
 * reached from the right side through partner_, so both sides number their rows alike. Scanning,
 * sorting alone or destroying one side first calls dissolvePair, after which both sides fall back
 * to their own entries_ until a new list is built.
 */
#include "item/directory_object.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "compare/diff_table.h"
#include "compare/entry_pair_compare.h"
#include "file/archive_reader.h"
#include "file/file_system.h"
#include "file/find_file.h"
#include "file/folder_find.h"
#include "file/real_file_system.h"
#include "item/folder_columns.h"
#include "item/folder_tree_listing.h"
#include "item/item.h"
#include "item/scan_thread_count.h"
#include "util/grouped_number.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

// A folder listing is never narrower than this, so that its rows read.
constexpr int32_t kFolderTableWidth = 40;
// The steps of a comparison after the scans: sorting, comparing and two spare.
constexpr int16_t kCompareSteps = 4;

// Both conditions are needed: with a level of 3 but the Recursive flag clear, scan lists with 0
// levels.
bool recursive(const CompareSettings& settings) {
    return settings.subDirLevel > 0 && (settings.dirFlags & dir_flags::Recursive) != 0;
}

// Empty for an entry without a parent record.
std::wstring folderOf(const FF& entry) {
    return entry.parent ? entry.parent->relPath : std::wstring();
}

// Clears the links of every record, and of each record's partner, so that no
// pair keeps itself alive.
void unlinkRecords(const std::vector<FFPtr>& records) {
    for (const FFPtr& record : records) {
        if (!record)
            continue;
        // The partner is fetched before the record is reset, since the reset may drop the link to
        // it. The local pointer keeps the partner alive until both are done.
        if (const FFPtr partner = record->partner)
            partner->resetMatch();
        record->resetMatch();
    }
}

}  // namespace

DirectoryObject::DirectoryObject(const CompareSettings& settings) : settings_(settings), columns_(&defaultColumns()) {
    // Without subfolders every folder cell is empty: fitting never widens it.
    if (!recursive(settings))
        columns_.at(folder_column::Folder).maxContentWidth = 0;
    // The list points at this object's own settings_, so later assignments to settings_ reach it
    // without being passed on.
    combined_.settings = &settings_;
}

DirectoryObject::~DirectoryObject() {
    // Comes first because the other side holds a raw pointer to this object, which must be cleared
    // while both still exist.
    dissolvePair();
    unlinkRecords(entries_);
}

const DirEntryList& DirectoryObject::combined() const {
    // A right side has no list of its own and answers with the left side's.
    return partner_ != nullptr ? partner_->combined_ : combined_;
}

void DirectoryObject::unlinkCombined() {
    unlinkRecords(combined_.entries);
    combined_.clear();
}

void DirectoryObject::dissolvePair() {
    // Works from either side: partner_ is set only on a right side and leads to the left one,
    // otherwise this object is the left side or stands alone. Without a pair, the call just drops
    // the list that sortAlone built.
    DirectoryObject* left = partner_ != nullptr ? partner_ : this;
    if (left->rightPeer_ != nullptr) {
        left->rightPeer_->partner_ = nullptr;
        left->rightPeer_ = nullptr;
    }
    left->unlinkCombined();
    unlinkCombined();
}

ChangeCheck DirectoryObject::checkChanged() {
    const std::filesystem::path& path = path_.path();
    IFileSystem& files = fileSystem() != nullptr ? *fileSystem() : RealFileSystem::shared();
    // Only a single file, that is an archive, is watched. An empty path, a wildcard listing and a
    // folder are reported as unchanged whatever happened inside them.
    if (path.empty() || hasWildcard(path) || files.isDirectory(path))
        return ChangeCheck::Unchanged;
    if (archiveSnapshot_ && archiveSnapshot_->remembered())
        return archiveSnapshot_->checkAndRemember();
    // With no remembered entry there is nothing to compare against, so this call records the
    // present state and can only tell whether the file exists. Differences show from the next call
    // on.
    archiveSnapshot_.emplace(&files, path);
    return archiveSnapshot_->remembered() ? ChangeCheck::Unchanged : ChangeCheck::Gone;
}

std::optional<std::string> DirectoryObject::rowText(int32_t row) {
    // A negative row passes through the unsigned builder and is turned back here, where cellText
    // answers none for it.
    const RowTextBuilder builder{&columns_, columnCount(), [this](uint32_t r, uint16_t column) {
                                     return cellText(static_cast<int32_t>(r), column);
                                 }};
    return builder.build(static_cast<uint32_t>(row));
}

int32_t DirectoryObject::columnCount() const {
    return folder_column::Count;
}

std::optional<std::string> DirectoryObject::cellText(int32_t row, int32_t column) const {
    if (row < 0)
        return std::nullopt;
    const FFPtr entry = entryAt(row);
    if (!entry)
        return std::nullopt;
    switch (column) {
    // Only the last dot splits the name: "a.tar.gz" gives "a.tar" here and ".gz" in the extension
    // column. A name like ".profile" counts as all stem.
    case folder_column::Name: return str::path_to_utf8(entry->namePath.stem());
    case folder_column::Extension: return str::path_to_utf8(entry->namePath.extension());
    case folder_column::Folder: return str::path_to_utf8(folderOf(*entry));
    case folder_column::Size: return entry->isFolder() ? std::string("<DIR>") : formatGroupedNumber(entry->size);
    case folder_column::Date: return entry->dateTimeText();
    default: return std::nullopt;
    }
}

void DirectoryObject::resetColumnWidths() {
    resetFolderColumnWidths(columns_);
}

bool DirectoryObject::fitColumnWidths(bool shrink) {
    return fitFolderColumnWidths(columns_, shrink);
}

void DirectoryObject::lockColumnWidths() {
    lockFolderColumnWidths(columns_);
}

std::optional<std::filesystem::path> DirectoryObject::entryPath(int32_t row) const {
    if (row < 0)
        return std::nullopt;
    const FFPtr entry = entryAt(row);
    if (!entry)
        return std::nullopt;
    std::wstring path = folderOf(*entry);
    if (!path.empty())
        path += L'\\';
    path += entry->name;
    // An archive's folders open as sub-paths, which end in a backslash.
    if (isArchive_ && entry->isFolder())
        path += L'\\';
    return std::filesystem::path(path);
}

int32_t DirectoryObject::rowCount() const {
    const DirEntryList& list = combined();
    // Before any sorting or comparing the combined list is empty and the rows are the scanned
    // entries in their scan order.
    const size_t count = list.entries.empty() ? entries_.size() : list.entries.size();
    return static_cast<int32_t>(count);
}

ColumnSet* DirectoryObject::headerColumns(int32_t sortKey) {
    markSortedFolderColumn(columns_, sortKey, (settings_.dirFlags & dir_flags::Descending) != 0);
    return &columns_;
}

RowVerdict DirectoryObject::compareRows(int32_t row, const BaseItem& other, int32_t otherRow,
                                        const CompareSettings& settings) const {
    const auto* folder = dynamic_cast<const DirectoryObject*>(&other);
    // Negative rows stand for no entry. They count as different here, as does an item that is not
    // a folder listing.
    if (folder == nullptr || row < 0 || otherRow < 0)
        return RowVerdict::Different;
    const FFPtr mine = entryAt(row);
    const FFPtr theirs = folder->entryAt(otherRow);
    if (!mine || !theirs)
        return RowVerdict::Different;
    // Decided as the table building decides its rows.
    switch (compareEntryPair(*mine, *theirs, settings.dirFlags)) {
    // ContentNeeded means the entries alone do not settle the matter, so the row is reported as
    // not yet verified instead of equal.
    case EntryCompareResult::Equal: return RowVerdict::Same;
    case EntryCompareResult::ContentNeeded: return RowVerdict::NotYetVerified;
    case EntryCompareResult::Different: break;
    }
    return RowVerdict::Different;
}

std::shared_ptr<FF> DirectoryObject::entryAt(int32_t row) const {
    if (row < 0)
        return nullptr;
    const auto index = static_cast<uint32_t>(row);
    // The order of the three sources matters. An own list means this is the left side or a listing
    // sorted alone; a partner means the right side of a pair; otherwise the scanned entries are
    // used as they are.
    if (!combined_.entries.empty()) {
        FFPtr element = combined_.at(index);
        // A list element can name the record for one side. Where it names none, the element itself
        // is the answer.
        if (element && element->leftAt)
            return element->leftAt;
        return element;
    }
    if (partner_ != nullptr) {
        FFPtr element = partner_->combined_.at(index);
        if (element && element->rightAt)
            return element->rightAt;
        return element;
    }
    return index < entries_.size() ? entries_[index] : nullptr;
}

bool DirectoryObject::scan(Item& item, const CompareSettings& settings, StatusIO& status) {
    // The pair and the record links are dissolved before entries_ is emptied, because the shared
    // list and the other side's records may still refer to these entries.
    dissolvePair();
    unlinkRecords(entries_);
    entries_.clear();
    counts_ = {};
    settings_ = settings;

    path_ = item.itemPath();
    isArchive_ = item.isArchive();
    archiveFormat_.clear();
    const int32_t levels = recursive(settings) ? settings.subDirLevel : 0;

    bool listed = true;
    std::vector<FFPtr> found;
    // The last part of the path holds the masks: "C:\src\*.cpp" lists the root "C:\src" with the
    // mask "*.cpp". A path that is neither a wildcard nor an archive lists nothing and still
    // counts as listed.
    if (hasWildcard(path_.path())) {
        FolderTreeRequest request;
        request.root = path_.path().parent_path();
        request.includeMasks = str::path_to_utf8(path_.path().filename());
        request.excludeMasks = item.excludePatterns();
        request.levels = levels;
        request.threads = scanThreadCount();
        request.openFind = makeScanFindFileOpener();
        request.status = &status;
        listed = listFolderTree(request, found);
        // Taken over even when the listing was cut short, so a stopped folder scan shows what it
        // found. A stopped archive listing shows nothing.
        entries_ = std::move(found);
    } else if (isArchive_) {
        listed = listArchive(item, levels, status);
    }

    for (const FFPtr& entry : entries_)
        ++(entry->isFolder() ? counts_.folders : counts_.files);
    return listed;
}

bool DirectoryObject::listArchive(Item& item, int32_t levels, StatusIO& status) {
    const std::string shownPath = str::path_to_utf8(path_.path());
    // Throws on every call, so the code after each check can rely on the condition it tested.
    const auto fail = [&shownPath](std::string_view reason) {
        throw std::runtime_error(fmt::format("cannot read archive {}: {}", shownPath, reason));
    };
    const ArchiveReaderFactory& makeReader = item.archiveReaders();
    std::unique_ptr<IArchiveReader> reader = makeReader ? makeReader() : nullptr;
    if (!reader)
        fail("missing archive reader");
    if (!reader->open(path_.path()))
        fail(reader->lastError().empty() ? std::string_view("not an archive") : reader->lastError());

    IFileSystem& files = fileSystem() != nullptr ? *fileSystem() : RealFileSystem::shared();
    // Taken before the listing, so an archive rewritten while it is being read is compared against
    // its earlier state.
    archiveSnapshot_.emplace(&files, path_.path());
    std::vector<FFPtr> found;
    const bool listed =
        reader->listInto(found, item.subPath().native(), str::to_utf16(item.excludePatterns()), levels, status);
    // Stopped by the user: no error, and nothing half listed is shown.
    if (status.aborted())
        return false;
    if (!listed)
        fail(reader->lastError().empty() ? std::string_view("listing failed") : reader->lastError());
    entries_ = std::move(found);
    archiveFormat_ = reader->formatName();
    return true;
}

void DirectoryObject::sortAlone(const CompareSettings& settings) {
    dissolvePair();
    settings_ = settings;
    DirMatchSettings alone;
    alone.sortKey = settings.sortMode;
    alone.descending = (settings.dirFlags & dir_flags::Descending) != 0;
    alone.leftEntries = &entries_;
    // No right entries are given and pairing is off, so build only orders this side's own entries.
    alone.pairSides = 0;
    combined_.build(alone, nullptr);
}

bool DirectoryObject::compareFolders(DirectoryObject& left, DirectoryObject& right, DiffTable& table,
                                     const CompareSettings& settings, StatusIO& status) {
    table.clearRows();
    table.width = kFolderTableWidth;
    // Another pairing of either side ends here; the same pair is only re-sorted.
    if (left.rightPeer_ != &right) {
        left.dissolvePair();
        right.dissolvePair();
    }
    // entryAt looks at an object's own list before its partner's, so the right side's list must be
    // empty or it would show rows of its own.
    right.unlinkCombined();
    left.partner_ = nullptr;
    right.partner_ = &left;
    left.rightPeer_ = &right;
    left.settings_ = settings;
    right.settings_ = settings;

    status.planSteps(kCompareSteps);
    if (status.isLive())
        status.setStepString("sorting directories");
    const int16_t flags = settings.dirFlags;
    DirMatchSettings match;
    match.sortKey = settings.sortMode;
    match.ignoreCase = (flags & dir_flags::IgnoreNameCase) != 0;
    match.byPartner = (flags & dir_flags::SortByRight) != 0;
    match.descending = (flags & dir_flags::Descending) != 0;
    match.detectRenamed = (flags & dir_flags::DetectRenames) != 0;
    match.leftEntries = &left.entries_;
    match.rightEntries = &right.entries_;
    match.pairSides = 1;
    // The sides are already linked here. When build is stopped they stay paired, and the table
    // keeps no rows.
    if (!left.combined_.build(match, &status))
        return false;

    if (status.isLive())
        status.setStepString("comparing directories");
    // Two empty sides give an empty list, which is a finished comparison with no rows rather than
    // a failure.
    if (!left.combined_.entries.empty() && !left.combined_.buildTable(table, status))
        return false;
    status.nextStep();
    if (status.progress(1, 1))
        return false;
    // Applied again because building the table can change the width: 25 becomes 40, while 63
    // stays.
    table.width = std::max(table.width, kFolderTableWidth);
    return true;
}
