#pragma once
// What a content pass walks and what it queues: the rows of one compared
// folder pair, and the tasks that compare a row's two files.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bgd/bgd_task.h"
#include "compare/row_key.h"
#include "item/row_verdict.h"

class DiffTable;

class ContentPassRows {
public:
    virtual ~ContentPassRows() = default;
    // Both sides are folder listings: folders, or archives, whose members
    // carry the hashes their listing took.
    virtual bool eligible() = 0;
    virtual DiffTable& table() = 0;
    // Decides the row's two entries again from their metadata and known
    // hashes, as BaseItem::compareRows does.
    virtual RowVerdict compareRow(int32_t index) = 0;
};

struct RowTasks {
    // One task for the pair, or one per side for a large pair read in parallel.
    std::vector<std::unique_ptr<BgdTask>> tasks;
    // A side lies on a network volume.
    bool remote = false;
    // No task: a side's content cannot be hashed here (an archive member
    // whose listing could not hash it). The row stays undecided, neither
    // equal nor different.
    bool undecidable = false;
};

class ContentTaskFactory {
public:
    virtual ~ContentTaskFactory() = default;
    // The tasks that compare the row's contents; none when an entry cannot be
    // resolved, and an undecidable row when a content cannot be hashed. remoteKnown: a network volume was already seen,
    // so checking the volumes again can be skipped.
    virtual std::optional<RowTasks> tasksFor(int32_t index, const RowKey& row, bool remoteKnown) = 0;
};
