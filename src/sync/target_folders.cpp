#include "sync/target_folders.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "file/handle_facts.h"
#include "file/long_path.h"
#include "file/open_below.h"
#include "sync/path_case.h"

namespace sync {

namespace {

// The folded keys of the folders on the way: "a", "a\b", "a\b\c".
std::vector<std::wstring> keys_of(std::wstring_view relative) {
    std::vector<std::wstring> keys;
    const std::wstring folded = fold_case(relative);
    for (size_t i = 0; i <= folded.size(); ++i) {
        if (i == folded.size() || isPathSeparator(folded[i])) {
            if (i > 0)
                keys.push_back(folded.substr(0, i));
        }
    }
    return keys;
}

// An element that is a file where a folder is needed: to make it, the name
// is taken; to pass through it, there is no such folder.
uint32_t reach_error_code(uint32_t code, bool create) {
    if (code == ERROR_DIRECTORY)
        return create ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND;
    if (code == ERROR_FILE_NOT_FOUND)
        return ERROR_PATH_NOT_FOUND;
    return code;
}

}  // namespace

TargetFolders::TargetFolders(const std::wstring& root) {
    std::wstring extended;
    try {
        extended = toExtendedLengthPath(root);
    } catch (const std::exception&) {
        rootError_ = ERROR_INVALID_NAME;
        return;
    }
    root_.reset(CreateFileW(extended.c_str(), kHeldFolderAccess, kHeldFolderShare, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!root_) {
        rootError_ = GetLastError();
        return;
    }
    rootFinal_ = final_path_of(root_.get(), rootError_);
    if (rootError_ != ERROR_SUCCESS)
        root_.reset();
}

PathRefusal TargetFolders::placeOf(HANDLE handle, uint32_t& code) const {
    const std::wstring path = final_path_of(handle, code);
    if (path.empty())
        return PathRefusal::Unconfirmed;
    code = ERROR_SUCCESS;
    return final_path_within(path, rootFinal_) ? PathRefusal::None : PathRefusal::ThroughLink;
}

FolderReach TargetFolders::reach(std::wstring_view relative, bool create) {
    FolderReach result;
    if (!root_) {
        result.refusal = PathRefusal::Failed;
        result.code = rootError_;
        return result;
    }
    const std::vector<std::wstring> keys = keys_of(relative);
    // The deepest folder on the way that is held already.
    size_t start = keys.size();
    while (start > 0 && held_.find(keys[start - 1]) == held_.end())
        --start;
    HANDLE folder = start == 0 ? root_.get() : held_[keys[start - 1]].handle.get();
    for (size_t i = start; i < keys.size(); ++i) {
        const size_t nameStart = i == 0 ? 0 : keys[i - 1].size() + 1;
        const std::wstring_view name = relative.substr(nameStart, keys[i].size() - nameStart);
        BelowOpen opened =
            open_below(folder, name, kHeldFolderAccess, kHeldFolderShare,
                       create ? BelowDisposition::OpenOrCreate : BelowDisposition::Open, BelowKind::Folder);
        if (opened.created)
            result.made.emplace_back(relative.substr(0, keys[i].size()));
        uint32_t code = opened.error;
        std::optional<HandleFacts> facts;
        if (opened.handle)
            facts = handle_facts(opened.handle.get(), code);
        if (!facts) {
            result.refusal = PathRefusal::Failed;
            result.code = reach_error_code(code, create);
            return result;
        }
        if (facts->reparsePoint() || !listed_as(folder, name, *facts)) {
            result.refusal = PathRefusal::ThroughLink;
            return result;
        }
        // Checked once, when opened: held since, it stays in its place.
        result.refusal = placeOf(opened.handle.get(), result.code);
        if (result.refusal != PathRefusal::None)
            return result;
        folder = opened.handle.get();
        held_[keys[i]].handle = std::move(opened.handle);
    }
    result.folder = folder;
    return result;
}

std::wstring TargetFolders::finalPathOf(std::wstring_view relative) const {
    return final_path_below(rootFinal_, relative);
}

void TargetFolders::release(std::wstring_view relative) {
    const std::wstring key = fold_case(relative);
    for (auto it = held_.begin(); it != held_.end();) {
        const bool below = it->first.size() > key.size() && it->first.compare(0, key.size(), key) == 0 &&
                           isPathSeparator(it->first[key.size()]);
        if (key.empty() || it->first == key || below) {
            forget(it->second.listing);
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
}

void TargetFolders::bound() {
    if (held_.size() > kHeldFolderLimit) {
        held_.clear();
        forget(rootListing_);
        listedEntries_ = 0;
    }
}

void TargetFolders::forget(Listing& listing) {
    listedEntries_ -= listing.entries.size();
    listing = Listing{};
}

void TargetFolders::read(Listing& listing, HANDLE folder) {
    listing.read = true;
    listing.whole = list_folder(folder, kListedEntryLimit, [&](std::wstring_view name, const ListedEntry& entry) {
        listing.entries.emplace(fold_case(name), entry);
    });
    if (!listing.whole) {
        listing.entries.clear();
        return;
    }
    // Past the bound, the listings read before are read again when asked.
    if (listedEntries_ + listing.entries.size() > kListedEntryLimit) {
        for (auto& [key, held] : held_) {
            if (&held.listing != &listing)
                forget(held.listing);
        }
        if (&rootListing_ != &listing)
            forget(rootListing_);
    }
    listedEntries_ += listing.entries.size();
}

bool TargetFolders::shows(std::wstring_view relative, HANDLE folder, std::wstring_view name,
                          const HandleFacts& object) {
    Listing* listing = &rootListing_;
    if (!relative.empty()) {
        const auto found = held_.find(fold_case(relative));
        listing = found != held_.end() && found->second.handle.get() == folder ? &found->second.listing : nullptr;
    }
    if (listing != nullptr && !listing->read)
        read(*listing, folder);
    if (listing != nullptr && listing->whole) {
        const auto entry = listing->entries.find(fold_case(name));
        if (entry != listing->entries.end() && !entry->second.link && entry->second.index != 0 &&
            entry->second.index == object.fileIndex)
            return true;
    }
    return listed_as(folder, name, object);
}

}  // namespace sync
