#pragma once
// What a step may touch below the target root: a relative path that stays
// inside the root and never passes through a link, junction or other reparse
// point (one made after the comparison included).
#include <string>
#include <string_view>

namespace sync {

enum class PathVerdict {
    Allowed,
    Malformed,            // empty, rooted, or holding an empty, "." or ".." element
    ThroughReparsePoint,  // an existing element below the root is a reparse point
};

// The form alone: no file system access.
bool relative_path_well_formed(std::wstring_view relative);

// The form, then every existing element from the root's child down to the
// path itself. The root may be a link: the user chose it.
PathVerdict check_path_below(const std::wstring& root, const std::wstring& relative);

}  // namespace sync
