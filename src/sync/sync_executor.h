#pragma once
// Carries out a synchronisation plan between two roots: copies read from the
// left root, every change is made below the right root. A failing step is
// recorded and the run goes on; nothing is rolled back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sync/sync_action.h"
#include "sync/part_copy.h"
#include "sync/pending_deletions.h"
#include "sync/sync_write_listener.h"
#include "sync/target_folders.h"

namespace sync {

struct SyncError {
    int32_t kind = 0;  // the SyncActionKind of the failed step; kRootsError for the roots
    std::wstring path;
    uint32_t code = 0;  // Windows error code or HRESULT; 0 when there is none
    std::string message;
};

// The kind of the one error that refuses a whole run because of its roots.
inline constexpr int32_t kRootsError = -1;

struct SyncResult {
    uint64_t dirsCreated = 0;
    uint64_t filesCopied = 0;
    uint64_t renamed = 0;
    uint64_t deleted = 0;
    uint64_t skipped = 0;
    uint64_t bytesCopied = 0;
    bool deletionsPermanentOnNetwork = false;
    bool aborted = false;
    std::vector<SyncError> errors;
};

// Asked before each step with its index, the number of steps and the step;
// false stops the run there.
using SyncProgress = std::function<bool(uint64_t index, uint64_t count, const SyncAction& step)>;

// Moments at which tests change the file system as someone else could while
// a run acts; unset in a real run.
struct SyncExecutorHooks {
    // A copy's source is open and its size and time were read; no byte of it
    // was read yet.
    std::function<void(const SyncAction& step)> copyStarted;
    // A step's folder and entry were checked; the step changes them next.
    std::function<void(const SyncAction& step)> beforeChange;
};

struct SyncExecutorSettings {
    bool permanent = false;  // delete permanently instead of into the recycle bin
    SyncProgress progress;
    // Told of every file changed in the target; may be null.
    SyncWriteListener* writes = nullptr;
    SyncExecutorHooks hooks;
};

class SyncExecutor {
public:
    SyncExecutor(std::wstring leftRoot, std::wstring rightRoot, SyncExecutorSettings settings);
    ~SyncExecutor();
    SyncExecutor(const SyncExecutor&) = delete;
    SyncExecutor& operator=(const SyncExecutor&) = delete;

    // Runs the plan in order; call once.
    SyncResult execute(const std::vector<SyncAction>& plan);

    // Logs the error and appends it to the result.
    void addError(SyncResult& result, const SyncAction& step, const std::wstring& path, SyncError error);

    bool rightIsNetwork() const { return rightIsNetwork_; }
    bool comInitialised() const { return comInitialised_; }

private:
    // An entry of the target tree, open through its checked folder.
    struct Entry;

    void runStep(SyncResult& result, const SyncAction& step);
    void makeFolder(SyncResult& result, const SyncAction& step);
    void copyFile(SyncResult& result, const SyncAction& step);
    void renameFile(SyncResult& result, const SyncAction& step);
    // A rename that changes only the case of a name, inside one folder.
    void respell(SyncResult& result, const SyncAction& step, HANDLE folder, Entry& entry, std::wstring_view newName);
    // A rename the file system cannot make (another volume below the root):
    // a copy under the new name, then the old name deleted.
    bool moveByCopy(SyncResult& result, const SyncAction& step, HANDLE oldFolder, Entry& entry, HANDLE newFolder,
                    std::wstring_view newName);
    void deleteEntry(SyncResult& result, const SyncAction& step);
    // Puts a folder in the place of the file the step expects there.
    void replaceFileWithFolder(SyncResult& result, const SyncAction& step);
    // When a deletion is confirmed: before the step goes on (it needs the
    // name free), or with the other deletions of its folder.
    enum class DeletionCheck : uint8_t { Now, Later };
    // Deletes the step's target, open as `entry` inside the folder `parent`
    // open as `folder` (a file or an empty folder), permanently or into the
    // recycle bin as the settings say, and tells the listener; false with the
    // error added.
    bool removeEntry(SyncResult& result, const SyncAction& step, std::wstring_view parent, HANDLE folder, Entry& entry,
                     DeletionCheck check);
    // Confirms the deletions waiting: one found not made is an error and no
    // longer counted.
    void confirmDeletions(SyncResult& result);
    void noteRenamed(const std::wstring& from, const std::wstring& to);
    void hookBeforeChange(const SyncAction& step) const;
    // Whether the folder open as `folder` is still found at `relative`: where
    // the system renames by path after all (Wine does), a failure there may
    // come from a folder on the way replaced meanwhile.
    bool folderStillAt(HANDLE folder, std::wstring_view relative) const;
    // False (with the error added on `path`) when the relative path is
    // malformed.
    bool wellFormed(SyncResult& result, const SyncAction& step, const std::wstring& relative, const std::wstring& path);
    // The folder `relative`, held; null with the error added on `path` when
    // it cannot be reached or is not safe to act in.
    HANDLE reachFolder(SyncResult& result, const SyncAction& step, std::wstring_view relative, bool create,
                       const std::wstring& path);
    // Opens `name` inside `folder` (reached as `folderPath`) with `access`;
    // false with the error added when it is a link, or cannot be opened for
    // another reason than being absent.
    bool lookAt(SyncResult& result, const SyncAction& step, std::wstring_view folderPath, HANDLE folder,
                std::wstring_view name, uint32_t access, const std::wstring& path, Entry& entry);
    // Opens the entry `relative` to rename or delete it, through its folder,
    // which it returns; null with the error added. `entry` may be absent.
    HANDLE reachEntry(SyncResult& result, const SyncAction& step, std::wstring_view relative, uint32_t access,
                      const std::wstring& path, Entry& entry);
    // False (with the error added) when the entry is not as the comparison
    // saw it.
    bool asExpected(SyncResult& result, const SyncAction& step, const Entry& entry, const std::wstring& path);
    std::wstring rightPath(std::wstring_view relative) const;
    std::wstring leftPath(std::wstring_view relative) const;

    std::wstring leftRoot_;
    std::wstring rightRoot_;
    SyncExecutorSettings settings_;
    bool rightIsNetwork_ = false;
    bool comInitialised_ = false;
    std::unique_ptr<TargetFolders> folders_;
    CopyBuffer copyBuffer_;
    PendingDeletions pendingDeletions_;
};

}  // namespace sync
