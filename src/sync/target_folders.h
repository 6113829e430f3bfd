#pragma once
// The folders of the target tree that steps act in, reached from the target
// root one element at a time, each opened through the handle of the folder
// above it without following links, and each listed there as what was opened
// and not as a link (which catches a link the file system opened as its
// target); the folder reached must also lie below the root's final path.
// Every folder reached stays open without delete sharing, so no other
// program can rename, move or replace it by a link while steps act in it;
// a step that renames or deletes a folder first lets go of it and of all
// below it.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "file/folder_listing.h"
#include "file/handle_facts.h"
#include "util/kernel_handle.h"

namespace sync {

// Why a path below the root may not be used.
enum class PathRefusal : uint8_t {
    None,
    Failed,       // a Windows error: missing, a file in a folder's place, access denied
    ThroughLink,  // a link, junction or other reparse point, or a place outside the root
    Unconfirmed,  // where the handle lies could not be found out
};

struct FolderReach {
    HANDLE folder = INVALID_HANDLE_VALUE;  // held by TargetFolders
    PathRefusal refusal = PathRefusal::None;
    uint32_t code = 0;  // the Windows error of a refusal
    // The folders the reach made, by their relative paths, outermost first;
    // a refused reach may have made some before it was refused.
    std::vector<std::wstring> made;
};

class TargetFolders {
public:
    // Opens the root (a link as the root is followed: the user chose it).
    // When it cannot be opened, or its final path is not known, every reach
    // fails with that error.
    explicit TargetFolders(const std::wstring& root);

    // The folder `relative` (elements joined by backslashes, empty for the
    // root), opening what is not held yet; `create` makes missing folders.
    // The handle stays valid until the folder is let go.
    FolderReach reach(std::wstring_view relative, bool create);

    // True when the listing of the folder `relative`, reached and open as
    // `folder`, shows `name` as the object `object` describes and not as a
    // link. The listing read when the folder was first asked is trusted
    // where it agrees: an index it saw at that name belongs to an object
    // that lay there, inside the folder; anything else asks the folder
    // again.
    bool shows(std::wstring_view relative, HANDLE folder, std::wstring_view name, const HandleFacts& object);

    // The final path of the folder `relative` once reached (the root's final
    // path and the relative path, as every folder on the way was checked to
    // be no link); names may differ in case from the folder's own.
    std::wstring finalPathOf(std::wstring_view relative) const;

    // Lets go of the folder `relative` and of every folder held below it.
    void release(std::wstring_view relative);

    // Lets go of every folder but the root once more are held than
    // kHeldFolderLimit; called between steps, never while a step holds a
    // handle it reached.
    void bound();

private:
    // A folder's entries by their names with case folded.
    struct Listing {
        bool read = false;
        bool whole = false;  // false: the listing failed or was too long
        std::unordered_map<std::wstring, ListedEntry> entries;
    };
    struct Held {
        FileHandle handle;
        Listing listing;
    };

    // Whether the object open as `handle` lies below the root by its final
    // path.
    PathRefusal placeOf(HANDLE handle, uint32_t& code) const;
    void read(Listing& listing, HANDLE folder);
    void forget(Listing& listing);

    FileHandle root_;
    std::wstring rootFinal_;
    uint32_t rootError_ = 0;
    Listing rootListing_;
    // By relative path with case folded, as the file system finds names.
    std::unordered_map<std::wstring, Held> held_;
    size_t listedEntries_ = 0;
};

// The most folders held at once: a plan visits its folders in display order,
// and deletions from the deepest up, so it comes back to one folder many steps
// later; each held folder is a handle and its path.
inline constexpr size_t kHeldFolderLimit = 4096;

// The most listed entries kept at once, over all folders held: each is a name
// and an index.
inline constexpr size_t kListedEntryLimit = 1 << 18;

// The access and sharing of every folder a step acts in: listing and
// traversing, and no one may rename or delete it while it is held.
inline constexpr uint32_t kHeldFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
inline constexpr uint32_t kHeldFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace sync
