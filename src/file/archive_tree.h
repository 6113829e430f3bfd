#pragma once
// Builds the folder-entry tree of an archive listing, one member path at a
// time: folders are merged by name and parent (made on the way when the
// archive has no entry of its own for them), files never are.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    // The folders already in `entries` are found again by name.
    ArchiveTree(std::vector<FFPtr>& entries, std::string excludeMasks, int32_t levelLimit);

    // The new file entry, which then waits for its hash; null for a folder,
    // for a member left out by the masks or the level limit.
    FF* insert(const ArchiveMember& member);

private:
    struct FolderKey {
        const FF* parent;
        std::wstring name;
        bool operator==(const FolderKey&) const = default;
    };
    struct FolderKeyHash {
        size_t operator()(const FolderKey& key) const;
    };

    bool excluded(std::wstring_view name, bool isFolder) const;
    FF* append(FFPtr entry);

    std::vector<FFPtr>& entries_;
    std::string excludeMasks_;
    int32_t levelLimit_;
    std::unordered_map<FolderKey, FFPtr, FolderKeyHash> folders_;
};
