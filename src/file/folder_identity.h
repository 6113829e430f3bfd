#pragma once
// What a folder is, whatever path led to it: a junction or symbolic link and
// its target give the same identity, so a scan can tell a link that leads
// back into its own ancestors.
#include <cstdint>
#include <optional>
#include <string>

struct FolderIdentity {
    uint32_t volumeSerial = 0;
    uint64_t fileIndex = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// The identity of the folder the path opens (links followed); none when it
// cannot be opened, as with a link whose target is gone.
std::optional<FolderIdentity> folderIdentity(const std::wstring& path);

// A folder's identity with its final path, as the system names the folder
// where it lies ("\\?\C:\dir"); the final path is empty where the system
// cannot give one (a volume mounted in a folder without a drive letter).
struct FolderPlace {
    FolderIdentity identity;
    std::wstring finalPath;
};

// The place of the folder the path opens (links followed), read through one
// handle; none when it cannot be opened.
std::optional<FolderPlace> folderPlace(const std::wstring& path);

// The final path of what the path opens (a file or a folder, links
// followed), with every name's end kept: a final path may leave out the dots
// and spaces that end names (Wine's does), and then names another folder
// ("R " given as "R"). The names of the path as given take the place of
// those of the final path from its end up, as far as the two agree but for
// such ends, and the path so formed must open the very object the path
// opens (else the final path as the system gives it, where that does).
// Empty where it cannot be opened, or no such path is found.
std::wstring keptFinalPath(const std::wstring& path);

// The file index alone of what the path opens (a file or a folder, links
// followed). Under Wine the volume serial number costs a disk read per
// request, the index does not: where many paths are compared with a few,
// unequal indexes settle most of them and only equal ones need the whole
// identity.
std::optional<uint64_t> fileIndex(const std::wstring& path);
