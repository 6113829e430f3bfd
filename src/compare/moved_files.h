#pragma once
// Files of one name that left one folder and showed up in another, and the
// folders whose files all moved to one other folder (a renamed folder).
#include <vector>

#include "compare/rename_pass.h"

// Links unpaired files of `entries` (the left entries) with files of
// `unpairedRight` of the same name in other folders, then unpaired folders as
// renamed, and drops every linked entry from `unpairedRight`. Groups of more
// than kMaxMovedGroup entries on either side are not scored. False when the
// status asked to stop.
bool detectMovedFiles(const std::vector<FFPtr>& entries, std::vector<FFPtr>& unpairedRight, RenamePass& pass);

inline constexpr size_t kMaxMovedGroup = 1000;
