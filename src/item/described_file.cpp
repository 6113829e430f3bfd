/*
 * Turns a handful of description lines into the rows and hashed table of a file that is not read
 * as text. A load starts with beginLoad, which empties the state and takes the snapshot, and goes
 * on with setRows; afterwards rows come from memory and only checkChanged looks at the disk.
 */
#include "item/described_file.h"

#include <xxhash.h>

#include <limits>

bool DescribedFile::beginLoad(const std::filesystem::path& path) {
    clearLines();
    rows_.clear();
    info_ = FileInfoRecord{};
    loadPath_ = path;
    replaceSnapshot(path);
    if (!snapshot_->remembered() || snapshot_->remembered()->isFolder())
        return false;
    // Needs the snapshot just taken: size and date come from its entry.
    updateFileInfo(path);
    return true;
}

void DescribedFile::setRows(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        // Row text and table entry are added together, so one index serves both.
        rows_.push_back(line);
        // XXH3 as for every other line: a short checksum would let different
        // lines ("Size: 25 bytes", "Size: 200 bytes") pass for equal.
        appendLine(0, static_cast<int32_t>(line.size()), XXH3_64bits(line.data(), line.size()));
    }
    info_.lineCount = static_cast<int32_t>(rows_.size());
}

bool DescribedFile::rowTextInto(int32_t row, std::string& text) {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size())
        return false;
    text.assign(rows_[static_cast<size_t>(row)]);
    return true;
}

ChangeCheck DescribedFile::checkChanged() {
    if (!snapshot_)
        return ChangeCheck::NotPossible;
    return snapshot_->check();
}
