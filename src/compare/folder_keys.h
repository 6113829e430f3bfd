#pragma once
// Keys that rename detection groups entries by: an entry's name and the
// relative path of its folder, both upper-cased when name case is ignored.
// Folder keys are numbered once, so that groups and votes compare numbers.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "file/folder_entry.h"

std::wstring upperCased(std::wstring_view text);

class FolderKeys {
public:
    // The folder key of every entry of the top folder.
    static constexpr uint32_t kTopFolder = 0;

    explicit FolderKeys(bool ignoreCase);

    bool ignoreCase() const { return ignoreCase_; }
    std::wstring nameKey(const FF& entry) const;
    // The number of the folder that holds the entry.
    uint32_t folderOf(const FF& entry);
    // The number of a folder's own path (a folder entry's relPath), as its
    // files' folderOf gives it.
    uint32_t numberOf(std::wstring_view relPath);
    // The same without numbering a path not seen yet; false then.
    bool find(std::wstring_view relPath, uint32_t& number) const;

private:
    std::wstring key(std::wstring_view path) const;

    bool ignoreCase_;
    std::unordered_map<std::wstring, uint32_t> numbers_;
    std::unordered_map<const FF*, uint32_t> byParent_;
};
