/*
 * Manages what one side of a comparison points at: its path, the name shown for it, the temporary
 * files behind it and the base item that reads it. setPath, assign or openEntry choose the path,
 * createBaseItem classifies it, runs a matching converter rule and makes the folder or file
 * object, and load then fills that object. The path may name an extracted member or a converter's
 * output while the display name goes on naming the source. Two flags record which files this item
 * has to delete, so code that replaces a path must first delete those files or hand the duty on.
 */
#include "item/item.h"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "conv/converter_engine.h"
#include "file/archive_signature.h"
#include "file/base_file.h"
#include "file/file_system.h"
#include "file/long_path.h"
#include "file/mask_match.h"
#include "file/real_file_system.h"
#include "item/archive_access.h"
#include "item/column_set.h"
#include "item/diff_file.h"
#include "item/directory_object.h"
#include "item/img_file.h"
#include "item/item_factory.h"
#include "item/member_file_name.h"
#include "item/member_writer.h"
#include "util/logging.h"
#include "util/numbered_file.h"
#include "util/program_temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

// The name after the last '\' or '/' of a display name or member path.
std::string lastComponent(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    // A name that ends in a separator gives an empty string.
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool endsWithSeparator(const std::filesystem::path& name) {
    const std::wstring& text = name.native();
    return !text.empty() && (text.back() == L'\\' || text.back() == L'/');
}

bool holdsSeparator(const std::filesystem::path& name) {
    return name.native().find_first_of(L"\\/") != std::wstring::npos;
}

}  // namespace

// The file system is kept as a plain pointer and has to outlive the item, whose destructor deletes
// temporary files through it. Null stands for the shared real one, so the member itself is not
// null.
Item::Item(const std::filesystem::path& path, IFileSystem* fileSystem)
    : fileSystem_(fileSystem != nullptr ? fileSystem : &RealFileSystem::shared()),
      memberWriter_(&libarchiveMemberWriter()),
      archiveReaders_(libarchiveReaders()),
      path_(path) {}

Item::~Item() {
    releaseTemp();
}

std::string Item::displayName() const {
    if (!displayName_.empty())
        return displayName_;
    return str::path_to_utf8(path_.path());
}

bool Item::isFolder() const {
    return baseItem_ && baseItem_->isFolder();
}

std::optional<std::string> Item::rowText(int32_t row) {
    if (!baseItem_)
        return std::nullopt;
    return baseItem_->rowText(row);
}

// Without a base item this goes through the virtual-style fallback of rowText, whose plain answer
// is then none, and `text` is left as it was.
bool Item::rowTextInto(int32_t row, std::string& text) {
    if (baseItem_)
        return baseItem_->rowTextInto(row, text);
    // A kind without a base item may answer rowText itself.
    std::optional<std::string> found = rowText(row);
    if (!found)
        return false;
    text.assign(*found);
    return true;
}

int32_t Item::rowCount() const {
    return baseItem_ ? baseItem_->rowCount() : 0;
}

// An empty set stands in when there is no base item, so that case gives no null pointer.
ColumnSet* Item::headerColumns(int32_t sortKey) {
    return baseItem_ ? baseItem_->headerColumns(sortKey) : &emptyColumnSet();
}

bool Item::fitColumnWidths(bool shrink) {
    return baseItem_ && baseItem_->fitColumnWidths(shrink);
}

// The cast gives null both for a missing base item and for one that is no picture; a picture not
// yet loaded gives null as well.
ImageData* Item::imageData() const {
    const auto* image = dynamic_cast<const ImgFile*>(baseItem_.get());
    return image != nullptr ? image->imageData() : nullptr;
}

// A temporary file is judged by the last part of its shown name, because its own name was made up
// for the temp folder: one shown as `C:\a.zip\b.zip` is tested as `b.zip`. It must still be an
// existing file.
bool Item::isArchive() {
    if (!pathIsTemp_)
        return path_.isArchive(*fileSystem_);
    if (path_.kind() == PathKind::Unclassified)
        path_.classify(*fileSystem_);
    if (path_.kind() != PathKind::File)
        return false;
    return isArchiveName(lastComponent(displayName()));
}

bool Item::isFolderLike() {
    if (isArchive())
        return true;
    if (path_.path().empty())
        return false;
    const PathKind kind = path_.kind() == PathKind::Unclassified ? path_.classify(*fileSystem_) : path_.kind();
    // isArchive has already said no here. For a temporary file that answer came from the shown
    // name, so the path itself is asked as well.
    if (kind == PathKind::File)
        return path_.isArchive(*fileSystem_);
    return kind == PathKind::Folder || kind == PathKind::Wildcard;
}

void Item::setPath(const std::filesystem::path& path) {
    // Must come before the new path is assigned: it deletes the file the path names, which would
    // otherwise be the new one.
    releaseTemp();
    path_.assign(path);
    subPath_.clear();
    displayName_ = str::path_to_utf8(path_.path());
    forgetConversion();
    converterNote_.clear();
}

// Takes over where the other item points, not what it has loaded: the base item here is dropped,
// and createBaseItem has to run again. The file system and the member writer stay this item's own.
void Item::assign(const Item& other) {
    // Going on with itself would delete the temporary files it still names.
    if (&other == this)
        return;
    releaseTemp();
    path_ = other.path_;
    subPath_ = other.subPath_;
    archiveReaders_ = other.archiveReaders_;
    displayName_ = other.displayName_;
    caption_ = other.caption_;
    excludePatterns_ = other.excludePatterns_;
    converted_ = other.converted_;
    unconvertedPath_ = other.unconvertedPath_;
    converterLabel_ = other.converterLabel_;
    sourceSnapshot_ = other.sourceSnapshot_;
    // The files stay with `other`, which deletes them.
    pathIsTemp_ = false;
    unconvertedPathIsTemp_ = false;
    converterNote_.clear();
}

// Both base items are dropped, so both sides need createBaseItem afterwards. The temporary files
// survive: their flags travel with the paths, which leaves one item responsible for deleting each
// file.
void Item::exchange(Item& other) {
    if (&other == this)
        return;
    for (Item* side : {this, &other})
        if (side->baseItem_) {
            side->baseItem_->close();
            side->baseItem_.reset();
        }
    std::swap(path_, other.path_);
    std::swap(pathIsTemp_, other.pathIsTemp_);
    std::swap(subPath_, other.subPath_);
    std::swap(archiveReaders_, other.archiveReaders_);
    std::swap(displayName_, other.displayName_);
    std::swap(caption_, other.caption_);
    std::swap(excludePatterns_, other.excludePatterns_);
    std::swap(errorText_, other.errorText_);
    std::swap(converted_, other.converted_);
    std::swap(unconvertedPathIsTemp_, other.unconvertedPathIsTemp_);
    std::swap(unconvertedPath_, other.unconvertedPath_);
    std::swap(converterLabel_, other.converterLabel_);
    std::swap(converterNote_, other.converterNote_);
    std::swap(sourceSnapshot_, other.sourceSnapshot_);
}

// Only a place inside an archive needs this: `C:\a.zip` with the sub-path `docs` shows as
// `C:\a.zip\docs`. Otherwise the name set with the path stands.
void Item::updateDisplayName() {
    if (!subPath_.empty())
        displayName_ = str::path_to_utf8(path_.path() / subPath_);
}

bool Item::removeTempFile(const std::filesystem::path& path) {
    // Deleting never throws out of here: this runs in the destructor.
    try {
        return fileSystem_->remove(path);
    } catch (const std::exception& e) {
        logging::warn("cannot delete temporary file '{}': {}", str::path_to_utf8(path), e.what());
        return false;
    }
}

// Deletes the files this item owns, a converter's output as well as the extracted member it came
// from. The base item is closed first, since Windows can refuse to delete a file that is still
// open. The paths keep naming the deleted files, so callers set new ones or forget them.
bool Item::releaseTemp() {
    bool removed = true;
    if (baseItem_)
        baseItem_->close();
    if (unconvertedPathIsTemp_) {
        // Cleared before the attempt, so a failed deletion is not tried again by a later call or
        // the destructor.
        unconvertedPathIsTemp_ = false;
        // The deletion stands left of `&&` so that it runs whatever came before; in the other
        // order an earlier failure would skip it.
        removed = removeTempFile(unconvertedPath_) && removed;
    }
    if (pathIsTemp_) {
        pathIsTemp_ = false;
        removed = removeTempFile(path_.path()) && removed;
    }
    baseItem_.reset();
    return removed;
}

// Deletes nothing. Whoever calls it must already have released the unconverted file or passed its
// ownership on, or that file stays behind in the temp folder.
void Item::forgetConversion() {
    converted_ = false;
    unconvertedPathIsTemp_ = false;
    unconvertedPath_.clear();
    converterLabel_.clear();
    sourceSnapshot_.reset();
}

// Goes back to the source: the output is deleted if this item owns it, and the source's path and
// ownership return. An extracted member that was converted is thus a temporary file of this item
// again. The display name needs no change, as it named the source throughout.
void Item::dropConversion() {
    if (!converted_)
        return;
    if (baseItem_) {
        baseItem_->close();
        baseItem_.reset();
    }
    if (pathIsTemp_)
        removeTempFile(path_.path());
    path_.assign(unconvertedPath_);
    // Has to be copied before forgetConversion clears it.
    pathIsTemp_ = unconvertedPathIsTemp_;
    forgetConversion();
}

// Points this item at an entry of `parent`, or at the parent's own path when no name is given. On
// false, errorText_ says why. A parent that stands on a temporary file must be a different item,
// because releaseTemp runs before the parent is read.
bool Item::openEntry(const std::optional<std::filesystem::path>& name, Item& parent, StatusIO& status) {
    errorText_.clear();
    releaseTemp();
    // The files went with releaseTemp; the paths below are the parent's.
    forgetConversion();
    const auto found = [this] {
        if (path_.classify(*fileSystem_) != PathKind::Missing)
            return true;
        errorText_ = fmt::format("cannot find '{}'", displayName());
        return false;
    };
    if (!name || name->empty()) {
        assign(parent);
        return found();
    }
    const auto showInside = [&] {
        // The path stays the parent's and only the place inside it changes. The last part of the
        // parent's sub-path gives way to the name: `docs\` and `img\` make `docs\img\`.
        path_.assign(parent.path());
        subPath_ = parent.subPath_.parent_path() / *name;
        updateDisplayName();
    };
    const bool parentIsFile = fileSystem_->isFile(parent.path());
    if (parentIsFile && parent.isArchive()) {
        // A trailing separator marks a folder of the archive, which is shown in place; other names
        // are extracted to a temporary file.
        if (endsWithSeparator(*name)) {
            showInside();
        } else {
            try {
                extractArchiveMember(parent, *name, *this, status);
            } catch (const std::exception& e) {
                errorText_ = e.what();
                return false;
            }
        }
    } else if (parentIsFile) {
        // Under an ordinary file, a name without a separator stands for that file itself.
        if (!holdsSeparator(*name)) {
            assign(parent);
            return found();
        }
        showInside();
    } else {
        // A folder's path ends in the mask its scan appended.
        path_.assign(listedEntryPath(parent.path().parent_path().wstring(), name->wstring()));
        subPath_.clear();
        displayName_ = str::path_to_utf8(path_.path());
    }
    // An entry opened from the parent's listing is left out as the parent's
    // patterns say.
    excludePatterns_ = parent.excludePatterns_;
    archiveReaders_ = parent.archiveReaders_;
    return found();
}

// Writes the member to a new temporary file and hands that file to `target`, which is left
// untouched until the whole member is written. Failure is reported by throwing; apart from an
// empty name, the text is also kept on the archive.
void Item::extractArchiveMember(Item& archive, const std::filesystem::path& name, Item& target, StatusIO& status) {
    archive.errorText_.clear();
    if (name.empty())
        throw std::runtime_error("missing filename");
    const auto fail = [&archive](const std::string& text) {
        archive.errorText_ = text;
        throw std::runtime_error(text);
    };
    IFileSystem& fileSystem = *archive.fileSystem_;
    status.addStep();
    if (status.isLive())
        status.setStepString(fmt::format("extract {}", str::path_to_utf8(name)));
    if (archive.memberWriter_ == nullptr)
        fail("missing archive reader");

    // Counted from the archive's root, so `a.txt` in the folder `docs` is asked for as
    // `docs\a.txt`.
    const std::filesystem::path memberPath = archive.subPath_ / name;
    std::string errorText;
    std::filesystem::path tempName;
    bool written = false;
    {
        // The block ends this object's life before the file is deleted or given to the target.
        BaseFile output;
        // Never beside the archive: its folder may be read-only, and a
        // member's own name could reach a stream or device there. Made new
        // under the first numbered name free: a name another running copy
        // took (its own extracted member) or planted is never written
        // through, and only gives way to the next.
        const std::filesystem::path folder = win::program_temp_folder();
        // Without a temp folder makeNumbered is not called, and this value is what the test below
        // sees.
        uint32_t error = ERROR_PATH_NOT_FOUND;
        if (!folder.empty())
            tempName = fileSystem.makeNumbered(
                folder / safeMemberFileName(name.native()),
                [&](const std::filesystem::path& candidate) { return output.openNew(candidate); }, error);
        if (tempName.empty()) {
            // The system's reason is given only when opening really failed; running out of free
            // names, or a failure without a text, gets the general message.
            errorText = name_taken(error) || output.errorText().empty() ? std::string("cannot create temp file")
                                                                       : std::string(output.errorText());
        } else {
            try {
                // An exception becomes a text here, so that the partly written file is still
                // removed before the failure is thrown on.
                written = archive.memberWriter_->writeMember(archive.path(), memberPath, output, status, errorText);
            } catch (const std::exception& e) {
                errorText = e.what();
            }
        }
    }
    // Only the file this extraction made goes again.
    if (!written && !tempName.empty()) {
        try {
            fileSystem.remove(tempName);
        } catch (const std::exception& e) {
            logging::warn("cannot delete temporary file '{}': {}", str::path_to_utf8(tempName), e.what());
        }
    }
    if (!written)
        fail(errorText);

    // setPath clears the temporary flag and sets the temp file's own path as the shown name, so
    // both are put right after it.
    target.setPath(tempName);
    target.pathIsTemp_ = true;
    // Nested archives show the whole chain of names.
    const std::filesystem::path shownArchive =
        archive.pathIsTemp_ ? str::to_utf16(archive.displayName()) : archive.path().native();
    // With `b.zip` extracted from `C:\a.zip`, its member `c.txt` is shown as
    // `C:\a.zip\b.zip\c.txt`.
    target.displayName_ = str::path_to_utf8(shownArchive / memberPath);
}

// Makes an unloaded base item for the current path; load fills it. False means the path is
// missing, with errorText_ set, or the conversion was cancelled, which sets no text here. In both
// cases the item is left without a base item.
bool Item::createBaseItem(const CompareSettings& settings, StatusIO& status) {
    baseItem_.reset();
    // A converted side is read from its source again: a source that vanished
    // is named as missing.
    dropConversion();
    if (path_.classify(*fileSystem_) == PathKind::Missing) {
        errorText_ = fmt::format("cannot find '{}'", str::path_to_utf8(path_.path()));
        return false;
    }
    if (!applyConverter(status))
        return false;

    std::unique_ptr<BaseItem> created;
    // Classified anew, since the path may now be a converter's output.
    switch (path_.classify(*fileSystem_)) {
    case PathKind::File:
        // An archive is listed like a folder. A file item gets the shown name beside the path, as
        // the two differ for extracted and converted files.
        if (isArchive())
            created = createDirectoryItem(settings);
        else
            created = createFileItem(path_.path(), displayName());
        break;
    case PathKind::Folder:
    case PathKind::Wildcard:
    case PathKind::Empty: created = createDirectoryItem(settings); break;
    case PathKind::Missing:
    case PathKind::Unclassified: break;
    }
    // Reached for a path that vanished since the first check, and when the factory made nothing.
    if (!created)
        throw std::runtime_error("failed to create base item");
    created->setFileSystem(fileSystem_);
    baseItem_ = std::move(created);
    return true;
}

// True means go on, converted or not: having no rule, or a failed conversion, leaves the source to
// be read as it is. False is kept for a cancelled one. Dropping an earlier conversion first means
// a rule is run on the source and not on a previous output.
bool Item::applyConverter(StatusIO& status) {
    converterNote_.clear();
    dropConversion();
    const std::vector<ConverterRule>* rules = converters::publishedRules();
    IConverterEngine* engine = converters::publishedEngine();
    if (rules == nullptr || engine == nullptr || converters::unconvertedView() || rules->empty())
        return true;
    if (!fileSystem_->isFile(path_.path()) || isArchive())
        return true;

    // Masks are matched against the shown name, so an extracted member is chosen by its own name
    // and not by that of its temporary file.
    const std::string name = lastComponent(displayName());
    const ConverterRule* rule = nullptr;
    for (const ConverterRule& candidate : *rules)
        if (candidate.enabled && matchesAnyMask(candidate.mask, str::to_utf16(name))) {
            // The first enabled match wins, so the order of the rules counts: `*.txt` placed
            // before `read*.txt` takes `readme.txt`.
            rule = &candidate;
            break;
        }
    if (rule == nullptr)
        return true;

    // Taken first: a source written while it converts counts as changed later.
    FileInfoSnapshot source(fileSystem_, path_.path());
    const ConversionResult result = engine->convert(path_.path(), *rule, status);
    if (result.status == ConversionStatus::Cancelled)
        return false;
    if (result.status != ConversionStatus::Converted) {
        converterNote_ = result.errorText;
        logging::warn("converter fallback for '{}': {}", name, result.errorText);
        return true;
    }
    unconvertedPath_ = path_.path();
    // Fixed before the path changes, because an empty display name falls back to the path and
    // would then show the output.
    if (displayName_.empty())
        displayName_ = str::path_to_utf8(path_.path());
    path_.assign(result.output);
    converted_ = true;
    converterLabel_ = rule->name.empty() ? rule->mask : rule->name;
    sourceSnapshot_ = std::move(source);
    // Ownership of the source moves here before the flag is set anew for the output; both files
    // may be this item's to delete.
    unconvertedPathIsTemp_ = pathIsTemp_;
    // Output outside the converter cache belongs to this side.
    pathIsTemp_ = !result.inCache;
    logging::info("converted '{}' via rule '{}'{}", name, converterLabel_, result.fromCache ? " (cache)" : "");
    return true;
}

ChangeCheck Item::checkChanged() {
    if (!baseItem_)
        return ChangeCheck::NotPossible;
    // The base item reads the converter's output, which does not change when the source is
    // rewritten, so the source is asked first. If it is unchanged or cannot be checked, the base
    // item decides.
    if (converted_ && sourceSnapshot_) {
        const ChangeCheck source = sourceSnapshot_->check();
        if (source != ChangeCheck::Unchanged && source != ChangeCheck::NotPossible)
            return source;
    }
    return baseItem_->checkChanged();
}

// Needs a base item from createBaseItem or setBaseItem and throws when there is none. When a
// file's load is stopped by the status, errorText_ is left alone.
bool Item::load(const CompareSettings& settings, StatusIO& status) {
    if (auto* folder = dynamic_cast<DirectoryObject*>(baseItem_.get())) {
        // A folder is scanned through the mask that takes every name.
        if (fileSystem_->isDirectory(path_.path()))
            path_.assign(path_.path() / L"*.*");
        if (!folder->scan(*this, settings, status))
            return false;
        updateDisplayName();
        return true;
    }
    auto* file = dynamic_cast<DiffFile*>(baseItem_.get());
    if (file == nullptr)
        throw std::runtime_error("invalid file base item");
    if (file->load(path_.path(), settings, &status))
        return true;
    // Stopped by the status, or the file could not be opened or vanished.
    if (!status.aborted()) {
        // The reason the file itself recorded is preferred; without one, the general message names
        // the path.
        const std::string_view openError = file->textFile().errorText();
        errorText_ = openError.empty() ? fmt::format("cannot read '{}'", str::path_to_utf8(path_.path()))
                                       : std::string(openError);
    }
    return false;
}

std::optional<std::filesystem::path> Item::entryPath(int32_t row) const {
    if (!baseItem_)
        return std::nullopt;
    return baseItem_->entryPath(row);
}

// Replaces only the reader: path, temporary files and conversion stay as they are. The item given
// is owned from here on, and null just closes and drops the old one.
void Item::setBaseItem(std::unique_ptr<BaseItem> item) {
    if (baseItem_)
        baseItem_->close();
    baseItem_ = std::move(item);
    if (baseItem_)
        baseItem_->setFileSystem(fileSystem_);
}

// Also passed to the base item, so both go on reading through the same file system. The path is
// not classified again here.
void Item::setFileSystem(IFileSystem* fileSystem) {
    fileSystem_ = fileSystem != nullptr ? fileSystem : &RealFileSystem::shared();
    if (baseItem_)
        baseItem_->setFileSystem(fileSystem_);
}
