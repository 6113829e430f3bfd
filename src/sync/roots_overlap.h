#pragma once
// Two synchronisation roots that are one folder, or one inside the other,
// would have the run change its own source; a log written into a compared
// tree would replace a compared file or be compared itself. Paths are judged
// by their spelling and by what they open: a drive letter, subst, junction
// or share can name a folder without any of its paths showing where it is.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file/folder_entry.h"

namespace sync {

// Where a root lies on the file system, in plain form; tests give their own.
using RootResolver = std::function<std::wstring(const std::wstring& root)>;

// True when the roots overlap by their final paths (links, junctions and
// drive aliases resolved; a root not made yet through its nearest existing
// folder), by their full paths as given (case ignored), or by identity: one
// root's folder (volume serial number and file index) is the other root or
// one of the folders above it.
bool roots_overlap(const std::wstring& left, const std::wstring& right);
// The spelling alone, with the final paths from `resolve`.
bool roots_overlap(const std::wstring& left, const std::wstring& right, const RootResolver& resolve);

// True when `path` (a file or a folder, made or not) is `root` or lies inside
// it, judged as roots_overlap judges.
bool path_within(const std::wstring& path, const std::wstring& root);

// True when where `path` (a file or a folder, made or not) lies can be told:
// the path itself or, not made yet, its nearest existing folder opens to an
// identity. A path that cannot be placed cannot be shown to lie outside a
// compared tree, so nothing is written there.
bool placeable(const std::wstring& path);

// The first of `paths` that exists and holds `path` (path_within); empty
// when none does.
std::wstring enclosing_path(const std::wstring& path, const std::vector<std::wstring>& paths);

// True when the two paths (made or not) lie on one volume by their final
// paths: then their paths alone tell whether one holds the other, and
// listing_holds has nothing to add.
bool on_one_volume(const std::wstring& a, const std::wstring& b);

// True when a folder listed on `side` (0 left, 1 right) of a comparison whose
// entries are `entries` and whose root on that side is `sideRoot` is, by
// identity, `folder` (or, not made yet, its nearest existing folder). This
// finds what no path shows: under Wine a folder reached through a drive letter
// that maps it resolves to that drive, so a drive mapping a folder deep inside
// a tree looks like a tree of its own; so does a share. The listing is looked
// at only when the two lie on different volumes by their final paths (on one
// volume the paths tell), and never below a link, which a synchronisation
// does not follow.
bool listing_holds(const std::vector<FFPtr>& entries, uint8_t side, const std::wstring& sideRoot,
                   const std::wstring& folder);

// roots_overlap, or one root is a folder listed in the other root's tree.
bool compared_roots_overlap(const std::vector<FFPtr>& entries, const std::wstring& left, const std::wstring& right);

// The message that refuses such roots.
std::string roots_overlap_message(const std::string& left, const std::string& right);

}  // namespace sync
