#pragma once
// Runs background tasks, the content-hash tasks of a folder comparison, on a
// small pool of workers. At most the worker limit of threads exist at once:
// a worker with nothing to do waits while a pass is still being queued and
// ends once the pass has drained; ended threads are joined before new ones
// start. The owner is woken through an injected function (the window side
// posts its progress message) at most once until it takes the wake-up, and
// reads the counters under the queue's lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bgd/bgd_task.h"
#include "bgd/content_pass.h"
#include "compare/row_key.h"

class BgdPassCache;

class BgdQueue {
public:
    // Wakes the owner; false when that failed (a later call tries again).
    using WakeOwner = std::function<bool()>;
    // Starts a thread running the body; tests count and fail starts here.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    using Tasks = std::vector<std::unique_ptr<BgdTask>>;
    using Lock = std::unique_lock<std::mutex>;

    // What a stop does to the tasks not yet done: Cancel when the table goes
    // away, Abandon (BgdTask::onFailed) when the owner keeps it. Either way
    // the rows lose HashQueued and can be queued again.
    enum class StopAction { Cancel, Abandon };

    struct Counters {
        int32_t queuedTasks = 0;
        uint64_t queuedBytes = 0;
        uint64_t doneBytes = 0;
        uint64_t rowsQueued = 0;
        uint64_t rowsFinished = 0;
        bool operator==(const Counters&) const = default;
    };

    // Tasks handed to addAll at a time while a table is walked, so workers
    // start early on a large table.
    static constexpr size_t kAddChunk = 64;
    static constexpr size_t kBatchTasks = 16;
    static constexpr size_t kRemoteBatchTasks = 1;
    // A batch closes before a task that would take it past this many bytes
    // (its first task is always taken).
    static constexpr uint64_t kBatchBytes = 0x400000;

    // Without a wake function nobody is woken (the console modes wait instead).
    explicit BgdQueue(WakeOwner wakeOwner = {}, ThreadStarter startThread = {});
    // Stops with StopAction::Cancel.
    ~BgdQueue();
    BgdQueue(const BgdQueue&) = delete;
    BgdQueue& operator=(const BgdQueue&) = delete;

    // Not owned; null detaches. Eviction to `cap` rows (0: never) runs once,
    // after the first pass a worker drains.
    void attachHashCache(BgdPassCache* cache, uint64_t cap);
    // The attached cache, null when none; its counters are read without the lock.
    BgdPassCache* hashCache() const;

    // Queues the pass on the owner's thread: one or two tasks for every row
    // whose contents are pending and that has no task in this queue.
    // configuredThreads is the BgdThreads setting (0: chosen by the machine).
    void enqueueContentPass(ContentPassRows& rows, ContentTaskFactory& factory, int32_t configuredThreads);

    // Moves the tasks into the queue (the elements are left empty) and starts
    // workers. A stopping queue takes none: the caller still owns them. When
    // no thread can be started and none runs, the tasks are given up (their
    // rows released) and the error passes.
    void addAll(Tasks& tasks);

    // Settles the row on the calling thread: its pending tasks are taken out
    // and run here, after its running ones have finished. False when the row
    // had no task in this queue, so the caller may settle it itself.
    bool settleRowNow(const RowKey& row);

    // Stops the queue and joins the workers; addAll takes nothing until
    // resetCounters.
    void cancelAll(StopAction action);
    // Blocks until nothing is pending or running, then joins the workers.
    void waitIdle();
    // Waits at most `limit` for nothing to be pending or running, and wakes
    // as soon as that is so; true when it is. The workers go on.
    bool waitIdleFor(std::chrono::milliseconds limit);
    // Makes a stopped queue usable again, with zero counters.
    void resetCounters();

    // The owner's progress display holds this while it reads.
    Lock lock() const { return Lock(mutex_); }
    // Moves the row's pending tasks to the front; the view calls it for the
    // visible rows from last to first.
    void promote(const Lock& held, const RowKey& row);
    // 0..100; 99 while anything is pending or running.
    int32_t progressPercent(const Lock& held) const;
    Counters counters(const Lock& held) const;

    bool busy() const;
    // Per side progress of the row's running tasks; true while it has a task.
    bool itemProgress(const RowKey& row, int32_t& leftPercent, int32_t& rightPercent) const;

    // The owner's handler of the wake-up: re-arms waking, then answers whether
    // some row changed since it last looked.
    bool takeProgressMessage();
    // A task changed its row's flags.
    void reportRowChanged();

    bool remoteInvolved() const { return remoteInvolved_.load(std::memory_order_acquire); }
    uint64_t maxThreads() const;
    // Half the hardware threads, 2 to 8, computed once per process.
    static uint64_t defaultThreadCount();

private:
    using TaskList = std::list<std::unique_ptr<BgdTask>>;

    void postProgressOnce();
    uint64_t maxThreadsLocked() const;
    bool hasOutstandingTask(const RowKey& row) const;

    void startWorkers(Lock& held, size_t wanted);
    void joinEndedWorkers();
    void workerMain();
    void workerLoop();
    // Called with the lock held; releases it.
    void retireWorker(Lock& held);
    Tasks takeBatch();
    void runTask(BgdTask& task);
    // Under the lock: the task no longer counts; its row loses HashQueued
    // when this was its last task.
    void accountFinished(BgdTask& task);
    // Under the lock: every pending task is given up and accounted.
    void abandonPending(StopAction action);
    void finishPassIfDrained(bool evictAllowed);
    void endPass();
    void joinAll(Lock& held);

    WakeOwner wakeOwner_;
    ThreadStarter startThread_;

    mutable std::mutex mutex_;
    std::condition_variable idle_;       // a batch was accounted, a worker ended
    std::condition_variable workReady_;  // tasks arrived, or queuing ended
    BgdPassCache* cache_ = nullptr;
    uint64_t lastHits_ = 0;
    uint64_t lastMisses_ = 0;
    uint64_t evictionCap_ = 0;
    bool evictPending_ = false;
    bool enqueueing_ = false;
    std::atomic<bool> stopping_{false};
    int32_t configuredThreads_ = 0;
    std::atomic<bool> remoteInvolved_{false};

    TaskList pending_;
    std::unordered_multimap<RowKey, TaskList::iterator, RowKeyHash> pendingByRow_;
    std::unordered_set<BgdTask*> running_;
    std::unordered_map<RowKey, int32_t, RowKeyHash> outstandingByRow_;

    // Threads that may still take work, and threads that have ended but are
    // not joined yet; both count as existing.
    std::list<std::thread> liveThreads_;
    std::list<std::thread> endedThreads_;
    uint64_t liveWorkers_ = 0;

    std::atomic<bool> messagePosted_{false};
    std::atomic<bool> resultsChanged_{false};

    int32_t queuedTasks_ = 0;
    uint64_t queuedBytes_ = 0;
    uint64_t doneBytes_ = 0;
    uint64_t rowsQueued_ = 0;
    uint64_t rowsFinished_ = 0;
};
