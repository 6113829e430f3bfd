#include "sync/sync_executor.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "bgd/volume_info.h"
#include "file/long_path.h"
#include "sync/path_case.h"
#include "sync/recycle_bin.h"
#include "sync/roots_overlap.h"
#include "sync/target_path_guard.h"
#include "util/kernel_handle.h"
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
constexpr const char* kAbortedRecycleMessage = "recycle-bin delete aborted";
constexpr const wchar_t* kPartMarker = L".corvanta-part.";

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

SyncError error_of(const SyncAction& step, const std::wstring& path, const WinError& error) {
    return SyncError{static_cast<int32_t>(step.kind), path, error.code, error.text};
}

SyncError error_text(const SyncAction& step, const std::wstring& path, uint32_t code, std::string message) {
    return SyncError{static_cast<int32_t>(step.kind), path, code, std::move(message)};
}

// A folder creation reports the system message alone.
SyncError folder_error(const SyncAction& step, const std::wstring& path, uint32_t code) {
    return SyncError{static_cast<int32_t>(step.kind), path, code, WinError::fromCode(code).message};
}

// Makes the folder and its missing parents; 0 or the error code. An
// existing folder is fine, an existing file is not.
DWORD make_folders(const std::wstring& extended) {
    if (CreateDirectoryW(extended.c_str(), nullptr))
        return ERROR_SUCCESS;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesW(extended.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? ERROR_SUCCESS
                   : ERROR_ALREADY_EXISTS;
    }
    if (error != ERROR_PATH_NOT_FOUND)
        return error;
    const size_t slash = extended.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash < 4)
        return error;
    const DWORD parent = make_folders(extended.substr(0, slash));
    if (parent != ERROR_SUCCESS)
        return parent;
    if (CreateDirectoryW(extended.c_str(), nullptr))
        return ERROR_SUCCESS;
    error = GetLastError();
    return error == ERROR_ALREADY_EXISTS ? make_folders(extended) : error;
}

// The name a copy is written under before it replaces its destination:
// beside it, so the final move stays on one volume.
std::wstring part_name_for(const std::wstring& destination) {
    static std::atomic<uint64_t> counter{0};
    return destination + kPartMarker + std::to_wstring(GetCurrentProcessId()) + L"." +
           std::to_wstring(counter.fetch_add(1) + 1);
}

bool folder_is_empty(const std::wstring& extended, DWORD& error) {
    WIN32_FIND_DATAW data{};
    FindHandle search(
        FindFirstFileExW((extended + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!search) {
        error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND;
    }
    do {
        const std::wstring_view name(data.cFileName);
        if (name != L"." && name != L"..") {
            error = ERROR_DIR_NOT_EMPTY;
            return false;
        }
    } while (FindNextFileW(search.get(), &data));
    error = ERROR_SUCCESS;
    return true;
}

uint64_t filetime_value(const FILETIME& time) {
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

}  // namespace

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
    for (uint64_t i = 0; i < plan.size(); ++i) {
        if (settings_.progress && !settings_.progress(i, plan.size(), plan[i])) {
            result.aborted = true;
            logging::info("sync aborted by the user after {} of {} actions", i, plan.size());
            break;
        }
        runStep(result, plan[i]);
    }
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
    switch (step.kind) {
    case SyncActionKind::MkDir: makeFolder(result, step); break;
    case SyncActionKind::CopyNew:
    case SyncActionKind::CopyChanged: copyFile(result, step); break;
    case SyncActionKind::Rename: renameFile(result, step); break;
    case SyncActionKind::Delete: deleteEntry(result, step); break;
    case SyncActionKind::Skip: ++result.skipped; break;
    }
}

std::wstring SyncExecutor::rightPath(const std::wstring& relative) const {
    return joinPath(rightRoot_, relative);
}

std::wstring SyncExecutor::leftPath(const std::wstring& relative) const {
    return joinPath(leftRoot_, relative);
}

bool SyncExecutor::pathAllowed(SyncResult& result, const SyncAction& step, const std::wstring& relative) {
    switch (check_path_below(rightRoot_, relative)) {
    case PathVerdict::Allowed: return true;
    case PathVerdict::Malformed:
        addError(result, step, rightPath(relative), error_text(step, {}, ERROR_INVALID_NAME, kMalformedMessage));
        return false;
    case PathVerdict::ThroughReparsePoint:
        addError(result, step, rightPath(relative),
                 error_text(step, {}, kErrorReparsePointEncountered, kReparseMessage));
        return false;
    }
    return false;
}

bool SyncExecutor::targetAsExpected(SyncResult& result, const SyncAction& step, uint32_t& seenAttributes) {
    seenAttributes = INVALID_FILE_ATTRIBUTES;
    if (step.expect == TargetExpectation::Unchecked)
        return true;
    const std::wstring path = rightPath(step.target);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool exists = GetFileAttributesExW(toExtendedLengthPath(path).c_str(), GetFileExInfoStandard, &data) != 0;
    const DWORD error = exists ? ERROR_SUCCESS : GetLastError();
    const bool missing = !exists && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
    if (step.expect == TargetExpectation::Absent) {
        if (missing)
            return true;
        addError(result, step, path, error_text(step, {}, exists ? ERROR_ALREADY_EXISTS : error, kChangedMessage));
        return false;
    }
    if (step.expect == TargetExpectation::Folder) {
        if (exists && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return true;
        addError(result, step, path, error_text(step, {}, missing ? ERROR_PATH_NOT_FOUND : 0, kChangedMessage));
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    if (exists && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && size == step.expectedSize &&
        filetime_value(data.ftLastWriteTime) == step.expectedWriteTime) {
        seenAttributes = data.dwFileAttributes;
        return true;
    }
    addError(result, step, path, error_text(step, {}, missing ? ERROR_FILE_NOT_FOUND : 0, kChangedMessage));
    return false;
}

bool SyncExecutor::makeParentOf(SyncResult& result, const SyncAction& step, const std::wstring& fullPath) {
    const size_t slash = fullPath.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return true;
    const std::wstring parent = fullPath.substr(0, slash);
    const DWORD error = make_folders(toExtendedLengthPath(parent));
    if (error == ERROR_SUCCESS)
        return true;
    addError(result, step, parent, error_of(step, {}, WinError::fromCode(error)));
    return false;
}

void SyncExecutor::makeFolder(SyncResult& result, const SyncAction& step) {
    if (!pathAllowed(result, step, step.target))
        return;
    const std::wstring path = rightPath(step.target);
    if (step.expect == TargetExpectation::File) {
        replaceFileWithFolder(result, step, path);
        return;
    }
    const DWORD error = make_folders(toExtendedLengthPath(path));
    if (error != ERROR_SUCCESS) {
        addError(result, step, path, folder_error(step, {}, error));
        return;
    }
    ++result.dirsCreated;
}

// The folder is made beside the file under a temporary name first, so the
// file goes only once its replacement stands ready; the folder then takes
// the name. A run killed in between leaves the temporary, which the next
// mirror removes.
void SyncExecutor::replaceFileWithFolder(SyncResult& result, const SyncAction& step, const std::wstring& path) {
    uint32_t seen = INVALID_FILE_ATTRIBUTES;
    if (!targetAsExpected(result, step, seen))
        return;
    const std::wstring extended = toExtendedLengthPath(path);
    const std::wstring part = part_name_for(extended);
    if (!CreateDirectoryW(part.c_str(), nullptr)) {
        addError(result, step, path, folder_error(step, {}, GetLastError()));
        return;
    }
    if (!removeEntry(result, step, path, false)) {
        RemoveDirectoryW(part.c_str());
        return;
    }
    if (!MoveFileExW(part.c_str(), extended.c_str(), 0)) {
        const DWORD error = GetLastError();
        // The name is free: the folder can still be made in place.
        const bool made = CreateDirectoryW(extended.c_str(), nullptr) != FALSE;
        RemoveDirectoryW(part.c_str());
        if (!made) {
            addError(result, step, path, folder_error(step, {}, error));
            return;
        }
    }
    ++result.dirsCreated;
}

void SyncExecutor::copyFile(SyncResult& result, const SyncAction& step) {
    const std::wstring destination = rightPath(step.target);
    if (!relative_path_well_formed(step.source)) {
        addError(result, step, leftPath(step.source), error_text(step, {}, ERROR_INVALID_NAME, kMalformedMessage));
        return;
    }
    uint32_t seen = INVALID_FILE_ATTRIBUTES;
    if (!pathAllowed(result, step, step.target) || !targetAsExpected(result, step, seen))
        return;
    // A folder in the copy's place goes once the copy is complete beside it;
    // the deletions planned before emptied it.
    const bool replacesFolder = step.expect == TargetExpectation::Folder;
    // A file found where the comparison saw it has its folder and its
    // attributes already; anything else asks the file system.
    const bool fileSeen = seen != INVALID_FILE_ATTRIBUTES;
    if (!fileSeen && !makeParentOf(result, step, destination))
        return;
    // Replacing by a move would not honour the read-only attribute
    // everywhere (Wine ignores it); writing over such a file is refused.
    const DWORD present = fileSeen ? seen : GetFileAttributesW(toExtendedLengthPath(destination).c_str());
    if (!replacesFolder && present != INVALID_FILE_ATTRIBUTES && (present & FILE_ATTRIBUTE_READONLY) != 0) {
        addError(result, step, destination, error_of(step, {}, WinError::fromCode(ERROR_ACCESS_DENIED)));
        return;
    }
    // The copy is written beside the destination and moved over it only
    // once complete: a run killed half-way leaves the old file whole.
    const std::wstring source = toExtendedLengthPath(leftPath(step.source));
    const std::wstring finalPath = toExtendedLengthPath(destination);
    const std::wstring part = part_name_for(finalPath);
    if (!CopyFileExW(source.c_str(), part.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS)) {
        const WinError error = WinError::fromLastError();
        DeleteFileW(part.c_str());
        addError(result, step, destination, error_of(step, {}, error));
        return;
    }
    if (replacesFolder && !removeEntry(result, step, destination, true)) {
        DeleteFileW(part.c_str());
        return;
    }
    const DWORD replace = step.kind == SyncActionKind::CopyChanged ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!MoveFileExW(part.c_str(), finalPath.c_str(), replace)) {
        const WinError error = WinError::fromLastError();
        DeleteFileW(part.c_str());
        // The folder it was to replace was empty: it comes back as it was.
        if (replacesFolder)
            CreateDirectoryW(finalPath.c_str(), nullptr);
        addError(result, step, destination, error_of(step, {}, error));
        return;
    }
    ++result.filesCopied;
    result.bytesCopied += step.bytes;
    if (settings_.writes != nullptr) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExW(finalPath.c_str(), GetFileExInfoStandard, &data))
            settings_.writes->fileWritten(destination,
                                          static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow,
                                          filetime_value(data.ftLastWriteTime), std::nullopt);
        else
            settings_.writes->fileRemoved(destination);
    }
}

void SyncExecutor::renameFile(SyncResult& result, const SyncAction& step) {
    if (!pathAllowed(result, step, step.source) || !pathAllowed(result, step, step.target))
        return;
    const std::wstring oldPath = rightPath(step.source);
    const std::wstring newPath = rightPath(step.target);
    if (!makeParentOf(result, step, newPath))
        return;
    const std::wstring oldExtended = toExtendedLengthPath(oldPath);
    const std::wstring newExtended = toExtendedLengthPath(newPath);
    if (fold_case(step.source) == fold_case(step.target)) {
        respell(result, step, oldExtended, newExtended);
        return;
    }
    if (MoveFileExW(oldExtended.c_str(), newExtended.c_str(), MOVEFILE_COPY_ALLOWED)) {
        ++result.renamed;
        noteRenamed(oldPath, newPath);
        return;
    }
    const WinError moveError = WinError::fromLastError();
    // Never over an existing file: the move refused to replace it.
    if (!CopyFileExW(oldExtended.c_str(), newExtended.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS)) {
        addError(result, step, newPath, error_of(step, {}, moveError));
        return;
    }
    if (!DeleteFileW(oldExtended.c_str())) {
        addError(result, step, oldPath, error_of(step, {}, WinError::fromLastError()));
        return;
    }
    ++result.renamed;
    noteRenamed(oldPath, newPath);
}

// A rename that changes only the case of a name goes through a temporary
// name: some file systems report such a move done and keep the old spelling.
void SyncExecutor::respell(SyncResult& result, const SyncAction& step, const std::wstring& oldExtended,
                           const std::wstring& newExtended) {
    const std::wstring part = part_name_for(oldExtended);
    if (!MoveFileExW(oldExtended.c_str(), part.c_str(), 0)) {
        addError(result, step, toPlainPath(newExtended), error_of(step, {}, WinError::fromLastError()));
        return;
    }
    if (!MoveFileExW(part.c_str(), newExtended.c_str(), 0)) {
        const WinError error = WinError::fromLastError();
        MoveFileExW(part.c_str(), oldExtended.c_str(), 0);
        addError(result, step, toPlainPath(newExtended), error_of(step, {}, error));
        return;
    }
    ++result.renamed;
    noteRenamed(toPlainPath(oldExtended), toPlainPath(newExtended));
}

void SyncExecutor::deleteEntry(SyncResult& result, const SyncAction& step) {
    uint32_t seen = INVALID_FILE_ATTRIBUTES;
    if (!pathAllowed(result, step, step.target) || !targetAsExpected(result, step, seen))
        return;
    const std::wstring path = rightPath(step.target);
    const std::wstring extended = toExtendedLengthPath(path);
    const DWORD attributes = seen != INVALID_FILE_ATTRIBUTES ? seen : GetFileAttributesW(extended.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        addError(result, step, path, error_of(step, {}, WinError::fromLastError()));
        return;
    }
    if (removeEntry(result, step, path, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0))
        ++result.deleted;
}

void SyncExecutor::noteRenamed(const std::wstring& from, const std::wstring& to) {
    if (settings_.writes != nullptr)
        settings_.writes->fileRenamed(from, to);
}

bool SyncExecutor::removeEntry(SyncResult& result, const SyncAction& step, const std::wstring& path, bool folder) {
    const bool removed = deleteOrRecycle(result, step, path, folder);
    if (removed && settings_.writes != nullptr)
        settings_.writes->fileRemoved(path);
    return removed;
}

bool SyncExecutor::deleteOrRecycle(SyncResult& result, const SyncAction& step, const std::wstring& path, bool folder) {
    const std::wstring extended = toExtendedLengthPath(path);
    if (settings_.permanent || rightIsNetwork_) {
        if (!(folder ? RemoveDirectoryW(extended.c_str()) : DeleteFileW(extended.c_str()))) {
            addError(result, step, path, error_of(step, {}, WinError::fromLastError()));
            return false;
        }
        return true;
    }
    // A folder goes to the recycle bin only once empty, as a permanent
    // deletion would: what the plan did not list stays where it is.
    DWORD emptiness = ERROR_SUCCESS;
    if (folder && !folder_is_empty(extended, emptiness)) {
        addError(result, step, path, error_of(step, {}, WinError::fromCode(emptiness)));
        return false;
    }
    const RecycleOutcome outcome = move_to_recycle_bin(toPlainPath(extended));
    if (outcome.aborted) {
        addError(result, step, path, error_text(step, {}, 0, kAbortedRecycleMessage));
        return false;
    }
    if (!outcome.done) {
        addError(result, step, path, error_of(step, {}, WinError::fromCode(outcome.code)));
        return false;
    }
    return true;
}

}  // namespace sync
