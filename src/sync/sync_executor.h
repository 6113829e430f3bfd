#pragma once
// Carries out a synchronisation plan between two roots: copies read from the
// left root, every change is made below the right root. A failing step is
// recorded and the run goes on; nothing is rolled back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sync/sync_action.h"
#include "sync/sync_write_listener.h"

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

struct SyncExecutorSettings {
    bool permanent = false;  // delete permanently instead of into the recycle bin
    SyncProgress progress;
    // Told of every file changed in the target; may be null.
    SyncWriteListener* writes = nullptr;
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
    void runStep(SyncResult& result, const SyncAction& step);
    void makeFolder(SyncResult& result, const SyncAction& step);
    void copyFile(SyncResult& result, const SyncAction& step);
    void renameFile(SyncResult& result, const SyncAction& step);
    void respell(SyncResult& result, const SyncAction& step, const std::wstring& oldExtended,
                 const std::wstring& newExtended);
    void deleteEntry(SyncResult& result, const SyncAction& step);
    // Puts a folder in the place of the file the step expects there.
    void replaceFileWithFolder(SyncResult& result, const SyncAction& step, const std::wstring& path);
    // Deletes a file or an empty folder, permanently or into the recycle bin
    // as the settings say; false with the error added.
    bool removeEntry(SyncResult& result, const SyncAction& step, const std::wstring& path, bool folder);
    // The deletion itself, without telling the listener.
    bool deleteOrRecycle(SyncResult& result, const SyncAction& step, const std::wstring& path, bool folder);
    void noteRenamed(const std::wstring& from, const std::wstring& to);
    // False (with the error added) when the step's path is malformed or
    // passes through a reparse point below the right root.
    bool pathAllowed(SyncResult& result, const SyncAction& step, const std::wstring& relative);
    // False (with the error added) when the target is not as the comparison
    // saw it. `seenAttributes` gets the attributes of a file found as
    // expected, else INVALID_FILE_ATTRIBUTES.
    bool targetAsExpected(SyncResult& result, const SyncAction& step, uint32_t& seenAttributes);
    // Creates the parent folder of a full path; false with the error added.
    bool makeParentOf(SyncResult& result, const SyncAction& step, const std::wstring& fullPath);
    std::wstring rightPath(const std::wstring& relative) const;
    std::wstring leftPath(const std::wstring& relative) const;

    std::wstring leftRoot_;
    std::wstring rightRoot_;
    SyncExecutorSettings settings_;
    bool rightIsNetwork_ = false;
    bool comInitialised_ = false;
};

}  // namespace sync
