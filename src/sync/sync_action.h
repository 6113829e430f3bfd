#pragma once
// One step of a synchronisation plan and the options a plan is built with.
// Paths are relative to a root, elements joined by backslashes, with no
// leading or trailing separator.
#include <cstdint>
#include <optional>
#include <string>

enum class SyncActionKind : int32_t {
    MkDir = 0,
    Rename = 1,
    CopyNew = 2,
    CopyChanged = 3,
    Delete = 4,
    Skip = 5,
};

// Why a Skip step leaves its entry alone.
namespace sync_note {
constexpr uint32_t None = 0;
constexpr uint32_t ReparsePoint = 1;
constexpr uint32_t HashUnresolved = 2;
// A hidden or system folder: listed but never entered, so nothing in it was
// compared; it is neither made, filled nor deleted.
constexpr uint32_t FolderNotEntered = 3;
// A folder to delete that holds a folder not entered: it would not be empty.
constexpr uint32_t HoldsFolderNotEntered = 4;
// As FolderNotEntered, for a folder at the last level the scan goes down to.
constexpr uint32_t FolderAtLevelLimit = 5;
// As FolderNotEntered, for a folder that is a link (junction, symbolic link):
// a synchronisation never follows one. A file that is a link is a
// ReparsePoint.
constexpr uint32_t LinkNotEntered = 6;
}  // namespace sync_note

// What a step expects to find at its target when it runs, as the comparison
// saw it; anything else means the target changed since and the step must not
// touch it.
enum class TargetExpectation : uint8_t {
    Unchecked = 0,
    Absent = 1,
    File = 2,    // a file of expectedSize bytes, last written at expectedWriteTime
    Folder = 3,  // a folder, emptied by the deletions planned before the step
};

struct SyncAction {
    SyncActionKind kind = SyncActionKind::Skip;
    // CopyNew, CopyChanged: below the source root. Rename: the present name
    // below the target root. Skip: the source-side entry, empty when there is
    // none. MkDir, Delete: empty.
    std::wstring source;
    // Below the target root: the folder to make, the file to write, the new
    // name, the entry to delete; for Skip the target-side entry, or the
    // source path again when there is none. A MkDir expecting a file, or a
    // copy expecting a folder, replaces that entry: a file and a folder of
    // one name.
    std::wstring target;
    uint64_t bytes = 0;  // CopyNew, CopyChanged: the source file's size
    uint32_t note = sync_note::None;
    TargetExpectation expect = TargetExpectation::Unchecked;
    uint64_t expectedSize = 0;
    uint64_t expectedWriteTime = 0;  // FILETIME, UTC
    // The expected file's index as the comparison listed it: another file
    // put in its place with the same size and time has another. 0 when the
    // listing gave none, and only size and time are checked.
    uint64_t expectedFileIndex = 0;
    // The expected file's change time as the comparison listed it: a file
    // made again under the name takes a new one even where it takes the
    // freed index too (Linux file systems under Wine give it at once), and
    // so does one rewritten with its write time set back. 0 when the listing
    // gave none.
    uint64_t expectedChangeTime = 0;
    // CopyNew, CopyChanged: the source file's last-write time as compared
    // (`bytes` is its size); 0 when not known, and the source is then
    // copied as it is found.
    uint64_t sourceWriteTime = 0;
    // CopyNew, CopyChanged: the source file's index as listed; 0 when not
    // known.
    uint64_t sourceFileIndex = 0;
    // CopyNew, CopyChanged: the source file's change time as listed; 0 when
    // not known.
    uint64_t sourceChangeTime = 0;
    // Rename of a file whose contents the comparison found equal to the
    // source's: the XXH3-64 hash of those contents. The file is renamed only
    // while it still holds them.
    bool hashExpected = false;
    uint64_t expectedHash = 0;
    // The XXH3-64 hashes of the contents the comparison recorded: of a
    // copy's source file, and of the file the step expects at its target
    // (an empty file's are known by its size). A file whose change time
    // moved since the listing, all else as listed, is the one compared only
    // while the contents read through the handle the step holds still hash
    // so; with none recorded it is not.
    std::optional<uint64_t> sourceContentHash;
    std::optional<uint64_t> expectedContentHash;

    bool operator==(const SyncAction&) const = default;
};

struct SyncPlanOptions {
    uint32_t update = 0;   // 0 mirror, anything else update
    bool content = false;  // judge files by size and content hash only
    bool ignoreDate = false;
    bool ignoreTime = false;
    bool ignoreSize = false;
    bool ignoreNameCase = false;  // the quick criterion does not compare names
    bool rightToLeft = false;     // the right side is the source
    // A pair that needs a content comparison not yet made is skipped rather
    // than taken as equal (quick criterion).
    bool skipUnresolved = false;
};
