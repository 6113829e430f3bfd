#pragma once
// What the detection of moved files, renamed folders and renamed files share
// within one build.
#include "compare/folder_keys.h"
#include "compare/rename_budget.h"

class StatusIO;

struct RenamePass {
    FolderKeys keys;
    RenameBudget budget;
    StatusIO* status = nullptr;  // progress and abort; none when null
};

// Pairs two entries found by move or rename detection.
inline void linkRenamed(const FFPtr& left, const FFPtr& right) {
    left->partner = right;
    right->partner = left;
    left->renamed = 1;
    right->renamed = 1;
}
