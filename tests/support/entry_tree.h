#pragma once
// Folder entries for the matching tests, made from paths as a scan would list
// them: "Sub\\a.txt" gives the file and, once, its folder "Sub" (with its
// relative path); a path ending in a backslash is a folder of its own.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "file/folder_entry.h"

struct EntryPlan {
    std::wstring path;
    uint64_t size = 1;
    uint32_t date = packDateWord(2024, 3, 1);
    uint32_t time = packTimeWord(12, 0, 0);
};

class EntryTree {
public:
    static constexpr uint32_t kFolder = 0x10;
    static constexpr uint32_t kFile = 0x20;

    EntryTree() = default;
    explicit EntryTree(std::initializer_list<EntryPlan> plans) {
        for (const EntryPlan& plan : plans)
            add(plan);
    }

    FFPtr add(const EntryPlan& plan) {
        std::wstring_view path = plan.path;
        const bool folder = !path.empty() && path.back() == L'\\';
        if (folder)
            path.remove_suffix(1);
        const size_t slash = path.rfind(L'\\');
        FFPtr parent = slash == std::wstring_view::npos ? nullptr : folderAt(path.substr(0, slash));
        const std::wstring name(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
        if (folder)
            return folderAt(path);
        auto entry = std::make_shared<FF>(kFile, plan.time, plan.date, static_cast<int32_t>(plan.size), name.c_str(),
                                          plan.size, 0);
        entry->parent = std::move(parent);
        entries.push_back(entry);
        return entry;
    }

    // The folder entry of a relative path, listed on first use.
    FFPtr folderAt(std::wstring_view relPath) {
        const auto found = folders_.find(std::wstring(relPath));
        if (found != folders_.end())
            return found->second;
        const size_t slash = relPath.rfind(L'\\');
        FFPtr parent = slash == std::wstring_view::npos ? nullptr : folderAt(relPath.substr(0, slash));
        const std::wstring name(slash == std::wstring_view::npos ? relPath : relPath.substr(slash + 1));
        auto folder = std::make_shared<FF>(kFolder, packTimeWord(9, 0, 0), packDateWord(2024, 1, 1), 0, name.c_str(),
                                           0, 0);
        folder->parent = std::move(parent);
        folder->relPath = relPath;
        folders_.emplace(std::wstring(relPath), folder);
        entries.push_back(folder);
        return folder;
    }

    std::vector<FFPtr> entries;

private:
    std::map<std::wstring, FFPtr> folders_;
};

// "Sub\\a.txt", or "a.txt" at the top; folders end in a backslash.
inline std::wstring pathOf(const FF& entry) {
    std::wstring path = entry.parent ? entry.parent->relPath + L"\\" + entry.name : entry.name;
    if (entry.isFolder())
        path += L'\\';
    return path;
}
