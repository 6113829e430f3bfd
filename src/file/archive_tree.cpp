#include "file/archive_tree.h"

#include <functional>
#include <limits>

#include "file/mask_match.h"
#include "util/str.h"

namespace {
constexpr wchar_t kSeparator = L'\\';
constexpr uint64_t kLargestSize32 = std::numeric_limits<int32_t>::max();
}  // namespace

size_t ArchiveTree::FolderKeyHash::operator()(const FolderKey& key) const {
    return std::hash<std::wstring>()(key.name) ^ (std::hash<const FF*>()(key.parent) * 31);
}

ArchiveTree::ArchiveTree(std::vector<FFPtr>& entries, std::string excludeMasks, int32_t levelLimit)
    : entries_(entries), excludeMasks_(std::move(excludeMasks)), levelLimit_(levelLimit) {
    for (const FFPtr& entry : entries_)
        if (entry && entry->isFolder())
            folders_.try_emplace(FolderKey{entry->parent.get(), entry->name}, entry);
}

bool ArchiveTree::excluded(std::wstring_view name, bool isFolder) const {
    if (excludeMasks_.empty())
        return false;
    std::wstring shown(name);
    if (matchesAnyMask(excludeMasks_, shown))
        return true;
    if (!isFolder)
        return false;
    shown.push_back(kSeparator);
    return matchesAnyMask(excludeMasks_, shown);
}

FF* ArchiveTree::append(FFPtr entry) {
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

FF* ArchiveTree::insert(const ArchiveMember& member) {
    const std::wstring_view path = member.path;
    const uint32_t time = member.timeValid ? member.time : 0;
    const uint32_t date = member.timeValid ? member.date : 0;
    FFPtr parent;
    size_t start = 0;
    for (int32_t level = 0; level <= levelLimit_ && start < path.size(); ++level) {
        const size_t end = path.find(kSeparator, start);
        const bool folderComponent = end != std::wstring_view::npos;
        const std::wstring name(path.substr(start, folderComponent ? end - start : std::wstring_view::npos));
        const size_t next = folderComponent ? end + 1 : path.size();
        if (excluded(name, folderComponent))
            return nullptr;

        if (folderComponent) {
            const auto found = folders_.find(FolderKey{parent.get(), name});
            if (found != folders_.end()) {
                const FFPtr& folder = found->second;
                const bool lastComponent = next >= path.size();
                // The archive's own entry for a folder made on the way brings its time.
                if (lastComponent && member.isFolder && member.timeValid) {
                    folder->time = time;
                    folder->date = date;
                }
                if (lastComponent)
                    return nullptr;
                parent = folder;
                start = next;
                continue;
            }
            auto folder = std::make_shared<FF>(FF::kFolderAttribute, time, date, 0, name.c_str(), 0, 0);
            folder->parent = parent;
            folder->relPath = parent ? parent->relPath + kSeparator + name : name;
            folders_.emplace(FolderKey{parent.get(), name}, folder);
            append(folder);
            parent = std::move(folder);
            start = next;
            continue;
        }

        const uint64_t size = member.size;
        const int32_t size32 = size >= 1 && size <= kLargestSize32 ? static_cast<int32_t>(size) : 0;
        auto file = std::make_shared<FF>(0u, time, date, size32, name.c_str(), size, 0);
        file->parent = parent;
        return append(std::move(file));
    }
    return nullptr;
}
