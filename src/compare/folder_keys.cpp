/*
 * Gives names and folder paths comparable keys and hands out a small number for each distinct
 * folder path. folderOf remembers the number per parent entry, so a path is turned into a key once
 * for each parent, not for each file.
 */
#include "compare/folder_keys.h"

#include <cwctype>

std::wstring upperCased(std::wstring_view text) {
    std::wstring upper(text);
    for (wchar_t& c : upper) {
        // ASCII letters are converted by hand and so do not depend on the locale; towupper handles
        // the rest.
        if (c < 0x80)
            c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
        else
            c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
    }
    return upper;
}

FolderKeys::FolderKeys(bool ignoreCase) : ignoreCase_(ignoreCase) {
    numbers_.emplace(std::wstring(), kTopFolder);
}

std::wstring FolderKeys::key(std::wstring_view path) const {
    return ignoreCase_ ? upperCased(path) : std::wstring(path);
}

std::wstring FolderKeys::nameKey(const FF& entry) const {
    return key(entry.name);
}

uint32_t FolderKeys::folderOf(const FF& entry) {
    if (!entry.parent)
        return kTopFolder;
    const auto [it, added] = byParent_.try_emplace(entry.parent.get(), kTopFolder);
    if (added)
        it->second = numberOf(entry.parent->relPath);
    return it->second;
}

uint32_t FolderKeys::numberOf(std::wstring_view relPath) {
    // The size is read before the insertion: the constructor already stored the empty path as 0,
    // so the first new path gets 1.
    const auto [it, added] = numbers_.try_emplace(key(relPath), static_cast<uint32_t>(numbers_.size()));
    return it->second;
}

bool FolderKeys::find(std::wstring_view relPath, uint32_t& number) const {
    const auto it = numbers_.find(key(relPath));
    if (it == numbers_.end())
        return false;
    number = it->second;
    return true;
}
