#pragma once
// A whole folder as its listing shows it, read through a handle of the
// folder: the index of each entry, and which entries are links.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include <windows.h>

struct ListedEntry {
    uint64_t index = 0;  // 0 where the file system lists none (FAT)
    bool link = false;   // a link, junction or other reparse point
};

// Calls `each` for every entry of the folder open as `folder` but "." and
// "..", through a listing handle of its own. False when the listing failed
// or the folder holds more than `limit` entries (`each` may have been called
// for some).
bool list_folder(HANDLE folder, size_t limit,
                 const std::function<void(std::wstring_view name, const ListedEntry& entry)>& each);
