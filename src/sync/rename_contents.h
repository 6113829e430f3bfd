#pragma once
// The contents of the pairs that rename detection found: a synchronisation
// renames such a pair only when both files were read (or found in the hash
// cache) and their contents are equal.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "bgd/content_path.h"
#include "file/folder_entry.h"

class HashCache;

namespace sync {

// Asked before each pair with the pairs done and their number; false stops.
using RenameHashProgress = std::function<bool(size_t done, size_t total)>;

// Makes each pair's two entries know their content hashes: from the entry,
// from the cache (which may be null) or by reading the file below its
// side's folder (sideFolderOf). `pairs` are listed entries whose partner is the other file
// (renames_to_confirm gives them). A file that cannot be read keeps no hash
// (the failure is logged), and its pair stays unconfirmed.
void hash_renamed_pairs(const std::vector<FFPtr>& pairs, const ContentPath& leftFolder, const ContentPath& rightFolder,
                        HashCache* cache, const RenameHashProgress& progress = {});

// How many of the pairs hold two files of equal contents.
size_t equal_contents(const std::vector<FFPtr>& pairs);

}  // namespace sync
