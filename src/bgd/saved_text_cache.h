#pragma once
// What a text save did to the rows of the hash cache. The saved file holds
// new bytes (on a file system with a coarse clock even under the old size
// and time), its backup holds the old file, and the numbered file the text
// was written to is gone; when the save failed, any of them may have changed.
#include <filesystem>
#include <vector>

#include "bgd/hash_cache.h"
#include "item/base_item.h"

// The changes for a save of `file` through `numbered`, with or without a
// backup, that ended in `result`.
std::vector<HashCacheEdit> saved_text_edits(const std::filesystem::path& file, const std::filesystem::path& numbered,
                                            bool backup, SaveCommit result);

// Applies them to the cache; nothing without one.
void note_saved_text(HashCache* cache, const std::filesystem::path& file, const std::filesystem::path& numbered,
                     bool backup, SaveCommit result);
