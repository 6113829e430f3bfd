/*
 * Tells which entries and rows have no verdict because a folder was listed but not entered, and
 * words the cause. The mark is read from the entry, from its ancestors and from the ancestors'
 * partners, so folders must be paired first for the other side to count.
 */
#include "compare/not_entered.h"

#include <windows.h>

#include "file/not_entered_reason.h"

namespace not_entered {

bool isFolder(const FF* entry) {
    return entry != nullptr && entry->notEntered != 0;
}

bool isInside(const FF* entry) {
    if (entry == nullptr)
        return false;
    // The walk starts at the parent, so a folder that is itself not entered does not count as
    // inside.
    for (const FF* folder = entry->parent.get(); folder != nullptr; folder = folder->parent.get()) {
        if (folder->notEntered != 0 || isFolder(folder->partner.get()))
            return true;
    }
    return false;
}

bool coversRow(const FF* left, const FF* right) {
    return isFolder(left) || isFolder(right) || isInside(left) || isInside(right);
}

std::string_view reason(const FF& folder) {
    if (folder.notEntered == not_entered_reason::kLevelLimit)
        return "folder level limit";
    if (folder.notEntered == not_entered_reason::kLinkNotFollowed)
        return "link not followed";
    if (folder.notEntered == not_entered_reason::kMembersBelowLeftOut)
        return "members below it left out";
    // With no other cause recorded, the attributes decide, and "hidden" is the fallback.
    const bool hidden = (folder.attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    const bool system = (folder.attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    if (hidden && system)
        return "hidden, system";
    return system ? "system" : "hidden";
}

}  // namespace not_entered
