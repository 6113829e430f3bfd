#pragma once
// Hidden and system folders, those at the level limit of a recursive scan, and
// links that lead back into the tree are listed but never entered, so nothing
// inside them was compared. These tell which entries of a folder comparison
// lie where the scan did not look, so that no verdict is given on them.
#include <string_view>

#include "file/folder_entry.h"

namespace not_entered {

// The entry is a folder that was listed but not entered.
bool isFolder(const FF* entry);

// The entry lies inside a folder whose counterpart on the other side was not
// entered: what it would be compared with was never looked at.
bool isInside(const FF* entry);

// A row of these entries (either may be null) is a folder not entered on
// either side, or lies inside one: it has no verdict.
bool coversRow(const FF* left, const FF* right);

// Why a folder was not entered: "hidden", "system", "hidden, system",
// "folder level limit" or "link not followed".
std::string_view reason(const FF& folder);

}  // namespace not_entered
