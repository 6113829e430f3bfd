#pragma once
// What the files of the executor share: the entry a step acts on, the access
// and sharing it is opened with, and the errors and skips a step reports.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "file/handle_facts.h"
#include "sync/sync_executor.h"
#include "sync/target_folders.h"
#include "util/kernel_handle.h"
#include "util/win_error.h"

namespace sync {

struct SyncExecutor::Entry {
    FileHandle handle;
    HandleFacts facts;
    bool exists = false;
};

namespace step_parts {

// The request would have to follow a reparse point.
inline constexpr uint32_t kErrorReparsePointEncountered = 4395;
inline constexpr const char* kChangedMessage = "changed since the comparison - left unchanged";
inline constexpr const char* kMalformedMessage = "path leaves the target folder - left unchanged";
inline constexpr const char* kReparseMessage = "path passes through a reparse point - left unchanged";
inline constexpr const char* kUnconfirmedMessage = "cannot tell where the path leads - left unchanged";
inline constexpr const char* kMovedMessage = "path led elsewhere when the step ran - left unchanged";
inline constexpr const char* kChangedWhileCopiedMessage = "changed while it was copied";
// Why a step went on with a file whose change time moved since the listing.
inline constexpr const char* kContentsAsComparedMessage =
    "its change time moved since the comparison, but the contents read now are those compared - done";
inline constexpr const char* kAbortedRecycleMessage = "recycle-bin delete aborted";
// Why a step is skipped when it comes to an entry that is a link.
inline constexpr const char* kLinkNotFollowedReason = "link not followed";
// Why the deletion of a folder is skipped that keeps such a link.
inline constexpr const char* kHoldsLinkReason = "holds a link not followed - kept";
inline constexpr const wchar_t* kPartMarker = L".corvanta-part.";

// Others may go on reading, writing, renaming or deleting an entry a step
// looks at, as they may with a file deleted by its path.
inline constexpr uint32_t kEntryShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
inline constexpr uint32_t kLookAccess = FILE_READ_ATTRIBUTES;
// Deleting an entry: a folder is listed first, to be sure it is empty.
inline constexpr uint32_t kDeleteAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY;
inline constexpr uint32_t kRenameAccess = DELETE | FILE_READ_ATTRIBUTES;
// A rename vouched for by the contents reads them through the handle it
// renames, and no one may write to the file meanwhile.
inline constexpr uint32_t kConfirmedRenameAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_READ_DATA;
inline constexpr uint32_t kConfirmedRenameShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
// The attributes a copy takes from its source, as the system's copy does.
inline constexpr uint32_t kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The access a step opens the file it expects with: where the comparison
// recorded its contents, they can be read through it should its change time
// have moved (a folder's list access is the same right).
inline uint32_t withContents(const SyncAction& step, uint32_t access) {
    return step.expect == TargetExpectation::File && step.expectedContentHash ? access | FILE_READ_DATA : access;
}

inline SyncError error_of(const SyncAction& step, uint32_t code) {
    const WinError error = WinError::fromCode(code);
    return SyncError{static_cast<int32_t>(step.kind), {}, error.code, error.text};
}

inline SyncError error_text(const SyncAction& step, uint32_t code, std::string message) {
    return SyncError{static_cast<int32_t>(step.kind), {}, code, std::move(message)};
}

// A step done but for the attributes its file was to get.
inline SyncError attributes_error(const SyncAction& step, const char* done, uint32_t code) {
    return error_text(step, code,
                      fmt::format("{}, but its attributes could not be set: {}", done, WinError::fromCode(code).text));
}

// The folder part and the name of a relative path.
inline std::pair<std::wstring_view, std::wstring_view> split_last(std::wstring_view relative) {
    const size_t slash = relative.find_last_of(L"\\/");
    if (slash == std::wstring_view::npos)
        return {std::wstring_view(), relative};
    return {relative.substr(0, slash), relative.substr(slash + 1)};
}

// The name a file is written or parked under before it takes its final
// name: beside it, so the final rename stays in one folder.
std::wstring part_name_for(std::wstring_view name);

}  // namespace step_parts

}  // namespace sync
