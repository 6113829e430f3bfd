/*
 * Turns member paths into folder entries, one path component at a time. insert walks from the top,
 * looks each name up in names_ under the current parent, and then merges, creates, replaces or
 * refuses; findFile walks the same way but changes nothing. The listing and names_ have to stay in
 * step: new entries go through append, while a replacement is written into the old entry's slot
 * with the same parent and name, so the index needs no change.
 */
#include "file/archive_tree.h"

#include <limits>

#include "file/mask_match.h"
#include "file/not_entered_reason.h"
#include "util/str.h"

namespace {
constexpr wchar_t kSeparator = L'\\';
constexpr uint64_t kLargestSize32 = std::numeric_limits<int32_t>::max();
}  // namespace

ArchiveTree::ArchiveTree(std::vector<FFPtr>& entries, std::string excludeMasks, int32_t levelLimit)
    : entries_(entries), excludeMasks_(std::move(excludeMasks)), levelLimit_(levelLimit), names_(entries) {
    for (const FFPtr& entry : entries_)
        if (entry && entry->isFolder())
            holdingMembers_.insert(entry.get());
}

bool ArchiveTree::excluded(std::wstring_view name, bool isFolder) const {
    if (excludeMasks_.empty())
        return false;
    std::wstring shown(name);
    if (matchesAnyMask(excludeMasks_, shown))
        return true;
    if (!isFolder)
        return false;
    // A folder gets a second try with the separator added, "build" and then "build\", so that a
    // mask can be written for folders.
    shown.push_back(kSeparator);
    return matchesAnyMask(excludeMasks_, shown);
}

size_t ArchiveTree::append(FFPtr entry) {
    // The entry goes in first, because the index is given just a position and takes the parent and
    // name from the listing.
    entries_.push_back(std::move(entry));
    const size_t position = entries_.size() - 1;
    names_.add(position);
    return position;
}

FFPtr ArchiveTree::makeFolder(const FFPtr& parent, std::wstring_view name, uint32_t time, uint32_t date) const {
    const std::wstring ownName(name);
    auto folder = std::make_shared<FF>(FF::kFolderAttribute, time, date, 0, ownName.c_str(), 0, 0);
    folder->parent = parent;
    folder->relPath = parent ? parent->relPath + kSeparator + ownName : ownName;
    return folder;
}

ArchiveTree::Placed ArchiveTree::insert(const ArchiveMember& member) {
    const std::wstring_view path = member.path;
    const uint32_t time = member.timeValid ? member.time : 0;
    const uint32_t date = member.timeValid ? member.date : 0;
    FFPtr parent;
    size_t start = 0;
    // With a limit of 1, "a\b\c.txt" handles a at level 0 and b at level 1; the loop then ends
    // with start at "c.txt", and b is marked as not entered.
    for (int32_t level = 0; level <= levelLimit_ && start < path.size(); ++level) {
        const size_t end = path.find(kSeparator, start);
        const bool folderComponent = end != std::wstring_view::npos;
        const std::wstring_view name = path.substr(start, folderComponent ? end - start : std::wstring_view::npos);
        const size_t next = folderComponent ? end + 1 : path.size();
        // In "docs\" the separator is the final character, so docs is the last component and still
        // a folder; in "docs\a.txt" it is only passed through.
        const bool lastComponent = next >= path.size();
        // Checked for each component, so a masked folder takes everything below it along. Folders
        // made earlier on the same path stay listed.
        if (excluded(name, folderComponent))
            return {};
        const size_t found = names_.find(parent.get(), name);

        if (folderComponent) {
            const bool ownEntry = lastComponent && member.isFolder;
            FFPtr folder;
            if (found == kNoEntry) {
                // A folder made on the way borrows the time of the member that needed it, until an
                // entry of its own with a valid time arrives.
                folder = makeFolder(parent, name, time, date);
                append(folder);
            } else if (entries_[found]->isFolder()) {
                folder = entries_[found];
                // The archive's own entry for a folder made on the way brings its time.
                if (ownEntry && member.timeValid) {
                    folder->time = time;
                    folder->date = date;
                }
            } else if (ownEntry) {
                folder = makeFolder(parent, name, time, date);
                entries_[found] = folder;
            } else {
                // Extracting tools cannot make a folder where a file is: the
                // member is left out, and the file that holds it says so, as
                // a folder at the level limit does, so that the archive is
                // never taken for a whole one.
                FF& holder = *entries_[found];
                holder.notEntered = not_entered_reason::kMembersBelowLeftOut;
                // insert gives file entries no relPath, so the marked file gets one here.
                if (holder.relPath.empty())
                    holder.relPath = parent ? parent->relPath + kSeparator + holder.name : holder.name;
                return {Placement::NameTaken};
            }
            if (lastComponent)
                return {Placement::Folder};
            // Marked before the next component is looked at, so the folder counts as holding
            // members even if that one is left out. Marked folders are never replaced, which keeps
            // the raw pointers here, and the parent pointers used for lookups, valid.
            holdingMembers_.insert(folder.get());
            parent = std::move(folder);
            start = next;
            continue;
        }

        // After "docs\" alone, a file "docs" takes the folder's slot; after "docs\a.txt" it is
        // refused.
        if (found != kNoEntry && entries_[found]->isFolder() && holdingMembers_.contains(entries_[found].get()))
            return {Placement::NameTaken};
        const uint64_t size = member.size;
        // A 3 GiB member does not fit in 32 bits and gets 0 here; its full size is passed
        // separately.
        const int32_t size32 = size >= 1 && size <= kLargestSize32 ? static_cast<int32_t>(size) : 0;
        const std::wstring ownName(name);
        auto file = std::make_shared<FF>(0u, time, date, size32, ownName.c_str(), size, 0);
        file->parent = parent;
        if (found == kNoEntry)
            return {Placement::File, append(std::move(file))};
        entries_[found] = std::move(file);
        return {Placement::File, found};
    }
    // The member lies below the last level: the folder there holds what is
    // not listed, as a folder tree's folder at that level is not entered.
    if (parent && levelLimit_ > 0 && start < path.size())
        parent->notEntered = not_entered_reason::kLevelLimit;
    return {};
}

size_t ArchiveTree::findFile(std::wstring_view path) const {
    const FF* parent = nullptr;
    size_t start = 0;
    // Each lookup needs the entry found before it as parent: "a\b.txt" looks up a at the top, then
    // b.txt under a. A file on the way or a folder at the end gives kNoEntry.
    for (;;) {
        const size_t end = path.find(kSeparator, start);
        const size_t found =
            names_.find(parent, path.substr(start, end == std::wstring_view::npos ? end : end - start));
        if (found == kNoEntry)
            return kNoEntry;
        const FF& entry = *entries_[found];
        if (end == std::wstring_view::npos)
            return entry.isFolder() ? kNoEntry : found;
        if (!entry.isFolder())
            return kNoEntry;
        parent = &entry;
        start = end + 1;
    }
}
