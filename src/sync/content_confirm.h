#pragma once
// The content criterion needs the hash of both files of every pair whose
// sizes agree; this reads them where the comparison left them unknown.
#include <filesystem>
#include <vector>

#include "compare/folder_entry.h"

namespace sync {

// Hashes both files of each file pair of equal, non-zero size whose hashes
// are not both known, storing them in the entries. A file that cannot be
// read keeps its hash unknown (the planner then skips the pair).
void confirm_contents(const std::vector<FFPtr>& entries, const std::filesystem::path& leftRoot,
                      const std::filesystem::path& rightRoot);

}  // namespace sync
