/*
 * Pairs leftover files within each folder by how alike their names are. Left files without a
 * partner are grouped by folder, right files join only groups that already exist, and each group
 * is then scored, sorted and linked before the next one starts. The groups and candidates point
 * into the two input lists, so neither list may change until all the linking is done.
 */
#include "compare/renamed_files.h"

#include <algorithm>
#include <unordered_map>

#include "compare/name_similarity.h"
#include "util/status_io.h"

namespace {

constexpr int kPermilleScale = 1000;
// This step covers 620 to 700 of the 1000 progress units: with 50 of 200 right files handled it
// reports 640.
constexpr int kProgressStart = 620;
constexpr int kProgressWidth = 80;

struct FolderFiles {
    std::vector<const FFPtr*> left;
    std::vector<const FFPtr*> right;
};

// The pairs of one folder that may be one renamed file, in the order found:
// each right file against the left files in list order.
void addCandidates(const FolderFiles& folder, const std::vector<RenameName>& leftNames, const RenameName& rightName,
                   const FFPtr* right, std::vector<RenameCandidate>& candidates) {
    // leftNames runs parallel to folder.left. Equal sizes add 0.2 to the score, so names 0.5 alike
    // reach 0.7 and pass the threshold of 0.65, while with different sizes they are refused with a
    // negative score.
    for (size_t k = 0; k < folder.left.size(); ++k) {
        const FFPtr* left = folder.left[k];
        const double score = renameScore(leftNames[k], rightName, (*left)->size == (*right)->size);
        if (score >= 0)
            candidates.push_back({score, left, right});
    }
}

}  // namespace

bool detectRenamedFiles(const std::vector<FFPtr>& entries, std::vector<FFPtr>& unpairedRight, RenamePass& pass) {
    FolderKeys& keys = pass.keys;
    // Folders in the order their first unpaired right file comes.
    std::unordered_map<uint32_t, size_t> folderIndex;
    std::vector<FolderFiles> folders;
    bool anyLeft = false;
    for (const FFPtr& entry : entries) {
        if (entry->partner || entry->isFolder())
            continue;
        anyLeft = true;
        const auto [it, added] = folderIndex.try_emplace(keys.folderOf(*entry), folders.size());
        if (added)
            folders.emplace_back();
        folders[it->second].left.push_back(&entry);
    }
    if (!anyLeft)
        return true;
    std::vector<size_t> order;
    for (const FFPtr& entry : unpairedRight) {
        if (entry->isFolder())
            continue;
        const auto it = folderIndex.find(keys.folderOf(*entry));
        if (it == folderIndex.end())
            continue;
        FolderFiles& folder = folders[it->second];
        // Checked before the file is added, so a folder enters the order once, and one without
        // right files never does.
        if (folder.right.empty())
            order.push_back(it->second);
        folder.right.push_back(&entry);
    }

    const int64_t total = static_cast<int64_t>(unpairedRight.size());
    int64_t handled = 0;
    bool linked = false;
    for (const size_t index : order) {
        const FolderFiles& folder = folders[index];
        // The budget is asked last, so a folder over the size limit costs nothing. A folder of 30
        // left and 40 right files costs 1,200 scores.
        const bool searched = folder.left.size() <= kMaxRenamedFilesPerFolder &&
                              folder.right.size() <= kMaxRenamedFilesPerFolder &&
                              pass.budget.spend(uint64_t{folder.left.size()} * folder.right.size());
        std::vector<RenameName> leftNames;
        if (searched) {
            leftNames.reserve(folder.left.size());
            for (const FFPtr* left : folder.left)
                leftNames.push_back(prepareRenameName((*left)->name, keys.ignoreCase()));
        }
        std::vector<RenameCandidate> candidates;
        for (const FFPtr* right : folder.right) {
            ++handled;
            if (pass.status != nullptr &&
                pass.status->progress(kPermilleScale, kProgressStart + static_cast<int>(std::min(handled, total) *
                                                                                        kProgressWidth / total)))
                return false;
            // Files of a folder that is not searched still count as handled, and the status can
            // still stop the work there.
            if (!searched)
                continue;
            addCandidates(folder, leftNames, prepareRenameName((*right)->name, keys.ignoreCase()), right, candidates);
        }
        // The stable sort keeps equal scores in the order found, so ties are settled by list order
        // and the result is repeatable.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const RenameCandidate& a, const RenameCandidate& b) { return a.score > b.score; });
        for (const RenameCandidate& candidate : candidates) {
            // An earlier, better pair may have taken either file. With A-X at 0.9, A-Y at 0.8 and
            // B-Y at 0.7, A-X is linked, A-Y is skipped and B-Y is linked.
            if (!(*candidate.left)->partner && !(*candidate.right)->partner) {
                linkRenamed(*candidate.left, *candidate.right);
                linked = true;
            }
        }
        if (pass.budget.exhausted())
            break;
    }
    // Erasing waits until here because it moves the list's elements, to which the groups and
    // candidates point.
    if (linked)
        std::erase_if(unpairedRight, [](const FFPtr& entry) { return entry->partner != nullptr; });
    return true;
}
