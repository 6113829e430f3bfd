#pragma once
// Builds the folder-entry tree of an archive listing, one member path at a
// time, in the archive's order, as extracting the archive builds it on a
// disk: a name in a folder holds one entry. Folders merge by name and parent
// (made on the way when the archive has no entry of its own for them); a
// later file of a path takes the place of the earlier one, which the archive
// no longer holds once extracted. Like the extracting tools, a file never
// replaces a folder that holds members, and a member below a file (or a
// symbolic link) is left out, the file then not entered
// (not_entered_reason::kMembersBelowLeftOut); a folder member replaces a
// file, and a file an empty folder. A member
// below the level limit is left out, and the folder at the limit that holds
// it is not entered (not_entered_reason::kLevelLimit), so that a comparison
// never takes the archive for a whole one; without subfolders (a limit of 0)
// nothing is entered and no folder says so, as in a folder tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "file/archive_name_index.h"
#include "file/folder_entry.h"

struct ArchiveMember {
    std::wstring_view path;  // listed form, below the sub-path; folders end in '\'
    bool isFolder = false;
    uint64_t size = 0;
    bool timeValid = false;
    uint32_t time = 0;
    uint32_t date = 0;
};

class ArchiveTree {
public:
    static constexpr size_t kNoEntry = ArchiveNameIndex::kNotFound;

    enum class Placement {
        File,       // a new file entry, which then waits for its hash
        Folder,     // a folder, new or merged
        LeftOut,    // by the masks or the level limit
        NameTaken,  // a folder holding members, or a file on the way, has the name
    };
    struct Placed {
        Placement placement = Placement::LeftOut;
        size_t position = kNoEntry;  // File: where the entry is in the listing
    };

    // The entries already in `entries` are found again by name.
    ArchiveTree(std::vector<FFPtr>& entries, std::string excludeMasks, int32_t levelLimit);

    Placed insert(const ArchiveMember& member);
    // The position of the file listed at `path` (listed form, below the
    // sub-path), or kNoEntry when none is.
    size_t findFile(std::wstring_view path) const;

private:
    bool excluded(std::wstring_view name, bool isFolder) const;
    size_t append(FFPtr entry);
    FFPtr makeFolder(const FFPtr& parent, std::wstring_view name, uint32_t time, uint32_t date) const;

    std::vector<FFPtr>& entries_;
    std::string excludeMasks_;
    int32_t levelLimit_;
    ArchiveNameIndex names_;
    // Folders that some member passes through, listed or not: no file takes
    // their name. Folders already listed count as such.
    std::unordered_set<const FF*> holdingMembers_;
};
