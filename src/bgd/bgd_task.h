#pragma once
// One piece of background work for a table row, run once by a worker of
// BgdQueue. The queue owns it while it is queued and deletes it after running
// it. A task settles its row through its RowKey (ContentPending, Different,
// NearDifference); HashQueued belongs to the queue, which clears it once the
// row's last task is done, however it ended.
#include <atomic>
#include <cstdint>
#include <string>

#include "compare/row_key.h"

class BgdTask {
public:
    explicit BgdTask(RowKey row) : row_(std::move(row)) {}
    virtual ~BgdTask() = default;
    BgdTask(const BgdTask&) = delete;
    BgdTask& operator=(const BgdTask&) = delete;

    // Runs execute(); finished is set however it ends, and an exception passes.
    void run();
    // execute() polls isCancelled() and stops early.
    void cancel() { cancelled_.store(true, std::memory_order_release); }
    // Gives the task up after a failure or when the owner abandons hashing.
    virtual void onFailed() { cancel(); }

    virtual void execute() = 0;
    // Bytes the task reads in all, and so far (read by the owner's thread).
    virtual uint64_t totalBytes() const = 0;
    virtual uint64_t doneBytes() const = 0;
    // Per side (0 left, 1 right): bytes of that side, and read so far.
    virtual uint64_t size(int32_t side) const = 0;
    virtual uint64_t done(int32_t side) const = 0;
    // Names the task in log lines (UTF-8).
    virtual std::string describe() const = 0;

    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // For work that polls the flag itself (hashing a file block by block).
    const std::atomic<bool>& cancelFlag() const { return cancelled_; }
    bool isFinished() const { return finished_.load(std::memory_order_acquire); }
    const RowKey& row() const { return row_; }

private:
    std::atomic<bool> running_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    RowKey row_;
};
