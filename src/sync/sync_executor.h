#pragma once
// Carries out a synchronisation plan between two roots: copies read from the
// left root, every change is made below the right root. A failing step is
// recorded and the run goes on; nothing is rolled back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync/own_change_times.h"
#include "sync/part_copy.h"
#include "sync/pending_deletions.h"
#include "sync/sync_action.h"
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

// A step the run left alone when it came to it, and why; it counts as
// skipped.
struct SyncSkip {
    int32_t kind = 0;  // the SyncActionKind of the step
    std::wstring path;
    std::string reason;
};

// A step that went on with a file whose change time had moved since the
// comparison, all else as listed: the contents read through the handle the
// step held were those the comparison recorded.
struct SyncNote {
    int32_t kind = 0;  // the SyncActionKind of the step
    std::wstring path;
    std::string text;
};

struct SyncResult {
    uint64_t dirsCreated = 0;
    uint64_t filesCopied = 0;
    uint64_t renamed = 0;
    uint64_t deleted = 0;
    uint64_t skipped = 0;
    // Deletions found made already (by another program, or another run on
    // the same target): not this run's, and no error.
    uint64_t alreadyGone = 0;
    uint64_t bytesCopied = 0;
    bool deletionsPermanentOnNetwork = false;
    bool aborted = false;
    std::vector<SyncError> errors;
    std::vector<SyncSkip> skips;  // in the order met; planned skips are not among them
    std::vector<SyncNote> notes;  // in the order met
    std::vector<std::wstring> gone;  // the paths counted in alreadyGone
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
    // Every check on the step's handles was made: a rename, a replacing
    // rename or a deletion into the recycle bin comes next (what still goes
    // by a path is looked at again first).
    std::function<void(const SyncAction& step)> acting;
    // A case-only rename moved its file to a temporary name; the new name
    // comes next.
    std::function<void(const SyncAction& step)> halfRespelt;
};

// System calls a test may stand in for, to see a step take a way that the
// file system under test never offers (a rename across volumes, attributes
// refused); the system's own when unset. Each answers 0 or a Windows error.
struct SyncExecutorCalls {
    std::function<uint32_t(HANDLE object, HANDLE folder, std::wstring_view name, bool replace)> renameInto;
    std::function<uint32_t(HANDLE file, uint32_t attributes)> setAttributes;
};

struct SyncExecutorSettings {
    bool permanent = false;  // delete permanently instead of into the recycle bin
    SyncProgress progress;
    // Told of every file changed in the target; may be null.
    SyncWriteListener* writes = nullptr;
    SyncExecutorHooks hooks;
    SyncExecutorCalls calls;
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

    // What the comparison listed of a file a step reads or acts on.
    struct ListedFile {
        uint64_t size = 0;
        uint64_t writeTime = 0;
        uint64_t fileIndex = 0;   // 0 when the listing gave none
        uint64_t changeTime = 0;  // 0 when the listing gave none
    };

private:
    // An entry of the target tree, open through its checked folder.
    struct Entry;

    void runStep(SyncResult& result, const SyncAction& step);
    void makeFolder(SyncResult& result, const SyncAction& step);
    void copyFile(SyncResult& result, const SyncAction& step);
    // Opens a copy's source, not following a link, and checks it against
    // what the comparison saw; false with the error or skip added.
    // `contentsToConfirm` is set when only the source's change time moved:
    // the bytes the copy reads must then hash as the comparison recorded.
    bool openSource(SyncResult& result, const SyncAction& step, FileHandle& source, HandleFacts& facts,
                    bool& contentsToConfirm);
    // True when the name a copy replaces still holds the file `present`
    // found there before the copy, as it was; false with the error or skip
    // added.
    bool stillAsFound(SyncResult& result, const SyncAction& step, std::wstring_view parent, HANDLE folder,
                      std::wstring_view name, const Entry& present);
    void renameFile(SyncResult& result, const SyncAction& step);
    // The hash of the contents of the file a step holds open as `entry`
    // (with read access), when they are still those the comparison recorded
    // (`recorded`); none with the error added. A file that held still while
    // it was read and hashes otherwise gives the listener its new hash.
    std::optional<uint64_t> contentsAsCompared(SyncResult& result, const SyncAction& step, const Entry& entry,
                                               const std::wstring& path, uint64_t recorded);
    // A rename that changes only the case of a name, inside one folder.
    void respell(SyncResult& result, const SyncAction& step, HANDLE folder, Entry& entry, std::wstring_view newName,
                 std::optional<uint64_t> hash);
    // A rename the file system cannot make (another volume below the root):
    // a copy under the new name, then the old name deleted.
    bool moveByCopy(SyncResult& result, const SyncAction& step, HANDLE oldFolder, Entry& entry, HANDLE newFolder,
                    std::wstring_view newName, std::optional<uint64_t> hash);
    // After a rename the system refused with `error`: true when the file
    // stands under its new name all the same; else false with the error
    // added, which also says where the file no longer is when its old
    // folder does not list it under its old name either. Where the system
    // renames by path (Wine does), a folder swapped for a link meanwhile can
    // take the file elsewhere before the call fails.
    bool refusedRenameLanded(SyncResult& result, const SyncAction& step, uint32_t error, HANDLE oldFolder,
                             std::wstring_view oldName, HANDLE newFolder, std::wstring_view newName,
                             const HandleFacts& object);
    // True when the held folder `folder` lists `name` as the object renamed
    // there; false with the error naming both paths of the step added.
    bool landedAt(SyncResult& result, const SyncAction& step, HANDLE folder, std::wstring_view name,
                  const HandleFacts& object);
    // True when `name` in the folder `parent`, held as `folder`, is still
    // the object `object` describes, by its handle and by its path.
    bool stillAt(std::wstring_view parent, HANDLE folder, std::wstring_view name, const HandleFacts& object) const;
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
    // Before the shell recycles the entry by its path: the path still leads
    // to it, and a folder is still empty; false with the error added.
    bool recyclable(SyncResult& result, const SyncAction& step, std::wstring_view parent, HANDLE folder,
                    const Entry& entry);
    // Confirms the deletions waiting: one found not made is an error and no
    // longer counted.
    void confirmDeletions(SyncResult& result);
    // Tells the listener; with the hash the rename read, the file's row is
    // written anew rather than moved.
    void noteRenamed(const std::wstring& from, const std::wstring& to, const HandleFacts& facts,
                     std::optional<uint64_t> hash);
    void hookBeforeChange(const SyncAction& step) const;
    void hookActing(const SyncAction& step) const;
    uint32_t renameInto(HANDLE object, HANDLE folder, std::wstring_view name, bool replace) const;
    uint32_t setAttributes(HANDLE file, uint32_t attributes) const;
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
    // Opens `name` inside `folder` (reached as `folderPath`) with `access`
    // and `share`; false with the error added when it cannot be opened for
    // another reason than being absent or lies on a path through a link, and
    // with the step skipped when it is itself a link to a file elsewhere.
    bool lookAt(SyncResult& result, const SyncAction& step, std::wstring_view folderPath, HANDLE folder,
                std::wstring_view name, uint32_t access, uint32_t share, const std::wstring& path, Entry& entry);
    // Opens the entry `relative` to rename or delete it, through its folder,
    // which it returns; null with the error or skip added. `entry` may be
    // absent.
    HANDLE reachEntry(SyncResult& result, const SyncAction& step, std::wstring_view relative, uint32_t access,
                      uint32_t share, const std::wstring& path, Entry& entry);
    // Whether the change time found on the object open as `object` still is
    // the one listed (0 when none was), for an object whose size, write time
    // and index are as listed, or the one a step of this run left on it
    // (through another of its names, or by renaming it). Any other is a
    // change, however many names the file has.
    bool changeTimeHolds(uint64_t listed, const HandleFacts& facts, HANDLE object) const;
    // How a file found, open as `object`, stands to what the comparison
    // listed of it.
    enum class Likeness : uint8_t {
        AsListed,
        ChangeTimeMoved,  // all else as listed: only its contents can tell
        Changed,
    };
    Likeness likeness(const ListedFile& listed, const HandleFacts& facts, HANDLE object) const;
    // Whether the object found, open as `object`, is the file, folder or
    // nothing the step expects there, as the comparison saw it.
    bool asCompared(const SyncAction& step, const HandleFacts& facts, HANDLE object) const;
    // Before one name of the file open as `file` is deleted, renamed or
    // replaced: where it has others (hard links), their change time moves
    // with it, and a renamed file's own moves. Where a later step of the plan
    // comes to the file again, what identifies it, so that the change time
    // the step leaves can be read back once it is done.
    enum class NameGoes : uint8_t { Dropped, Renamed };
    struct NameGoing {
        uint32_t volume = 0;
        uint64_t index = 0;
    };
    std::optional<NameGoing> nameGoing(HANDLE file, const HandleFacts& facts, NameGoes how) const;
    // Once the step is done: the change time it left, read through `file`
    // (the renamed file's handle, still open) or, where the step let go of
    // the file, through a handle opened by its index. One that cannot be
    // read back is no longer taken for the run's.
    void nameGone(const std::optional<NameGoing>& going, HANDLE file);
    // False (with the error added) when the entry is not as the comparison
    // saw it; a file whose change time alone moved is when its contents,
    // read through the entry's handle, still hash as the comparison recorded
    // (the result then says so).
    bool asExpected(SyncResult& result, const SyncAction& step, const Entry& entry, const std::wstring& path);
    // Says why the step running went on, once it is done: a step that then
    // fails did not go on.
    void note(const SyncAction& step, const std::wstring& path, const char* text);
    // Counts the step as skipped and says why.
    void skip(SyncResult& result, const SyncAction& step, const std::wstring& path, const char* reason);
    // Skips a step on the target entry `relative`, a link to a file
    // elsewhere: it stays, and the folders above it are kept.
    void skipLink(SyncResult& result, const SyncAction& step, std::wstring_view relative, const std::wstring& path);
    // Whether a link skipped lies below the target folder `relative`.
    bool holdsSkippedLink(std::wstring_view relative) const;
    // The left root's final path, read once; null with `code` set when it
    // cannot be read.
    const std::wstring* leftFinal(uint32_t& code);
    // Where `relative` lies below a root, as messages name it.
    std::wstring rightPath(std::wstring_view relative) const;
    std::wstring leftPath(std::wstring_view relative) const;
    // The path that opens `relative` below a root: the root's extended-length
    // form, formed once, and the relative path as it stands, whose names
    // would otherwise be formed again (Wine drops the dot that ends a
    // folder's name).
    std::wstring rightOpenPath(std::wstring_view relative) const;
    std::wstring leftOpenPath(std::wstring_view relative) const;

    std::wstring leftRoot_;
    std::wstring rightRoot_;
    std::wstring leftOpenRoot_;
    std::wstring rightOpenRoot_;
    SyncExecutorSettings settings_;
    bool rightIsNetwork_ = false;
    bool comInitialised_ = false;
    std::unique_ptr<TargetFolders> folders_;
    CopyBuffer copyBuffer_;
    PendingDeletions pendingDeletions_;
    // The relative paths of the target links skipped, case folded.
    std::set<std::wstring> skippedLinks_;
    // The folders the step running made, as messages name them, and whether
    // an error of the step said so (the step failed).
    std::vector<std::wstring> madeInStep_;
    // Why the step running went on, said once it is done.
    std::vector<SyncNote> stepNotes_;
    bool madeNoted_ = false;
    // The change times the steps left on files a later step comes to.
    OwnChangeTimes ownChangeTimes_;
    // The left root, held to open a file of it by its index; opened when
    // first needed.
    FileHandle leftSearchRoot_;
    bool leftSearchRootOpened_ = false;
    bool leftFinalRead_ = false;
    std::wstring leftFinal_;
    uint32_t leftFinalCode_ = 0;
};

}  // namespace sync
