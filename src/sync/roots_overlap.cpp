#include "sync/roots_overlap.h"

#include <windows.h>

#include <fmt/format.h>

#include <optional>
#include <string_view>

#include "file/folder_identity.h"
#include "file/long_path.h"
#include "sync/path_case.h"
#include "sync/sync_plan.h"

namespace sync {

namespace {

constexpr std::wstring_view kExtendedUncPrefix = L"\\\\?\\UNC\\";

std::wstring without_trailing_separator(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// Where the volume ends in an extended path: the separator after "\\?\C:" or
// after "\\?\UNC\server\share" (npos when the path is only a volume).
size_t volume_end(const std::wstring& extended) {
    if (extended.starts_with(kExtendedUncPrefix)) {
        const size_t share = extended.find(L'\\', kExtendedUncPrefix.size());
        return share == std::wstring::npos ? share : extended.find(L'\\', share + 1);
    }
    return extended.find(L'\\', kExtendedPathPrefix.size());
}

std::wstring final_path_of(const std::wstring& root) {
    std::wstring extended;
    try {
        extended = toExtendedLengthPath(root);
    } catch (const std::exception&) {
        return root;
    }
    // A root not made yet goes through its nearest existing ancestor, so that it
    // is spelled as the other root's final path is (drive aliases, short names).
    std::wstring existing = without_trailing_separator(extended);
    std::wstring tail;
    while (true) {
        // Every name's end kept: "R " and "R" are two folders.
        const std::wstring resolved = keptFinalPath(existing);
        if (!resolved.empty())
            return toPlainPath(without_trailing_separator(resolved) + tail);
        const size_t separator = existing.find_last_of(L'\\');
        if (separator == std::wstring::npos || separator <= volume_end(existing))
            break;
        tail.insert(0, existing, separator);
        existing.resize(separator);
    }
    return toPlainPath(extended);
}

// The root as given, made absolute without asking the file system.
std::wstring full_path_of(const std::wstring& root) {
    try {
        return toPlainPath(toExtendedLengthPath(root));
    } catch (const std::exception&) {
        return root;
    }
}

// True when `outer` is `inner` or one of its ancestors.
bool contains(const std::wstring& outer, const std::wstring& inner) {
    if (inner.size() < outer.size() || inner.compare(0, outer.size(), outer) != 0)
        return false;
    return inner.size() == outer.size() || outer.back() == L'\\' || inner[outer.size()] == L'\\';
}

// The same test by spelling, case and trailing separators ignored.
bool nested_spelling(const std::wstring& outer, const std::wstring& inner) {
    return contains(fold_case(without_trailing_separator(outer)), fold_case(without_trailing_separator(inner)));
}

// An extended path without trailing separators, but a volume's root keeps its
// own ("\\?\C:\"): without it the path names the volume, not its top folder.
std::wstring normalized(const std::wstring& extended) {
    std::wstring path = without_trailing_separator(extended);
    if (volume_end(path) == std::wstring::npos)
        path += L'\\';
    return path;
}

// The folder above a normalized path; empty for a volume's root.
std::wstring parent_of(const std::wstring& path) {
    if (path.back() == L'\\')
        return {};
    const size_t volume = volume_end(path);
    const size_t separator = path.find_last_of(L'\\');
    return separator == volume ? path.substr(0, volume + 1) : path.substr(0, separator);
}

// The volume's root of a normalized path.
std::wstring volume_root(const std::wstring& path) {
    return path.substr(0, volume_end(path) + 1);
}

// One folder on the way up from a path, opened through `path`.
struct Step {
    std::wstring path;  // extended
    uint64_t index = 0;
};

// Whether two paths open one object: the same index and then the same
// volume serial number and index.
bool same_object(const std::wstring& a, uint64_t indexOfA, const std::wstring& b, uint64_t indexOfB) {
    if (indexOfA != indexOfB)
        return false;
    if (a == b)
        return true;
    const std::optional<FolderIdentity> first = folderIdentity(a);
    const std::optional<FolderIdentity> second = folderIdentity(b);
    return first && second && *first == *second;
}

// Where a path lies: the path itself or, not made yet, its nearest existing
// folder, and every folder above that one, both as the path spells them and
// as its final path does (which goes through drive aliases, subst and
// junctions to where the folder really is).
struct Placement {
    bool exists = false;
    std::vector<Step> steps;  // steps[0] is the path itself or its nearest existing folder
    std::wstring top;         // the volume's root of the final path
};

void add_steps_from(std::wstring folder, std::vector<Step>& steps) {
    for (; !folder.empty(); folder = parent_of(folder)) {
        if (const std::optional<uint64_t> index = fileIndex(folder))
            steps.push_back(Step{folder, *index});
    }
}

Placement place(const std::wstring& path) {
    Placement placement;
    std::wstring extended;
    try {
        extended = normalized(toExtendedLengthPath(path));
    } catch (const std::exception&) {
        return placement;
    }
    std::wstring anchor = extended;
    while (!anchor.empty() && !fileIndex(anchor))
        anchor = parent_of(anchor);
    if (anchor.empty())
        return placement;
    placement.exists = anchor == extended;
    add_steps_from(anchor, placement.steps);
    if (placement.steps.empty() || placement.steps.front().path != anchor)
        return Placement{};
    std::wstring final = keptFinalPath(anchor);
    if (!final.empty()) {
        final = normalized(final);
        if (final != anchor)
            add_steps_from(final, placement.steps);
    }
    placement.top = volume_root(final.empty() ? anchor : final);
    return placement;
}

// Whether the existing path placed as `outer` is the path placed as `inner`
// or one of the folders above it.
bool holds(const Placement& outer, const Placement& inner) {
    if (!outer.exists)
        return false;
    const Step& wanted = outer.steps.front();
    for (const Step& step : inner.steps)
        if (same_object(step.path, step.index, wanted.path, wanted.index))
            return true;
    return false;
}

// The entry is a link (or another reparse point), or lies below one.
bool at_or_below_link(const FF& entry) {
    for (const FF* folder = &entry; folder != nullptr; folder = folder->parent.get())
        if ((folder->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return true;
    return false;
}

bool same_volume_root(const std::wstring& a, const std::wstring& b) {
    if (fold_case(a) == fold_case(b))
        return true;
    const std::optional<FolderIdentity> first = folderIdentity(a);
    const std::optional<FolderIdentity> second = folderIdentity(b);
    return first && second && *first == *second;
}

}  // namespace

bool roots_overlap(const std::wstring& left, const std::wstring& right) {
    if (roots_overlap(left, right, &final_path_of))
        return true;
    const Placement a = place(left);
    const Placement b = place(right);
    return holds(a, b) || holds(b, a);
}

bool roots_overlap(const std::wstring& left, const std::wstring& right, const RootResolver& resolve) {
    const auto overlap = [](const std::wstring& one, const std::wstring& other) {
        return nested_spelling(one, other) || nested_spelling(other, one);
    };
    // Resolved, the roots show drive aliases and short names of one folder;
    // as given, they show nesting even when resolving one of them failed or
    // saw another drive layout (Wine answers with whichever drive maps the
    // folder at that moment). Either is reason enough to refuse: a sync into
    // its own source would delete what it copies.
    return overlap(resolve(left), resolve(right)) || overlap(full_path_of(left), full_path_of(right));
}

bool path_within(const std::wstring& path, const std::wstring& root) {
    if (nested_spelling(final_path_of(root), final_path_of(path)) ||
        nested_spelling(full_path_of(root), full_path_of(path)))
        return true;
    return holds(place(root), place(path));
}

bool placeable(const std::wstring& path) {
    return !place(path).steps.empty();
}

std::wstring enclosing_path(const std::wstring& path, const std::vector<std::wstring>& paths) {
    for (const std::wstring& candidate : paths) {
        std::wstring extended;
        try {
            extended = toExtendedLengthPath(candidate);
        } catch (const std::exception&) {
            continue;
        }
        if (GetFileAttributesW(extended.c_str()) != INVALID_FILE_ATTRIBUTES && path_within(path, candidate))
            return candidate;
    }
    return {};
}

bool on_one_volume(const std::wstring& a, const std::wstring& b) {
    const Placement first = place(a);
    const Placement second = place(b);
    return !first.steps.empty() && !second.steps.empty() && same_volume_root(first.top, second.top);
}

bool listing_holds(const std::vector<FFPtr>& entries, uint8_t side, const std::wstring& sideRoot,
                   const std::wstring& folder) {
    const Placement wanted = place(folder);
    const Placement root = place(sideRoot);
    if (wanted.steps.empty() || !root.exists)
        return false;
    // On one volume the final paths of the root and the folder already show
    // whether one holds the other.
    if (same_volume_root(root.top, wanted.top))
        return false;
    const Step& target = wanted.steps.front();
    const std::wstring& rootPath = root.steps.front().path;
    for (const FFPtr& listed : entries) {
        if (!listed)
            continue;
        for (const FF* entry : {listed.get(), listed->partner.get()}) {
            // A synchronisation never goes through a link, so what only a
            // link leads to is not part of the tree.
            if (entry == nullptr || entry->side != side || !entry->isFolder() || at_or_below_link(*entry))
                continue;
            const std::wstring path = joinPath(rootPath, entry_path(*entry));
            const std::optional<uint64_t> index = fileIndex(path);
            if (index && same_object(path, *index, target.path, target.index))
                return true;
        }
    }
    return false;
}

bool compared_roots_overlap(const std::vector<FFPtr>& entries, const std::wstring& left, const std::wstring& right) {
    return roots_overlap(left, right) || listing_holds(entries, 0, left, right) ||
           listing_holds(entries, 1, right, left);
}

std::string roots_overlap_message(const std::string& left, const std::string& right) {
    return fmt::format("roots overlap: \"{}\" and \"{}\" (the same folder, or one inside the other)", left, right);
}

}  // namespace sync
