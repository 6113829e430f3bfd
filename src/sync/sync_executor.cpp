#include "sync/sync_executor.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include <fmt/format.h>

#include "bgd/volume_info.h"
#include "file/handle_changes.h"
#include "file/handle_facts.h"
#include "file/long_path.h"
#include "file/open_below.h"
#include "file/open_by_index.h"
#include "sync/held_contents.h"
#include "sync/part_copy.h"
#include "sync/path_case.h"
#include "sync/pending_deletions.h"
#include "sync/recycle_bin.h"
#include "sync/roots_overlap.h"
#include "sync/sync_executor_parts.h"
#include "sync/target_path_guard.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/win_error.h"

namespace sync {

using namespace step_parts;

namespace {

constexpr DWORD kComFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE;
// The open of a copy's source: read in order, and a link opened as itself.
constexpr DWORD kSourceOpenFlags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT;
// What a recycle-bin deletion looks at by the path the shell takes: a
// folder is listed, to be sure it is still empty.
constexpr uint32_t kRecycleFolderLookAccess = FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY;
constexpr DWORD kRecycleLookFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

bool network_root(const std::wstring& rightRoot) {
    const std::wstring root = volumeRootOf(rightRoot);
    if (root.size() < 2)
        return false;
    if (root[0] == L'\\' && root[1] == L'\\')
        return true;
    if (root.size() == 2 && root[1] == L':')
        return GetDriveTypeW((root + L"\\").c_str()) == DRIVE_REMOTE;
    return false;
}

// A folder creation reports the system message alone.
SyncError folder_error(const SyncAction& step, uint32_t code) {
    return SyncError{static_cast<int32_t>(step.kind), {}, code, WinError::fromCode(code).message};
}

SyncError refusal_error(const SyncAction& step, PathRefusal refusal, uint32_t code) {
    switch (refusal) {
    case PathRefusal::ThroughLink: return error_text(step, kErrorReparsePointEncountered, kReparseMessage);
    case PathRefusal::Unconfirmed: return error_text(step, code, kUnconfirmedMessage);
    case PathRefusal::Failed:
    case PathRefusal::None: break;
    }
    return error_of(step, code);
}

uint32_t set_attributes(HANDLE file, uint32_t attributes) {
    FILE_BASIC_INFO basic{};  // zero times stay as they are
    basic.FileAttributes = attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) ? ERROR_SUCCESS : GetLastError();
}

// Whether an entry found is what the step expects there.
// A file put in the place of the one compared, with its size and time,
// still has another index. Where the listing gave none, nothing is known.
bool same_index(uint64_t listed, const HandleFacts& facts) {
    return listed == 0 || facts.fileIndex == listed;
}

// Whether the object open as `file` has other names (hard links) than the
// one it was opened by; false when that cannot be told.
bool has_other_names(HANDLE file) {
    FILE_STANDARD_INFO standard{};
    return GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
           standard.NumberOfLinks > 1;
}

// The serial number of the volume the object open as `object` lies on.
std::optional<uint32_t> volume_serial_of(HANDLE object) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(object, &information))
        return std::nullopt;
    return information.dwVolumeSerialNumber;
}

SyncExecutor::ListedFile expected_file(const SyncAction& step) {
    return {step.expectedSize, step.expectedWriteTime, step.expectedFileIndex, step.expectedChangeTime};
}

SyncExecutor::ListedFile source_file(const SyncAction& step) {
    return {step.bytes, step.sourceWriteTime, step.sourceFileIndex, step.sourceChangeTime};
}

bool missing(uint32_t code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Marked for deletion by another holder: gone once its last handle closes.
bool entry_delete_pending(HANDLE entry) {
    FILE_STANDARD_INFO standard{};
    return GetFileInformationByHandleEx(entry, FileStandardInfo, &standard, sizeof standard) &&
           standard.DeletePending;
}

// The steps done so far, of every kind that changes the target.
uint64_t done_count(const SyncResult& result) {
    return result.dirsCreated + result.filesCopied + result.renamed + result.deleted;
}

// A root in the form every path below it is opened in, formed once; empty
// when none can be formed (every open then fails).
std::wstring extended_root(const std::wstring& root) {
    try {
        return toExtendedLengthPath(root);
    } catch (const std::exception&) {
        return {};
    }
}

// What a step made before it failed, told with its error.
std::string made_note(const std::vector<std::wstring>& made) {
    std::string paths;
    for (const std::wstring& path : made)
        paths += (paths.empty() ? "\"" : ", \"") + str::to_utf8(path) + "\"";
    return made.size() == 1 ? fmt::format(" (the folder {} was made first)", paths)
                            : fmt::format(" (the folders {} were made first)", paths);
}

}  // namespace

namespace step_parts {

std::wstring part_name_for(std::wstring_view name) {
    static std::atomic<uint64_t> counter{0};
    return std::wstring(name) + kPartMarker + std::to_wstring(GetCurrentProcessId()) + L"." +
           std::to_wstring(counter.fetch_add(1) + 1);
}

}  // namespace step_parts

SyncExecutor::SyncExecutor(std::wstring leftRoot, std::wstring rightRoot, SyncExecutorSettings settings)
    : leftRoot_(std::move(leftRoot)), rightRoot_(std::move(rightRoot)), settings_(std::move(settings)) {
    leftOpenRoot_ = extended_root(leftRoot_);
    rightOpenRoot_ = extended_root(rightRoot_);
    rightIsNetwork_ = network_root(rightRoot_);
    if (!settings_.permanent && !rightIsNetwork_)
        comInitialised_ = SUCCEEDED(CoInitializeEx(nullptr, kComFlags));
}

SyncExecutor::~SyncExecutor() {
    if (comInitialised_)
        CoUninitialize();
}

SyncResult SyncExecutor::execute(const std::vector<SyncAction>& plan) {
    const LogScope scope("actions={}", plan.size());
    SyncResult result;
    if (roots_overlap(leftRoot_, rightRoot_)) {
        // One folder, or one inside the other: any step could change the
        // source itself.
        addError(result, SyncAction{}, rightRoot_,
                 SyncError{kRootsError, rightRoot_, ERROR_INVALID_PARAMETER,
                           roots_overlap_message(str::to_utf8(leftRoot_), str::to_utf8(rightRoot_))});
        return result;
    }
    const bool anyDelete = std::any_of(plan.begin(), plan.end(),
                                       [](const SyncAction& step) { return step.kind == SyncActionKind::Delete; });
    if (!settings_.permanent && rightIsNetwork_ && anyDelete) {
        result.deletionsPermanentOnNetwork = true;
        logging::info("right root '{}' is a network path - no recycle bin, deletions are permanent",
                      str::to_utf8(rightRoot_));
    }
    folders_ = std::make_unique<TargetFolders>(rightRoot_);
    ownChangeTimes_.expect(plan);
    for (uint64_t i = 0; i < plan.size(); ++i) {
        if (settings_.progress && !settings_.progress(i, plan.size(), plan[i])) {
            result.aborted = true;
            logging::info("sync aborted by the user after {} of {} actions", i, plan.size());
            break;
        }
        runStep(result, plan[i]);
    }
    confirmDeletions(result);
    folders_.reset();
    logging::info("sync done: {} dirs, {} copies ({} bytes), {} renames, {} deletions, {} skipped, {} errors",
                  result.dirsCreated, result.filesCopied, result.bytesCopied, result.renamed, result.deleted,
                  result.skipped, result.errors.size());
    return result;
}

void SyncExecutor::addError(SyncResult& result, const SyncAction& step, const std::wstring& path, SyncError error) {
    error.path = path;
    // The first error of a step that made folders says which: they stay,
    // and count.
    if (!madeInStep_.empty() && !madeNoted_) {
        error.message += made_note(madeInStep_);
        madeNoted_ = true;
    }
    logging::warn("sync action {} failed on '{}': {}",
                  error.kind == kRootsError ? kRootsError : static_cast<int32_t>(step.kind), str::to_utf8(path),
                  error.message);
    result.errors.push_back(std::move(error));
}

void SyncExecutor::runStep(SyncResult& result, const SyncAction& step) {
    // Deletions waiting to be confirmed are, before a step that is not a
    // deletion, before the deletion of a folder they wait in or above, and
    // once enough wait.
    if (!pendingDeletions_.empty() &&
        (step.kind != SyncActionKind::Delete || pendingDeletions_.full() || !relative_path_well_formed(step.target) ||
         pendingDeletions_.waitIn(step.target)))
        confirmDeletions(result);
    const uint64_t doneBefore = done_count(result);
    switch (step.kind) {
    case SyncActionKind::MkDir: makeFolder(result, step); break;
    case SyncActionKind::CopyNew:
    case SyncActionKind::CopyChanged: copyFile(result, step); break;
    case SyncActionKind::Rename: renameFile(result, step); break;
    case SyncActionKind::Delete: deleteEntry(result, step); break;
    case SyncActionKind::Skip: ++result.skipped; break;
    }
    // A step went on with what it read only where it did what it was for.
    if (done_count(result) != doneBefore) {
        for (SyncNote& said : stepNotes_) {
            logging::info("sync action {} went on on '{}': {}", said.kind, str::to_utf8(said.path), said.text);
            result.notes.push_back(std::move(said));
        }
    }
    stepNotes_.clear();
    // The folders a failed step made stay, and count; a step that did what
    // it was for counts as the step it is.
    if (madeNoted_)
        result.dirsCreated += madeInStep_.size();
    madeInStep_.clear();
    madeNoted_ = false;
    folders_->bound();
}

void SyncExecutor::confirmDeletions(SyncResult& result) {
    for (PendingDeletions::Deletion& deletion : pendingDeletions_.confirm()) {
        --result.deleted;
        // Not done after all: it did not go on.
        std::erase_if(result.notes, [&](const SyncNote& said) {
            return said.kind == static_cast<int32_t>(SyncActionKind::Delete) && said.path == deletion.path;
        });
        addError(result, deletion.step, deletion.path, error_text(deletion.step, 0, kMovedMessage));
    }
}

std::wstring SyncExecutor::rightPath(std::wstring_view relative) const {
    return joinPath(rightRoot_, relative);
}

std::wstring SyncExecutor::leftPath(std::wstring_view relative) const {
    return joinPath(leftRoot_, relative);
}

std::wstring SyncExecutor::rightOpenPath(std::wstring_view relative) const {
    return relative.empty() ? rightOpenRoot_ : joinPath(rightOpenRoot_, relative);
}

std::wstring SyncExecutor::leftOpenPath(std::wstring_view relative) const {
    return relative.empty() ? leftOpenRoot_ : joinPath(leftOpenRoot_, relative);
}

bool SyncExecutor::folderStillAt(HANDLE folder, std::wstring_view relative) const {
    uint32_t code = 0;
    const std::optional<HandleFacts> facts = handle_facts(folder, code);
    return facts && path_opens(rightOpenPath(relative), *facts);
}

bool SyncExecutor::changeTimeHolds(uint64_t listed, const HandleFacts& facts, HANDLE object) const {
    if (listed == 0 || facts.changeTime == listed)
        return true;
    if (ownChangeTimes_.empty())
        return false;
    const std::optional<uint32_t> volume = volume_serial_of(object);
    return volume && ownChangeTimes_.leftByRun(*volume, facts.fileIndex, facts.changeTime);
}

SyncExecutor::Likeness SyncExecutor::likeness(const ListedFile& listed, const HandleFacts& facts, HANDLE object) const {
    if (facts.folder() || facts.size != listed.size || facts.writeTime != listed.writeTime ||
        !same_index(listed.fileIndex, facts))
        return Likeness::Changed;
    return changeTimeHolds(listed.changeTime, facts, object) ? Likeness::AsListed : Likeness::ChangeTimeMoved;
}

bool SyncExecutor::asCompared(const SyncAction& step, const HandleFacts& facts, HANDLE object) const {
    switch (step.expect) {
    case TargetExpectation::Unchecked: return true;
    case TargetExpectation::Absent: return false;
    case TargetExpectation::Folder: return facts.folder();
    case TargetExpectation::File: return likeness(expected_file(step), facts, object) == Likeness::AsListed;
    }
    return false;
}

std::optional<uint64_t> SyncExecutor::contentsAsCompared(SyncResult& result, const SyncAction& step, const Entry& entry,
                                                         const std::wstring& path, uint64_t recorded) {
    const HeldContents read = read_held_contents(entry.handle.get(), entry.facts, copyBuffer_);
    if (read.code != ERROR_SUCCESS) {
        addError(result, step, path, error_of(step, read.code));
        return std::nullopt;
    }
    if (!read.unchanged || read.hash != recorded) {
        // Edited under its old size and write time: the hash remembered for
        // them is no longer the file's.
        if (read.unchanged && settings_.writes != nullptr)
            settings_.writes->fileRead(path, entry.facts.size, entry.facts.writeTime, read.hash);
        addError(result, step, path, error_text(step, 0, kChangedMessage));
        return std::nullopt;
    }
    return read.hash;
}

void SyncExecutor::note(const SyncAction& step, const std::wstring& path, const char* text) {
    stepNotes_.push_back(SyncNote{static_cast<int32_t>(step.kind), path, text});
}

std::optional<SyncExecutor::NameGoing> SyncExecutor::nameGoing(HANDLE file, const HandleFacts& facts,
                                                               NameGoes how) const {
    if (facts.folder() || facts.fileIndex == 0 || !ownChangeTimes_.comesAgain(facts.fileIndex) ||
        (how != NameGoes::Renamed && !has_other_names(file)))
        return std::nullopt;
    const std::optional<uint32_t> volume = volume_serial_of(file);
    if (!volume)
        return std::nullopt;
    return NameGoing{*volume, facts.fileIndex};
}

void SyncExecutor::nameGone(const std::optional<NameGoing>& going, HANDLE file) {
    if (!going)
        return;
    uint32_t code = 0;
    std::optional<HandleFacts> facts;
    if (file != nullptr && file != INVALID_HANDLE_VALUE) {
        facts = handle_facts(file, code);
    } else {
        // Its other names lie in the target tree, or in the source tree where
        // the two trees share files.
        if (!leftSearchRootOpened_) {
            leftSearchRootOpened_ = true;
            leftSearchRoot_.reset(CreateFileW(leftOpenPath({}).c_str(), kHeldFolderAccess, kEntryShare, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        }
        for (const HANDLE root : {folders_->reach({}, false).folder, leftSearchRoot_.get()}) {
            if (root == nullptr || root == INVALID_HANDLE_VALUE)
                continue;
            const FileHandle found = open_by_index(root, going->index, code);
            const std::optional<uint32_t> volume = found ? volume_serial_of(found.get()) : std::nullopt;
            if (volume && *volume == going->volume) {
                facts = handle_facts(found.get(), code);
                break;
            }
        }
    }
    if (facts && facts->fileIndex == going->index)
        ownChangeTimes_.left(going->volume, going->index, facts->changeTime);
    else
        ownChangeTimes_.forget(going->volume, going->index);
}

void SyncExecutor::hookBeforeChange(const SyncAction& step) const {
    if (settings_.hooks.beforeChange)
        settings_.hooks.beforeChange(step);
}

void SyncExecutor::hookActing(const SyncAction& step) const {
    if (settings_.hooks.acting)
        settings_.hooks.acting(step);
}

uint32_t SyncExecutor::renameInto(HANDLE object, HANDLE folder, std::wstring_view name, bool replace) const {
    return settings_.calls.renameInto ? settings_.calls.renameInto(object, folder, name, replace)
                                      : rename_into(object, folder, name, replace);
}

uint32_t SyncExecutor::setAttributes(HANDLE file, uint32_t attributes) const {
    return settings_.calls.setAttributes ? settings_.calls.setAttributes(file, attributes)
                                         : set_attributes(file, attributes);
}

void SyncExecutor::skip(SyncResult& result, const SyncAction& step, const std::wstring& path, const char* reason) {
    ++result.skipped;
    logging::info("sync action {} skipped on '{}': {}", static_cast<int32_t>(step.kind), str::to_utf8(path), reason);
    result.skips.push_back(SyncSkip{static_cast<int32_t>(step.kind), path, reason});
}

void SyncExecutor::skipLink(SyncResult& result, const SyncAction& step, std::wstring_view relative,
                            const std::wstring& path) {
    skippedLinks_.insert(fold_case(relative));
    skip(result, step, path, kLinkNotFollowedReason);
}

bool SyncExecutor::holdsSkippedLink(std::wstring_view relative) const {
    if (skippedLinks_.empty())
        return false;
    std::wstring below = fold_case(relative);
    for (wchar_t& c : below)
        c = c == L'/' ? L'\\' : c;
    below.push_back(L'\\');
    const auto found = skippedLinks_.lower_bound(below);
    return found != skippedLinks_.end() && found->compare(0, below.size(), below) == 0;
}

const std::wstring* SyncExecutor::leftFinal(uint32_t& code) {
    if (!leftFinalRead_) {
        leftFinalRead_ = true;
        // A link as the root is followed: the user chose it.
        const FileHandle root(CreateFileW(leftOpenPath({}).c_str(), FILE_READ_ATTRIBUTES, kEntryShare, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!root)
            leftFinalCode_ = GetLastError();
        else
            leftFinal_ = final_path_of(root.get(), leftFinalCode_);
    }
    code = leftFinalCode_;
    return leftFinal_.empty() ? nullptr : &leftFinal_;
}

bool SyncExecutor::wellFormed(SyncResult& result, const SyncAction& step, const std::wstring& relative,
                              const std::wstring& path) {
    if (relative_path_well_formed(relative))
        return true;
    addError(result, step, path, error_text(step, ERROR_INVALID_NAME, kMalformedMessage));
    return false;
}

HANDLE SyncExecutor::reachFolder(SyncResult& result, const SyncAction& step, std::wstring_view relative, bool create,
                                 const std::wstring& path) {
    FolderReach reached = folders_->reach(relative, create);
    for (std::wstring& made : reached.made)
        madeInStep_.push_back(rightPath(made));
    if (reached.refusal == PathRefusal::None)
        return reached.folder;
    addError(result, step, path,
             reached.refusal == PathRefusal::Failed && step.kind == SyncActionKind::MkDir
                 ? folder_error(step, reached.code)
                 : refusal_error(step, reached.refusal, reached.code));
    return nullptr;
}

bool SyncExecutor::lookAt(SyncResult& result, const SyncAction& step, std::wstring_view folderPath, HANDLE folder,
                          std::wstring_view name, uint32_t access, uint32_t share, const std::wstring& path,
                          Entry& entry) {
    BelowOpen opened = open_below(folder, name, access, share, BelowDisposition::Open, BelowKind::Any);
    uint32_t code = opened.error;
    if (!opened.handle && missing(code)) {
        entry.exists = false;
        return true;
    }
    std::optional<HandleFacts> facts;
    if (opened.handle)
        facts = handle_facts(opened.handle.get(), code);
    if (!facts) {
        addError(result, step, path, error_of(step, code));
        return false;
    }
    // A link opened as itself shows as one; one the system followed anyway
    // shows in the folder's listing. The folder itself was found inside the
    // root by its final path.
    if (facts->reparsePoint() || !folders_->shows(folderPath, folder, name, *facts)) {
        addError(result, step, path, refusal_error(step, PathRefusal::ThroughLink, 0));
        return false;
    }
    // A link to a file that the system opened as its target and lists as a
    // plain file (Wine does) has the target's final path, which opens that
    // very file, and the facts the comparison saw of it: nothing is done
    // through it. Anything else elsewhere came through a folder replaced
    // meanwhile (Wine can name a file by the path it was asked for, through
    // a link at that moment, while it holds the file it found before).
    std::wstring finalPath;
    switch (final_place(opened.handle.get(), folders_->finalPathOf(folderPath), folder, name, code, &finalPath)) {
    case FinalPlace::Own: break;
    case FinalPlace::Unknown: addError(result, step, path, error_text(step, code, kUnconfirmedMessage)); return false;
    case FinalPlace::Elsewhere:
        if (!path_opens(finalPath, *facts) || !folderStillAt(folder, folderPath)) {
            addError(result, step, path, error_text(step, 0, kMovedMessage));
            return false;
        }
        if (!asCompared(step, *facts, opened.handle.get())) {
            addError(result, step, path, error_text(step, 0, kChangedMessage));
            return false;
        }
        skipLink(result, step,
                 folderPath.empty() ? std::wstring(name) : std::wstring(folderPath) + L"\\" + std::wstring(name), path);
        return false;
    }
    entry.handle = std::move(opened.handle);
    entry.facts = *facts;
    entry.exists = true;
    return true;
}

HANDLE SyncExecutor::reachEntry(SyncResult& result, const SyncAction& step, std::wstring_view relative, uint32_t access,
                                uint32_t share, const std::wstring& path, Entry& entry) {
    const auto [parent, name] = split_last(relative);
    // An entry about to be renamed or deleted is let go first, with all
    // below it, should it be a folder.
    folders_->release(relative);
    const HANDLE folder = reachFolder(result, step, parent, false, path);
    if (folder == nullptr || !lookAt(result, step, parent, folder, name, access, share, path, entry))
        return nullptr;
    return folder;
}

bool SyncExecutor::asExpected(SyncResult& result, const SyncAction& step, const Entry& entry,
                              const std::wstring& path) {
    switch (step.expect) {
    case TargetExpectation::Unchecked: return true;
    case TargetExpectation::Absent:
        if (!entry.exists)
            return true;
        addError(result, step, path, error_text(step, ERROR_ALREADY_EXISTS, kChangedMessage));
        return false;
    case TargetExpectation::Folder:
        if (entry.exists && entry.facts.folder())
            return true;
        addError(result, step, path, error_text(step, entry.exists ? 0 : ERROR_PATH_NOT_FOUND, kChangedMessage));
        return false;
    case TargetExpectation::File: {
        const Likeness found =
            entry.exists ? likeness(expected_file(step), entry.facts, entry.handle.get()) : Likeness::Changed;
        if (found == Likeness::AsListed)
            return true;
        // Only the contents can tell whether it is still the file compared.
        if (found == Likeness::ChangeTimeMoved && step.expectedContentHash) {
            if (!contentsAsCompared(result, step, entry, path, *step.expectedContentHash))
                return false;
            note(step, path, kContentsAsComparedMessage);
            return true;
        }
        addError(result, step, path, error_text(step, entry.exists ? 0 : ERROR_FILE_NOT_FOUND, kChangedMessage));
        return false;
    }
    }
    return false;
}

void SyncExecutor::makeFolder(SyncResult& result, const SyncAction& step) {
    const std::wstring path = rightPath(step.target);
    if (!wellFormed(result, step, step.target, path))
        return;
    if (step.expect == TargetExpectation::File) {
        replaceFileWithFolder(result, step);
        return;
    }
    const auto [parent, name] = split_last(step.target);
    if (reachFolder(result, step, parent, true, path) == nullptr)
        return;
    hookBeforeChange(step);
    // Made inside the folder just checked, through its handle.
    if (reachFolder(result, step, step.target, true, path) == nullptr)
        return;
    ++result.dirsCreated;
}

// The folder is made beside the file under a temporary name first, so the
// file goes only once its replacement stands ready; the folder then takes
// the name. A run killed in between leaves the temporary, which the next
// mirror removes.
void SyncExecutor::replaceFileWithFolder(SyncResult& result, const SyncAction& step) {
    const std::wstring path = rightPath(step.target);
    const auto [parent, name] = split_last(step.target);
    const HANDLE folder = reachFolder(result, step, parent, false, path);
    if (folder == nullptr)
        return;
    Entry entry;
    if (!lookAt(result, step, parent, folder, name, kDeleteAccess, kEntryShare, path, entry) ||
        !asExpected(result, step, entry, path))
        return;
    BelowOpen made = open_below(folder, part_name_for(name), kRenameAccess, kEntryShare, BelowDisposition::Create,
                                BelowKind::Folder);
    if (!made.handle) {
        addError(result, step, path, folder_error(step, made.error));
        return;
    }
    hookBeforeChange(step);
    if (!removeEntry(result, step, parent, folder, entry, DeletionCheck::Now)) {
        discard_part(made.handle);
        return;
    }
    const uint32_t error = renameInto(made.handle.get(), folder, name, false);
    if (error != ERROR_SUCCESS) {
        // The name is free: the folder can still be made in place.
        const BelowOpen inPlace =
            open_below(folder, name, kLookAccess, kEntryShare, BelowDisposition::Create, BelowKind::Folder);
        discard_part(made.handle);
        if (!inPlace.handle) {
            addError(result, step, path, folder_error(step, error));
            return;
        }
    }
    ++result.dirsCreated;
}

void SyncExecutor::copyFile(SyncResult& result, const SyncAction& step) {
    const std::wstring destination = rightPath(step.target);
    if (!wellFormed(result, step, step.source, leftPath(step.source)) ||
        !wellFormed(result, step, step.target, destination))
        return;
    // A file found where the comparison saw it has its folder already;
    // anything else may need it made.
    const auto [parent, name] = split_last(step.target);
    const bool fileExpected = step.expect == TargetExpectation::File;
    // A folder in the copy's place goes once the copy is complete beside it;
    // the deletions planned before emptied it. It is let go first.
    const bool replacesFolder = step.expect == TargetExpectation::Folder;
    if (replacesFolder) {
        if (holdsSkippedLink(step.target)) {
            skip(result, step, destination, kHoldsLinkReason);
            return;
        }
        folders_->release(step.target);
    }
    // A folder on the way that cannot be reached or made fails the copy,
    // whose error names the file.
    const HANDLE folder = reachFolder(result, step, parent, !fileExpected, destination);
    if (folder == nullptr)
        return;
    Entry present;
    if (!lookAt(result, step, parent, folder, name, withContents(step, replacesFolder ? kDeleteAccess : kLookAccess),
                kEntryShare, destination, present) ||
        !asExpected(result, step, present, destination))
        return;
    // Replacing by a rename would not honour the read-only attribute
    // everywhere (Wine ignores it); writing over such a file is refused.
    if (!replacesFolder && present.exists && (present.facts.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        addError(result, step, destination, error_of(step, ERROR_ACCESS_DENIED));
        return;
    }
    const std::optional<NameGoing> going = !replacesFolder && present.exists
                                               ? nameGoing(present.handle.get(), present.facts, NameGoes::Dropped)
                                               : std::nullopt;
    if (!replacesFolder)
        present.handle.reset();
    // The copy is written beside the destination and renamed over it only
    // once complete: a run killed half-way leaves the old file whole.
    FileHandle source;
    HandleFacts sourceFacts;
    bool sourceToConfirm = false;
    if (!openSource(result, step, source, sourceFacts, sourceToConfirm))
        return;
    std::function<void()> started;
    if (settings_.hooks.copyStarted)
        started = [this, &step] { settings_.hooks.copyStarted(step); };
    PartCopy copy = copy_to_part(source.get(), sourceFacts, folder, part_name_for(name), copyBuffer_, started);
    // Others may write to the source again.
    source.reset();
    switch (copy.result) {
    case CopyResult::Written: break;
    case CopyResult::SourceChanged:
        addError(result, step, leftPath(step.source), error_text(step, 0, kChangedWhileCopiedMessage));
        return;
    case CopyResult::SourceFailed: addError(result, step, leftPath(step.source), error_of(step, copy.code)); return;
    case CopyResult::TargetFailed: addError(result, step, destination, error_of(step, copy.code)); return;
    }
    // The bytes copied, read through the source's handle while nobody wrote
    // it, are what the comparison saw, or the copy is no use.
    if (sourceToConfirm) {
        if (copy.hash != *step.sourceContentHash) {
            discard_part(copy.part);
            addError(result, step, leftPath(step.source), error_text(step, 0, kChangedMessage));
            return;
        }
        note(step, leftPath(step.source), kContentsAsComparedMessage);
    }
    hookBeforeChange(step);
    if (replacesFolder && !removeEntry(result, step, parent, folder, present, DeletionCheck::Now)) {
        discard_part(copy.part);
        return;
    }
    // A file edited during a long copy is no longer the one compared: the
    // file in the copy's place is looked at again right before it goes.
    if (!replacesFolder && present.exists && !stillAsFound(result, step, parent, folder, name, present)) {
        discard_part(copy.part);
        return;
    }
    hookActing(step);
    const uint32_t error = renameInto(copy.part.get(), folder, name, step.kind == SyncActionKind::CopyChanged);
    if (error != ERROR_SUCCESS) {
        discard_part(copy.part);
        // The folder it was to replace was empty: it comes back as it was.
        if (replacesFolder)
            open_below(folder, name, kLookAccess, kEntryShare, BelowDisposition::Create, BelowKind::Folder);
        addError(result, step, destination,
                 folderStillAt(folder, parent) ? error_of(step, error) : error_text(step, 0, kMovedMessage));
        return;
    }
    nameGone(going, nullptr);
    ++result.filesCopied;
    result.bytesCopied += copy.bytes;
    if (settings_.writes != nullptr) {
        // As the file system keeps them, else as they were written.
        uint32_t code = 0;
        const std::optional<HandleFacts> written = handle_facts(copy.part.get(), code);
        settings_.writes->fileWritten(destination, written ? written->size : copy.bytes,
                                      written ? written->writeTime : copy.writeTime, copy.hash);
    }
    // The bytes are in place; attributes that cannot follow them make the
    // step an error all the same.
    if (const uint32_t attributes = copy.sourceAttributes & kCopiedAttributes; attributes != 0) {
        if (const uint32_t refused = setAttributes(copy.part.get(), attributes); refused != ERROR_SUCCESS)
            addError(result, step, destination, attributes_error(step, "copied", refused));
    }
}

bool SyncExecutor::openSource(SyncResult& result, const SyncAction& step, FileHandle& source, HandleFacts& facts,
                              bool& contentsToConfirm) {
    const std::wstring sourcePath = leftPath(step.source);
    source.reset(CreateFileW(leftOpenPath(step.source).c_str(), kCopySourceAccess, kCopySourceShare, nullptr,
                             OPEN_EXISTING, kSourceOpenFlags, nullptr));
    // What failed is the source: the error names it.
    if (!source) {
        addError(result, step, sourcePath, error_of(step, GetLastError()));
        return false;
    }
    uint32_t code = 0;
    const std::optional<HandleFacts> found = handle_facts(source.get(), code);
    if (!found) {
        addError(result, step, sourcePath, error_of(step, code));
        return false;
    }
    // A source that became a link since the comparison, opened as itself or
    // (where the system follows it anyway) found elsewhere by its final path.
    const auto [folderPart, name] = split_last(step.source);
    const std::wstring* root = found->reparsePoint() ? nullptr : leftFinal(code);
    const FinalPlace place = found->reparsePoint() ? FinalPlace::Elsewhere
                             : root == nullptr
                                 ? FinalPlace::Unknown
                                 : final_place(source.get(), final_path_below(*root, folderPart), nullptr, name, code);
    if (place == FinalPlace::Elsewhere) {
        skip(result, step, sourcePath, kLinkNotFollowedReason);
        return false;
    }
    if (place == FinalPlace::Unknown) {
        addError(result, step, sourcePath, error_text(step, code, kUnconfirmedMessage));
        return false;
    }
    const Likeness seen =
        step.sourceWriteTime == 0 ? Likeness::AsListed : likeness(source_file(step), *found, source.get());
    // A moved change time alone is settled by the contents the copy reads.
    if (seen == Likeness::Changed || (seen == Likeness::ChangeTimeMoved && !step.sourceContentHash)) {
        addError(result, step, sourcePath, error_text(step, 0, kChangedMessage));
        return false;
    }
    facts = *found;
    contentsToConfirm = seen == Likeness::ChangeTimeMoved;
    return true;
}

bool SyncExecutor::stillAsFound(SyncResult& result, const SyncAction& step, std::wstring_view parent, HANDLE folder,
                                std::wstring_view name, const Entry& present) {
    const std::wstring destination = rightPath(step.target);
    Entry again;
    if (!lookAt(result, step, parent, folder, name, kLookAccess, kEntryShare, destination, again))
        return false;
    if (again.exists && again.facts.sameObject(present.facts) && unchanged(present.facts, again.facts))
        return true;
    addError(result, step, destination, error_text(step, again.exists ? 0 : ERROR_FILE_NOT_FOUND, kChangedMessage));
    return false;
}

void SyncExecutor::deleteEntry(SyncResult& result, const SyncAction& step) {
    const std::wstring path = rightPath(step.target);
    if (!wellFormed(result, step, step.target, path))
        return;
    // A folder that keeps a link skipped would not be empty.
    if (holdsSkippedLink(step.target)) {
        skip(result, step, path, kHoldsLinkReason);
        return;
    }
    const std::wstring_view parent = split_last(step.target).first;
    Entry entry;
    const HANDLE folder = reachEntry(result, step, step.target, kDeleteAccess, kEntryShare, path, entry);
    if (folder == nullptr)
        return;
    // Deleted before this run came to it (another run on the same target):
    // what the plan wanted is so, but this run deleted nothing.
    const auto alreadyGone = [&] {
        ++result.alreadyGone;
        result.gone.push_back(path);
        logging::info("sync delete: '{}' was already gone", str::to_utf8(path));
    };
    if (!entry.exists) {
        alreadyGone();
        return;
    }
    if (!asExpected(result, step, entry, path))
        return;
    hookBeforeChange(step);
    // Marked by another holder since: deleting it again would count its
    // deletion as this run's.
    if (entry_delete_pending(entry.handle.get())) {
        alreadyGone();
        return;
    }
    if (removeEntry(result, step, parent, folder, entry, DeletionCheck::Later))
        ++result.deleted;
}

void SyncExecutor::noteRenamed(const std::wstring& from, const std::wstring& to, const HandleFacts& facts,
                               std::optional<uint64_t> hash) {
    if (settings_.writes == nullptr)
        return;
    if (!hash) {
        settings_.writes->fileRenamed(from, to);
        return;
    }
    settings_.writes->fileRemoved(from);
    settings_.writes->fileWritten(to, facts.size, facts.writeTime, hash);
}

bool SyncExecutor::removeEntry(SyncResult& result, const SyncAction& step, std::wstring_view parent, HANDLE folder,
                               Entry& entry, DeletionCheck check) {
    const std::wstring path = rightPath(step.target);
    const std::wstring_view name = split_last(step.target).second;
    // A folder goes only once empty, into the recycle bin too: what the plan
    // did not list stays where it is.
    uint32_t error = ERROR_SUCCESS;
    if (entry.facts.folder() && !folder_handle_empty(entry.handle.get(), error)) {
        addError(result, step, path, error_of(step, error));
        return false;
    }
    const std::optional<NameGoing> going = nameGoing(entry.handle.get(), entry.facts, NameGoes::Dropped);
    if (settings_.permanent || rightIsNetwork_) {
        error = mark_for_deletion(entry.handle.get());
        entry.handle.reset();
        if (error != ERROR_SUCCESS) {
            addError(result, step, path, error_of(step, error));
            return false;
        }
    } else {
        // The shell takes a path and needs the entry itself free; the folders
        // above it stay held, so on Windows the path cannot lead elsewhere
        // now, and it must still lead to the entry checked, as it was.
        hookActing(step);
        entry.handle.reset();
        if (!recyclable(result, step, parent, folder, entry))
            return false;
        const RecycleOutcome outcome = move_to_recycle_bin(plainPathWhereSame(rightOpenPath(step.target)));
        if (outcome.aborted) {
            addError(result, step, path, error_text(step, 0, kAbortedRecycleMessage));
            return false;
        }
        if (!outcome.done) {
            addError(result, step, path, error_of(step, outcome.code));
            return false;
        }
    }
    nameGone(going, nullptr);
    if (check == DeletionCheck::Later) {
        pendingDeletions_.add(parent, folder, {step, path, std::wstring(name), entry.facts});
    } else if (!gone_from(folder, name, entry.facts)) {
        addError(result, step, path, error_text(step, 0, kMovedMessage));
        return false;
    }
    // A deletion found not made later leaves the cache without the file's
    // hash, which is never wrong.
    if (settings_.writes != nullptr)
        settings_.writes->fileRemoved(path);
    return true;
}

bool SyncExecutor::recyclable(SyncResult& result, const SyncAction& step, std::wstring_view parent, HANDLE folder,
                              const Entry& entry) {
    const std::wstring path = rightPath(step.target);
    const std::wstring_view name = split_last(step.target).second;
    const FileHandle again(CreateFileW(rightOpenPath(step.target).c_str(),
                                       entry.facts.folder() ? kRecycleFolderLookAccess : kLookAccess, kEntryShare,
                                       nullptr, OPEN_EXISTING, kRecycleLookFlags, nullptr));
    uint32_t code = again ? ERROR_SUCCESS : GetLastError();
    const std::optional<HandleFacts> facts = again ? handle_facts(again.get(), code) : std::nullopt;
    if (!facts || !facts->sameObject(entry.facts) || facts->reparsePoint() ||
        final_place(again.get(), folders_->finalPathOf(parent), folder, name, code) != FinalPlace::Own) {
        addError(result, step, path, error_text(step, 0, kMovedMessage));
        return false;
    }
    // What was put into the folder since it was found empty stays, with it.
    if (facts->folder() && !folder_handle_empty(again.get(), code)) {
        addError(result, step, path, error_of(step, code));
        return false;
    }
    return true;
}

bool SyncExecutor::stillAt(std::wstring_view parent, HANDLE folder, std::wstring_view name,
                           const HandleFacts& object) const {
    const BelowOpen again = open_below(folder, name, kLookAccess, kEntryShare, BelowDisposition::Open, BelowKind::Any);
    uint32_t code = again.error;
    const std::optional<HandleFacts> facts = again.handle ? handle_facts(again.handle.get(), code) : std::nullopt;
    const std::wstring relative =
        parent.empty() ? std::wstring(name) : std::wstring(parent) + L"\\" + std::wstring(name);
    return facts && facts->sameObject(object) && !facts->reparsePoint() &&
           final_place(again.handle.get(), folders_->finalPathOf(parent), folder, name, code) == FinalPlace::Own &&
           path_opens(rightOpenPath(relative), object);
}

}  // namespace sync
