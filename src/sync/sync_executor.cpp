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
#include "sync/part_copy.h"
#include "sync/pending_deletions.h"
#include "sync/path_case.h"
#include "sync/recycle_bin.h"
#include "sync/roots_overlap.h"
#include "sync/target_path_guard.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/win_error.h"

namespace sync {

namespace {

constexpr DWORD kComFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE;
// The request would have to follow a reparse point.
constexpr uint32_t kErrorReparsePointEncountered = 4395;
constexpr const char* kChangedMessage = "changed since the comparison - left unchanged";
constexpr const char* kMalformedMessage = "path leaves the target folder - left unchanged";
constexpr const char* kReparseMessage = "path passes through a reparse point - left unchanged";
constexpr const char* kUnconfirmedMessage = "cannot tell where the path leads - left unchanged";
constexpr const char* kMovedMessage = "path led elsewhere when the step ran - left unchanged";
constexpr const char* kChangedWhileCopiedMessage = "changed while it was copied";
constexpr const char* kAbortedRecycleMessage = "recycle-bin delete aborted";
constexpr const wchar_t* kPartMarker = L".corvanta-part.";

// Others may go on reading, writing, renaming or deleting an entry a step
// looks at, as they may with a file deleted by its path.
constexpr uint32_t kEntryShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr uint32_t kLookAccess = FILE_READ_ATTRIBUTES;
// Deleting an entry: a folder is listed first, to be sure it is empty.
constexpr uint32_t kDeleteAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY;
constexpr uint32_t kRenameAccess = DELETE | FILE_READ_ATTRIBUTES;
// The attributes a copy takes from its source, as the system's copy does.
constexpr uint32_t kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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

SyncError error_of(const SyncAction& step, uint32_t code) {
    const WinError error = WinError::fromCode(code);
    return SyncError{static_cast<int32_t>(step.kind), {}, error.code, error.text};
}

SyncError error_text(const SyncAction& step, uint32_t code, std::string message) {
    return SyncError{static_cast<int32_t>(step.kind), {}, code, std::move(message)};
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

// The folder part and the name of a relative path.
std::pair<std::wstring_view, std::wstring_view> split_last(std::wstring_view relative) {
    const size_t slash = relative.find_last_of(L"\\/");
    if (slash == std::wstring_view::npos)
        return {std::wstring_view(), relative};
    return {relative.substr(0, slash), relative.substr(slash + 1)};
}

// The name a copy is written under before it replaces its destination:
// beside it, so the final rename stays in one folder.
std::wstring part_name_for(std::wstring_view name) {
    static std::atomic<uint64_t> counter{0};
    return std::wstring(name) + kPartMarker + std::to_wstring(GetCurrentProcessId()) + L"." +
           std::to_wstring(counter.fetch_add(1) + 1);
}

bool set_attributes(HANDLE file, uint32_t attributes) {
    FILE_BASIC_INFO basic{};  // zero times stay as they are
    basic.FileAttributes = attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

bool missing(uint32_t code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

}  // namespace

struct SyncExecutor::Entry {
    FileHandle handle;
    HandleFacts facts;
    bool exists = false;
};

SyncExecutor::SyncExecutor(std::wstring leftRoot, std::wstring rightRoot, SyncExecutorSettings settings)
    : leftRoot_(std::move(leftRoot)), rightRoot_(std::move(rightRoot)), settings_(std::move(settings)) {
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
        (step.kind != SyncActionKind::Delete || pendingDeletions_.full() ||
         !relative_path_well_formed(step.target) || pendingDeletions_.waitIn(step.target)))
        confirmDeletions(result);
    switch (step.kind) {
    case SyncActionKind::MkDir: makeFolder(result, step); break;
    case SyncActionKind::CopyNew:
    case SyncActionKind::CopyChanged: copyFile(result, step); break;
    case SyncActionKind::Rename: renameFile(result, step); break;
    case SyncActionKind::Delete: deleteEntry(result, step); break;
    case SyncActionKind::Skip: ++result.skipped; break;
    }
    folders_->bound();
}

void SyncExecutor::confirmDeletions(SyncResult& result) {
    for (PendingDeletions::Deletion& deletion : pendingDeletions_.confirm()) {
        --result.deleted;
        addError(result, deletion.step, deletion.path, error_text(deletion.step, 0, kMovedMessage));
    }
}

std::wstring SyncExecutor::rightPath(std::wstring_view relative) const {
    return joinPath(rightRoot_, relative);
}

std::wstring SyncExecutor::leftPath(std::wstring_view relative) const {
    return joinPath(leftRoot_, relative);
}

bool SyncExecutor::folderStillAt(HANDLE folder, std::wstring_view relative) const {
    uint32_t code = 0;
    const std::optional<HandleFacts> facts = handle_facts(folder, code);
    return facts && path_opens(toExtendedLengthPath(rightPath(relative)), *facts);
}

void SyncExecutor::hookBeforeChange(const SyncAction& step) const {
    if (settings_.hooks.beforeChange)
        settings_.hooks.beforeChange(step);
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
    const FolderReach reached = folders_->reach(relative, create);
    if (reached.refusal == PathRefusal::None)
        return reached.folder;
    addError(result, step, path,
             reached.refusal == PathRefusal::Failed && step.kind == SyncActionKind::MkDir
                 ? folder_error(step, reached.code)
                 : refusal_error(step, reached.refusal, reached.code));
    return nullptr;
}

bool SyncExecutor::lookAt(SyncResult& result, const SyncAction& step, std::wstring_view folderPath, HANDLE folder,
                          std::wstring_view name, uint32_t access, const std::wstring& path, Entry& entry) {
    BelowOpen opened = open_below(folder, name, access, kEntryShare, BelowDisposition::Open, BelowKind::Any);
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
    entry.handle = std::move(opened.handle);
    entry.facts = *facts;
    entry.exists = true;
    return true;
}

HANDLE SyncExecutor::reachEntry(SyncResult& result, const SyncAction& step, std::wstring_view relative,
                                uint32_t access, const std::wstring& path, Entry& entry) {
    const auto [parent, name] = split_last(relative);
    // An entry about to be renamed or deleted is let go first, with all
    // below it, should it be a folder.
    folders_->release(relative);
    const HANDLE folder = reachFolder(result, step, parent, false, path);
    if (folder == nullptr || !lookAt(result, step, parent, folder, name, access, path, entry))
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
    case TargetExpectation::File:
        if (entry.exists && !entry.facts.folder() && entry.facts.size == step.expectedSize &&
            entry.facts.writeTime == step.expectedWriteTime)
            return true;
        addError(result, step, path, error_text(step, entry.exists ? 0 : ERROR_FILE_NOT_FOUND, kChangedMessage));
        return false;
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
    if (!lookAt(result, step, parent, folder, name, kDeleteAccess, path, entry) ||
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
    const uint32_t error = rename_into(made.handle.get(), folder, name, false);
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
    if (replacesFolder)
        folders_->release(step.target);
    const HANDLE folder =
        reachFolder(result, step, parent, !fileExpected, fileExpected ? destination : rightPath(parent));
    if (folder == nullptr)
        return;
    Entry present;
    if (!lookAt(result, step, parent, folder, name, replacesFolder ? kDeleteAccess : kLookAccess, destination,
                present) ||
        !asExpected(result, step, present, destination))
        return;
    // Replacing by a rename would not honour the read-only attribute
    // everywhere (Wine ignores it); writing over such a file is refused.
    if (!replacesFolder && present.exists && (present.facts.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        addError(result, step, destination, error_of(step, ERROR_ACCESS_DENIED));
        return;
    }
    if (!replacesFolder)
        present.handle.reset();
    // The copy is written beside the destination and renamed over it only
    // once complete: a run killed half-way leaves the old file whole.
    const std::wstring sourcePath = leftPath(step.source);
    FileHandle source(CreateFileW(toExtendedLengthPath(sourcePath).c_str(), kCopySourceAccess, kCopySourceShare,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source) {
        addError(result, step, destination, error_of(step, GetLastError()));
        return;
    }
    std::function<void()> started;
    if (settings_.hooks.copyStarted)
        started = [this, &step] { settings_.hooks.copyStarted(step); };
    PartCopy copy = copy_to_part(source.get(), folder, part_name_for(name), copyBuffer_, started);
    // Others may write to the source again.
    source.reset();
    switch (copy.result) {
    case CopyResult::Written: break;
    case CopyResult::SourceChanged:
        addError(result, step, sourcePath, error_text(step, 0, kChangedWhileCopiedMessage));
        return;
    case CopyResult::SourceFailed:
    case CopyResult::TargetFailed: addError(result, step, destination, error_of(step, copy.code)); return;
    }
    hookBeforeChange(step);
    if (replacesFolder && !removeEntry(result, step, parent, folder, present, DeletionCheck::Now)) {
        discard_part(copy.part);
        return;
    }
    const uint32_t error = rename_into(copy.part.get(), folder, name, step.kind == SyncActionKind::CopyChanged);
    if (error != ERROR_SUCCESS) {
        discard_part(copy.part);
        // The folder it was to replace was empty: it comes back as it was.
        if (replacesFolder)
            open_below(folder, name, kLookAccess, kEntryShare, BelowDisposition::Create, BelowKind::Folder);
        addError(result, step, destination,
                 folderStillAt(folder, parent) ? error_of(step, error) : error_text(step, 0, kMovedMessage));
        return;
    }
    const uint32_t attributes = copy.sourceAttributes & kCopiedAttributes;
    if (attributes != 0 && !set_attributes(copy.part.get(), attributes))
        logging::warn("cannot set the attributes of '{}': {}", str::to_utf8(destination),
                      WinError::fromLastError().text);
    ++result.filesCopied;
    result.bytesCopied += copy.bytes;
    if (settings_.writes != nullptr) {
        // As the file system keeps them, else as they were written.
        uint32_t code = 0;
        const std::optional<HandleFacts> written = handle_facts(copy.part.get(), code);
        settings_.writes->fileWritten(destination, written ? written->size : copy.bytes,
                                      written ? written->writeTime : copy.writeTime, copy.hash);
    }
}

void SyncExecutor::renameFile(SyncResult& result, const SyncAction& step) {
    const std::wstring oldPath = rightPath(step.source);
    const std::wstring newPath = rightPath(step.target);
    if (!wellFormed(result, step, step.source, oldPath) || !wellFormed(result, step, step.target, newPath))
        return;
    const auto [newParent, newName] = split_last(step.target);
    Entry entry;
    const HANDLE oldFolder = reachEntry(result, step, step.source, kRenameAccess, oldPath, entry);
    if (oldFolder == nullptr)
        return;
    if (!entry.exists) {
        addError(result, step, newPath, error_of(step, ERROR_FILE_NOT_FOUND));
        return;
    }
    if (fold_case(step.source) == fold_case(step.target)) {
        respell(result, step, oldFolder, entry, newName);
        return;
    }
    const HANDLE newFolder = reachFolder(result, step, newParent, true, rightPath(newParent));
    if (newFolder == nullptr)
        return;
    uint32_t code = 0;
    const std::optional<HandleFacts> newFolderFacts = handle_facts(newFolder, code);
    hookBeforeChange(step);
    // Where the system renames by path after all (Wine does), the paths must
    // still lead to what was checked.
    if (!newFolderFacts || !path_opens(toExtendedLengthPath(oldPath), entry.facts) ||
        !path_opens(toExtendedLengthPath(rightPath(newParent)), *newFolderFacts)) {
        addError(result, step, oldPath, error_text(step, 0, kMovedMessage));
        return;
    }
    // Never over an existing file.
    const uint32_t error = rename_into(entry.handle.get(), newFolder, newName, false);
    if (error == ERROR_NOT_SAME_DEVICE) {
        if (moveByCopy(result, step, oldFolder, entry, newFolder, newName)) {
            ++result.renamed;
            noteRenamed(oldPath, newPath);
        }
        return;
    }
    if (error != ERROR_SUCCESS) {
        addError(result, step, newPath, error_of(step, error));
        return;
    }
    ++result.renamed;
    noteRenamed(oldPath, newPath);
}

bool SyncExecutor::moveByCopy(SyncResult& result, const SyncAction& step, HANDLE oldFolder, Entry& entry,
                              HANDLE newFolder, std::wstring_view newName) {
    const std::wstring oldPath = rightPath(step.source);
    const std::wstring newPath = rightPath(step.target);
    const auto [oldParent, oldName] = split_last(step.source);
    // The entry is held with delete access: the copy's reading shares it.
    FileHandle source = open_below(oldFolder, oldName, kCopySourceAccess, kCopySourceShare | FILE_SHARE_DELETE,
                                   BelowDisposition::Open, BelowKind::File)
                            .handle;
    if (!source) {
        addError(result, step, newPath, error_of(step, ERROR_NOT_SAME_DEVICE));
        return false;
    }
    PartCopy copy = copy_to_part(source.get(), newFolder, part_name_for(newName), copyBuffer_, {});
    source.reset();
    if (copy.result != CopyResult::Written) {
        addError(result, step, newPath,
                 copy.result == CopyResult::SourceChanged ? error_text(step, 0, kChangedWhileCopiedMessage)
                                                          : error_of(step, copy.code));
        return false;
    }
    const uint32_t error = rename_into(copy.part.get(), newFolder, newName, false);
    if (error != ERROR_SUCCESS) {
        discard_part(copy.part);
        addError(result, step, newPath, error_of(step, error));
        return false;
    }
    if (const uint32_t attributes = copy.sourceAttributes & kCopiedAttributes; attributes != 0)
        set_attributes(copy.part.get(), attributes);
    copy.part.reset();
    const uint32_t deletion = mark_for_deletion(entry.handle.get());
    entry.handle.reset();
    if (deletion != ERROR_SUCCESS || !gone_from(oldFolder, oldName, entry.facts)) {
        addError(result, step, oldPath,
                 deletion != ERROR_SUCCESS ? error_of(step, deletion) : error_text(step, 0, kMovedMessage));
        return false;
    }
    return true;
}

// A rename that changes only the case of a name goes through a temporary
// name: some file systems report such a rename done and keep the old spelling.
void SyncExecutor::respell(SyncResult& result, const SyncAction& step, HANDLE folder, Entry& entry,
                           std::wstring_view newName) {
    const std::wstring oldPath = rightPath(step.source);
    const std::wstring newPath = rightPath(step.target);
    const auto [oldParent, oldName] = split_last(step.source);
    hookBeforeChange(step);
    if (!path_opens(toExtendedLengthPath(oldPath), entry.facts)) {
        addError(result, step, oldPath, error_text(step, 0, kMovedMessage));
        return;
    }
    const std::wstring part = part_name_for(oldName);
    uint32_t error = rename_into(entry.handle.get(), folder, part, false);
    if (error != ERROR_SUCCESS) {
        addError(result, step, newPath, error_of(step, error));
        return;
    }
    error = rename_into(entry.handle.get(), folder, newName, false);
    if (error != ERROR_SUCCESS) {
        rename_into(entry.handle.get(), folder, oldName, false);
        addError(result, step, newPath, error_of(step, error));
        return;
    }
    ++result.renamed;
    noteRenamed(oldPath, newPath);
}

void SyncExecutor::deleteEntry(SyncResult& result, const SyncAction& step) {
    const std::wstring path = rightPath(step.target);
    if (!wellFormed(result, step, step.target, path))
        return;
    const std::wstring_view parent = split_last(step.target).first;
    Entry entry;
    const HANDLE folder = reachEntry(result, step, step.target, kDeleteAccess, path, entry);
    if (folder == nullptr || !asExpected(result, step, entry, path))
        return;
    if (!entry.exists) {
        addError(result, step, path, error_of(step, ERROR_FILE_NOT_FOUND));
        return;
    }
    hookBeforeChange(step);
    if (removeEntry(result, step, parent, folder, entry, DeletionCheck::Later))
        ++result.deleted;
}

void SyncExecutor::noteRenamed(const std::wstring& from, const std::wstring& to) {
    if (settings_.writes != nullptr)
        settings_.writes->fileRenamed(from, to);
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
        // now, and it must still lead to the entry checked.
        entry.handle.reset();
        const std::wstring extended = toExtendedLengthPath(path);
        if (!path_opens(extended, entry.facts)) {
            addError(result, step, path, error_text(step, 0, kMovedMessage));
            return false;
        }
        const RecycleOutcome outcome = move_to_recycle_bin(toPlainPath(extended));
        if (outcome.aborted) {
            addError(result, step, path, error_text(step, 0, kAbortedRecycleMessage));
            return false;
        }
        if (!outcome.done) {
            addError(result, step, path, error_of(step, outcome.code));
            return false;
        }
    }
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

}  // namespace sync
