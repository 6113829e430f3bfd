/*
 * Deletes a tree depth first: the root, then each entry found, is checked for the reparse point
 * mark, and only a folder without it is emptied by recursion. Emptying comes before remove_entry
 * because RemoveDirectoryW takes only an empty folder. One reading of the attributes decides both
 * steps.
 */
#include "file/tree_removal.h"

#include <windows.h>

#include "util/kernel_handle.h"

namespace file_tree {

namespace {

bool is_dot_entry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A link is removed as the kind of entry it is; a read-only mark would
// stop the removal, so it goes first.
void remove_entry(const std::wstring& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!RemoveDirectoryW(path.c_str()) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            DeleteFileW(path.c_str());
    } else {
        DeleteFileW(path.c_str());
    }
}

void remove_contents(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const FindHandle search(
        FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
    if (!search)
        return;
    do {
        // The "*" pattern also yields "." and "..": following them would recurse into this same
        // folder or climb to its parent.
        if (is_dot_entry(entry.cFileName))
            continue;
        const std::wstring path = folder + L"\\" + entry.cFileName;
        const DWORD attributes = entry.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            remove_contents(path);
        remove_entry(path, attributes);
    } while (FindNextFileW(search.get(), &entry));
}

}  // namespace

void remove_tree_not_following_links(const std::wstring& path) {
    std::wstring folder = path;
    // With a trailing separator, Windows would resolve a link to the folder behind it;
    // "C:\t\link\" becomes "C:\t\link", so the attributes are the link's own.
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        remove_contents(folder);
    remove_entry(folder, attributes);
}

}  // namespace file_tree
