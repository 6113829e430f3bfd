#include "item/folder_tree_listing.h"

#include "file/mask_match.h"
#include "util/status_io.h"

namespace {

constexpr uint32_t kHiddenOrSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

bool taken(const FF& entry, const FolderTreeRequest& request) {
    if (entry.isFolder()) {
        if (entry.isDotOrDotDot())
            return false;
    } else if (!request.includeMasks.empty() && !matchesAnyMask(request.includeMasks, entry.namePath)) {
        return false;
    }
    return request.excludeMasks.empty() || !matchesAnyMask(request.excludeMasks, entry.namePath);
}

bool listFolder(const FolderTreeRequest& request, const std::filesystem::path& folder, int32_t levels,
                const FFPtr& parent, std::vector<FFPtr>& output) {
    if (request.status != nullptr && request.status->poll())
        return false;
    std::vector<FFPtr> listed;
    {
        const std::unique_ptr<IFindFile> find = request.openFind((folder / L"*").native());
        for (; find->isValid(); find->next()) {
            FFPtr entry = find->entry();
            if (!entry || !taken(*entry, request))
                continue;
            entry->parent = parent;
            if (entry->isFolder() && levels > 0)
                entry->relPath = parent ? parent->relPath + L"\\" + entry->name : entry->name;
            listed.push_back(std::move(entry));
        }
    }
    for (FFPtr& entry : listed) {
        output.push_back(entry);
        if (entry->isFolder() && levels > 0 && (entry->attributes & kHiddenOrSystem) == 0)
            if (!listFolder(request, folder / entry->name, levels - 1, entry, output))
                return false;
    }
    return true;
}

}  // namespace

bool listFolderTree(const FolderTreeRequest& request, std::vector<FFPtr>& output) {
    std::vector<FFPtr> listed;
    if (!listFolder(request, request.root, request.levels, nullptr, listed))
        return false;
    output.insert(output.end(), listed.begin(), listed.end());
    return true;
}
