#pragma once
// The three status-bar texts of a comparison view: the outcome of a folder
// comparison, the blocks and caret position of a file comparison, and the
// progress of background hashing. The view fills the records.
#include <cstdint>
#include <string>
#include <vector>

#include "view/status_segment.h"

struct FolderSummary {
    bool valid = false;
    int32_t identical = 0;
    int32_t different = 0;
    int32_t leftOnly = 0;
    int32_t rightOnly = 0;
    int32_t unverified = 0;
    // Rows that were not looked into: folders not entered and what their
    // counterparts hold.
    int32_t notEntered = 0;
    std::vector<std::string> notEnteredFolders;  // UTF-8 paths below the compared folder
    int32_t namedAtLevelLimit = 0;               // of those, the folders at the level limit
    int32_t namedLinksNotFollowed = 0;           // and the links not followed
    int32_t namedMembersBelowLeftOut = 0;        // and an archive's files with members below them
    int32_t contentKind = 0;                     // a content_kind value, else no badge
    uint64_t cacheHits = 0;
    uint64_t cacheLookups = 0;
};

struct FileSummary {
    bool valid = false;
    // Difference blocks: changed ones hold lines of both sides (or both
    // left-only and right-only rows), added ones only right lines, removed
    // ones only left lines.
    int32_t changed = 0;
    int32_t added = 0;
    int32_t removed = 0;
    int32_t currentBlock = 0;  // 1-based block holding the caret row, 0 for none
    int32_t blockCount = 0;
    bool hasCaret = false;
    int32_t leftLine = -1;  // 1-based line numbers of the caret row, -1 where a side has none
    int32_t rightLine = -1;
    int32_t leftLineCount = 0;
    int32_t rightLineCount = 0;
};

struct HashingProgress {
    int64_t pairsDone = 0;
    int64_t pairsTotal = -1;  // below 0: no hashing information, the note is shown
    int32_t percent = -1;     // -1 for none
    std::string note;
    int32_t contentKind = 0;
    uint64_t cacheHits = 0;
    uint64_t cacheLookups = 0;
};

StatusSegments folderSummarySegments(const FolderSummary& summary);
StatusSegments fileSummarySegments(const FileSummary& summary);
StatusSegments hashingProgressSegments(const HashingProgress& progress);
