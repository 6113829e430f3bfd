#pragma once
// The form of a relative path a step may touch below the target root: one
// that stays inside the root by its spelling.
#include <string_view>

namespace sync {

// The form alone: not empty, not rooted, no drive, and no empty, "." or ".."
// element. No file system access; what the path meets below the root is
// checked by handle when a step acts.
bool relative_path_well_formed(std::wstring_view relative);

}  // namespace sync
