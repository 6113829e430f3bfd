#pragma once
// Files renamed within their folder: an unpaired left and an unpaired right
// file of one folder whose names are alike (see name_similarity.h).
#include <vector>

#include "compare/rename_pass.h"

// Points into the lists being paired, which outlive it: a search may hold
// a million candidates, too many to copy shared pointers for.
struct RenameCandidate {
    double score = 0;
    const FFPtr* left = nullptr;
    const FFPtr* right = nullptr;
};

// Folders with more unpaired files than this on either side are not searched.
inline constexpr size_t kMaxRenamedFilesPerFolder = 1000;

// Links, folder by folder, the best-scoring pairs first, and drops every
// linked entry from `unpairedRight`. Each folder's scores are paid from the
// pass's budget before it is searched; once a folder does not fit, the
// remaining folders are not searched. False when the status asked to stop.
bool detectRenamedFiles(const std::vector<FFPtr>& entries, std::vector<FFPtr>& unpairedRight, RenamePass& pass);
