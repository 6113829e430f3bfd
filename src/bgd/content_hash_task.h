#pragma once
// The tasks of a content pass: one settles a row by hashing its two files one
// after the other; a large pair on suitable volumes becomes two side tasks
// that hash the files in parallel and meet in a PairHashJoin. A task only
// settles ContentPending, Different and NearDifference; the queue clears
// HashQueued once the row's last task is done, however it ended.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bgd/bgd_task.h"
#include "bgd/content_path.h"
#include "file/content_hash.h"
#include "file/folder_entry.h"

class BgdQueue;
class HashCache;
struct ContentReadCounters;

// What the tasks of one pass share; nothing of it is owned, and all of it
// outlives the queue's tasks.
struct ContentHashContext {
    BgdQueue* queue = nullptr;  // told when a row changes; null: nobody
    HashCache* cache = nullptr;
    ContentReadCounters* reads = nullptr;
};

// One side of a pair as the task reads it.
struct HashSide {
    FFPtr entry;
    ContentPath path;   // read through, and keyed in the cache by
    uint64_t size = 0;  // from the entry
};

class ContentHashTask final : public BgdTask {
public:
    ContentHashTask(RowKey row, HashSide left, HashSide right, ContentHashContext context);

    void execute() override { hashBoth(); }
    // Settles the row; the view also runs it on its own thread for one row.
    void hashBoth();
    // The two side tasks (left, right) of this pair; its entries and paths
    // move into them, so this task is left empty.
    std::pair<std::unique_ptr<BgdTask>, std::unique_ptr<BgdTask>> splitIntoSideTasks();

    uint64_t totalBytes() const override { return sizes_[0] + sizes_[1]; }
    uint64_t doneBytes() const override;
    uint64_t size(int32_t side) const override { return sizes_[sideIndex(side)]; }
    uint64_t done(int32_t side) const override;
    // "file1={}, file2={}"
    std::string describe() const override;

    static size_t sideIndex(int32_t side) { return side == 0 ? 0 : 1; }

private:
    std::array<FFPtr, 2> entries_;
    std::array<ContentPath, 2> paths_;
    std::array<uint64_t, 2> sizes_{};
    std::array<std::atomic<uint64_t>, 2> bytesRead_{};
    ContentHashContext context_;
};

// Where the two side tasks of a pair meet; the side that reports last
// settles the row.
class PairHashJoin {
public:
    PairHashJoin(RowKey row, std::array<uint64_t, 2> sizes, ContentHashContext context);

    // A side's outcome; a failed side leaves the row pending.
    void sideDone(int32_t side, bool ok, ContentHash hash);

    const RowKey& row() const { return row_; }
    const ContentHashContext& context() const { return context_; }
    uint64_t size(int32_t side) const { return sizes_[ContentHashTask::sideIndex(side)]; }
    std::atomic<uint64_t>& bytesRead(int32_t side) { return bytesRead_[ContentHashTask::sideIndex(side)]; }
    uint64_t done(int32_t side) const {
        return bytesRead_[ContentHashTask::sideIndex(side)].load(std::memory_order_relaxed);
    }

private:
    RowKey row_;
    std::array<uint64_t, 2> sizes_;
    std::array<std::atomic<uint64_t>, 2> bytesRead_{};
    // Each side writes its own slot before it counts down.
    std::array<ContentHash, 2> hashes_{};
    std::atomic<int32_t> remaining_{2};
    std::atomic<bool> failed_{false};
    ContentHashContext context_;
};

class ContentHashSideTask final : public BgdTask {
public:
    ContentHashSideTask(std::shared_ptr<PairHashJoin> join, int32_t side, FFPtr entry, ContentPath path);

    void execute() override;
    uint64_t totalBytes() const override { return join_->size(side_); }
    uint64_t doneBytes() const override { return join_->done(side_); }
    // Either side of the pair, so that the row shows the progress of both.
    uint64_t size(int32_t side) const override { return join_->size(side); }
    uint64_t done(int32_t side) const override { return join_->done(side); }
    // "side={}, file={}"
    std::string describe() const override;

private:
    std::shared_ptr<PairHashJoin> join_;
    int32_t side_;
    FFPtr entry_;
    ContentPath path_;
};
