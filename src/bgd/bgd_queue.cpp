/*
 * Runs tasks on workers that are started on demand and end when the work runs out. A task goes
 * from pending_ into a worker's batch, is listed in running_ meanwhile, and is then accounted,
 * which releases its row once no other task of that row is left. One mutex guards the lists,
 * counters and thread handles. Tasks run, the owner is woken and the cache is flushed with it
 * released, while giving tasks up happens under it. After cancelAll the queue takes tasks again
 * only once resetCounters was called.
 */
#include "bgd/bgd_queue.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "bgd/bgd_pass_cache.h"
#include "bgd/bgd_thread_limit.h"
#include "compare/diff_table.h"
#include "util/logging.h"

namespace {

constexpr int32_t kFullPercent = 100;

std::thread startStdThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

// A failure while giving a task up must not stop the stop.
void applyStop(BgdTask& task, BgdQueue::StopAction action) {
    try {
        if (action == BgdQueue::StopAction::Abandon)
            task.onFailed();
        else
            task.cancel();
    } catch (...) {
        task.cancel();
    }
}

// Joining waits for each thread to end, so a caller that holds the queue's lock may pass only
// threads that no longer need it.
void joinThreads(std::list<std::thread>& threads) {
    for (std::thread& thread : threads) {
        if (thread.joinable())
            thread.join();
    }
    threads.clear();
}

}  // namespace

BgdQueue::BgdQueue(WakeOwner wakeOwner, ThreadStarter startThread)
    : wakeOwner_(std::move(wakeOwner)),
      startThread_(startThread ? std::move(startThread) : ThreadStarter(startStdThread)) {}

// The workers use this object's members, so they must be joined before those are destroyed;
// cancelAll does not return earlier.
BgdQueue::~BgdQueue() {
    cancelAll(StopAction::Cancel);
}

// Attaching arms one eviction, and a cap of 0 or a null cache disarms it. finishPassIfDrained
// disarms it again when it takes the eviction on.
void BgdQueue::attachHashCache(BgdPassCache* cache, uint64_t cap) {
    Lock held(mutex_);
    cache_ = cache;
    evictionCap_ = cap;
    evictPending_ = cache != nullptr && cap != 0;
}

BgdPassCache* BgdQueue::hashCache() const {
    Lock held(mutex_);
    return cache_;
}

uint64_t BgdQueue::defaultThreadCount() {
    static const uint64_t computed = bgd_threads::defaultFor(std::thread::hardware_concurrency());
    return computed;
}

uint64_t BgdQueue::maxThreads() const {
    Lock held(mutex_);
    return maxThreadsLocked();
}

// Separate from maxThreads because startWorkers already holds the mutex, which is not recursive:
// locking it again would hang.
uint64_t BgdQueue::maxThreadsLocked() const {
    return bgd_threads::limit(bgd_threads::fromEnvironment(), configuredThreads_, remoteInvolved(),
                              defaultThreadCount());
}

void BgdQueue::postProgressOnce() {
    if (!wakeOwner_)
        return;
    // The exchange lets one caller through until takeProgressMessage re-arms the flag, so many
    // finished tasks cause one wake-up instead of a flood.
    if (messagePosted_.exchange(true, std::memory_order_acq_rel))
        return;
    bool posted = false;
    try {
        posted = wakeOwner_();
    } catch (...) {
        posted = false;
    }
    // A wake-up that failed will not be answered by the owner, so the flag is re-armed here;
    // otherwise no later call would try again.
    if (!posted)
        messagePosted_.store(false, std::memory_order_release);
}

bool BgdQueue::takeProgressMessage() {
    // Re-armed before the change flag is read: a change reported after the read then posts a new
    // wake-up. In the opposite order that wake-up could be suppressed and the change stay
    // unnoticed.
    messagePosted_.store(false, std::memory_order_release);
    return resultsChanged_.exchange(false, std::memory_order_acq_rel);
}

void BgdQueue::reportRowChanged() {
    resultsChanged_.store(true, std::memory_order_release);
    postProgressOnce();
}

bool BgdQueue::hasOutstandingTask(const RowKey& row) const {
    Lock held(mutex_);
    return outstandingByRow_.contains(row);
}

// Walks the table once, settles the rows that compareRow can decide, and queues tasks for the rest
// in chunks. While it runs, enqueueing_ keeps idle workers waiting and stops the pass from
// counting as drained between two chunks.
void BgdQueue::enqueueContentPass(ContentPassRows& rows, ContentTaskFactory& factory, int32_t configuredThreads) {
    {
        Lock held(mutex_);
        configuredThreads_ = configuredThreads;
        // Nothing is flagged for a queue that takes no task.
        if (stopping_)
            return;
        enqueueing_ = true;
    }
    Tasks batch;
    // Rows flagged for tasks that never reached the queue are released.
    auto releaseUnqueued = [&batch] {
        for (const std::unique_ptr<BgdTask>& task : batch) {
            if (task)
                task->row().changeFlags(RowFlags::HashQueued, 0);
        }
        batch.clear();
    };
    auto handOver = [&] {
        addAll(batch);
        releaseUnqueued();
    };
    try {
        // A chunk is handed over at 64 tasks and a row adds one or two, so the batch holds at most
        // 63 + 2 = 65. Reserving that keeps push_back from reallocating, and so from failing after
        // a row was flagged.
        batch.reserve(kAddChunk + 1);
        DiffTable& table = rows.table();
        const bool eligible = rows.eligible();
        for (int32_t index = 0; eligible && index < table.rowCount(); ++index) {
            DiffRow& row = table.rows[static_cast<size_t>(index)];
            const uint32_t flags = row.loadFlags();
            if (row.left == -1 || row.right == -1 || (flags & RowFlags::ContentPending) == 0)
                continue;
            const RowKey key = table.rowKey(index);
            // A task here settles the row; HashQueued without one is left
            // over from a stop or an older table, and the row is queued again.
            if (hasOutstandingTask(key))
                continue;

            const RowVerdict verdict = rows.compareRow(index);
            constexpr uint32_t kUndecided = RowFlags::ContentPending | RowFlags::HashQueued;
            constexpr uint32_t kDifference = RowFlags::Different | RowFlags::NearDifference;
            if (verdict == RowVerdict::Same) {
                row.clearFlags(kUndecided | kDifference);
                continue;
            }
            if (verdict != RowVerdict::NotYetVerified) {
                // The first argument names the flags taken away, the second the flags set: the row
                // stops being undecided and becomes different in one step.
                row.changeFlags(kUndecided, kDifference);
                continue;
            }
            std::optional<RowTasks> made = factory.tasksFor(index, key, remoteInvolved());
            // The row keeps its flags, so ContentPending stays and a later pass looks at it again.
            if (made && made->undecidable)
                continue;
            if (!made || made->tasks.empty()) {
                row.clearFlags(kUndecided);
                continue;
            }
            // Set before the tasks are handed over, so that the worker limit and the batch size
            // already take it into account. It stays set until resetCounters.
            if (made->remote)
                remoteInvolved_.store(true, std::memory_order_release);
            row.setFlags(RowFlags::HashQueued);
            for (std::unique_ptr<BgdTask>& task : made->tasks)
                batch.push_back(std::move(task));
            if (batch.size() >= kAddChunk)
                handOver();
        }
        handOver();
    } catch (...) {
        // Releases the rows of the current batch and ends the pass before the error goes on; with
        // enqueueing_ left set, idle workers would wait for more tasks without end.
        releaseUnqueued();
        endPass();
        throw;
    }
    endPass();
}

// Waiting workers are woken to see that no more tasks come. The drained check is made here as well
// because a pass may have queued nothing and so have no worker to do it; eviction is not allowed
// on this path.
void BgdQueue::endPass() {
    {
        Lock held(mutex_);
        enqueueing_ = false;
    }
    workReady_.notify_all();
    finishPassIfDrained(false);
}

void BgdQueue::addAll(Tasks& tasks) {
    if (tasks.empty())
        return;
    Lock held(mutex_);
    if (stopping_)
        return;
    size_t added = 0;
    for (std::unique_ptr<BgdTask>& task : tasks) {
        if (!task)
            continue;
        BgdTask& queued = *task;
        queuedBytes_ += queued.totalBytes();
        // A list keeps its iterators valid while other elements come and go, which is why
        // pendingByRow_ can store them.
        pending_.push_back(std::move(task));
        pendingByRow_.emplace(queued.row(), std::prev(pending_.end()));
        ++queuedTasks_;
        // Counts tasks per row but rows once: the first task of a row raises rowsQueued_, the
        // second only the count.
        if (outstandingByRow_[queued.row()]++ == 0)
            ++rowsQueued_;
        ++added;
    }
    workReady_.notify_all();
    startWorkers(held, added);
}

// Starts at most one worker per added task, within the limit: with a limit of 4, three live
// workers and 10 tasks, one thread is started. The caller's lock stays held, so a new worker waits
// for it until its handle is stored and it has been counted.
void BgdQueue::startWorkers(Lock& held, size_t wanted) {
    joinEndedWorkers();
    const uint64_t limit = maxThreadsLocked();
    for (; wanted > 0 && liveWorkers_ < limit; --wanted) {
        // The list node is made before the thread: if its allocation failed afterwards, a running
        // thread would be destroyed unjoined, which ends the process.
        liveThreads_.emplace_back();
        try {
            liveThreads_.back() = startThread_([this] { workerMain(); });
        } catch (...) {
            liveThreads_.pop_back();
            // Nobody would ever run what is queued: give it up so that waiting
            // ends, and let the caller see why.
            if (liveWorkers_ == 0) {
                abandonPending(StopAction::Abandon);
                // Released first because the owner's wake function is called below and may itself
                // use the queue. If other workers are alive, this block is skipped and they run
                // the queued tasks.
                held.unlock();
                idle_.notify_all();
                resultsChanged_.store(true, std::memory_order_release);
                postProgressOnce();
            }
            throw;
        }
        ++liveWorkers_;
    }
}

void BgdQueue::joinEndedWorkers() {
    // An ended worker takes the lock no more, so joining under it is safe.
    joinThreads(endedThreads_);
}

void BgdQueue::workerMain() {
    try {
        workerLoop();
        return;
    } catch (const std::exception& error) {
        logging::error("bgd worker terminated: {}", error.what());
    } catch (...) {
        logging::error("bgd worker terminated: unknown exception");
    }
    // The loop's own lock was released when the exception left it, so it can be taken again. A
    // normal end has already retired the worker and returned above.
    Lock held(mutex_);
    retireWorker(held);
}

void BgdQueue::retireWorker(Lock& held) {
    --liveWorkers_;
    // With no worker left, queued tasks would wait forever.
    if (liveWorkers_ == 0 && !pending_.empty())
        abandonPending(StopAction::Abandon);
    const std::thread::id self = std::this_thread::get_id();
    const auto found = std::find_if(liveThreads_.begin(), liveThreads_.end(),
                                    [self](const std::thread& thread) { return thread.get_id() == self; });
    // A thread cannot join itself, so its handle is moved aside for a later join. It is not found
    // when joinAll has already taken the handles to join them.
    if (found != liveThreads_.end())
        endedThreads_.splice(endedThreads_.end(), liveThreads_, found);
    held.unlock();
    idle_.notify_all();
}

// Each round takes a batch, waits while a pass is still being queued, or ends the worker. The lock
// is held at the top of each round and released for the tasks and for the pass end.
void BgdQueue::workerLoop() {
    Lock held(mutex_);
    for (;;) {
        if (!pending_.empty() && !stopping_) {
            Tasks batch = takeBatch();
            held.unlock();
            if (!stopping_)
                postProgressOnce();
            for (const std::unique_ptr<BgdTask>& task : batch) {
                // stopping_ is atomic and read without the lock here, so a stop in the middle of a
                // batch cancels the tasks not yet begun.
                if (stopping_)
                    task->cancel();
                else
                    runTask(*task);
            }
            held.lock();
            for (const std::unique_ptr<BgdTask>& task : batch) {
                // Taken out of running_ before the batch is destroyed below, since waiters and the
                // progress display follow these pointers under the lock.
                running_.erase(task.get());
                accountFinished(*task);
            }
            held.unlock();
            idle_.notify_all();
            batch.clear();
            held.lock();
            continue;
        }
        if (enqueueing_ && !stopping_) {
            // Waits without a condition of its own: after any wake-up, even a spurious one, the
            // loop checks the state again.
            workReady_.wait(held);
            continue;
        }
        held.unlock();
        finishPassIfDrained(true);
        postProgressOnce();
        held.lock();
        // Work that arrived meanwhile is this worker's: addAll counted it
        // among the workers and may have started no other.
        if (!pending_.empty() && !stopping_)
            continue;
        // Under the same lock as the check: addAll sees this worker gone.
        retireWorker(held);
        return;
    }
}

// Takes tasks from the front until the count or the byte limit is met. With a limit of 4 MiB,
// tasks of 3 and 2 MiB are split because 5 exceeds it, while a first task of 10 MiB is taken
// alone.
BgdQueue::Tasks BgdQueue::takeBatch() {
    const size_t limit = remoteInvolved() ? kRemoteBatchTasks : kBatchTasks;
    Tasks batch;
    batch.reserve(limit);
    uint64_t bytes = 0;
    while (!pending_.empty() && batch.size() < limit) {
        BgdTask& front = *pending_.front();
        const uint64_t size = front.totalBytes();
        if (!batch.empty() && bytes + size > kBatchBytes)
            break;
        bytes += size;
        // A row can have several entries, so the one pointing at the front is looked up. It must
        // go before pop_front, which would leave its iterator dangling.
        auto [first, last] = pendingByRow_.equal_range(front.row());
        for (auto entry = first; entry != last; ++entry) {
            if (entry->second == pending_.begin()) {
                pendingByRow_.erase(entry);
                break;
            }
        }
        running_.insert(&front);
        batch.push_back(std::move(pending_.front()));
        pending_.pop_front();
    }
    return batch;
}

// Exceptions of run and onFailed end here, so one bad task does not take down its worker, or the
// caller of settleRowNow, which uses this too.
void BgdQueue::runTask(BgdTask& task) {
    try {
        task.run();
        return;
    } catch (const std::exception& error) {
        logging::error("bgd task failed: {} ({})", error.what(), task.describe());
    } catch (...) {
        logging::error("bgd task failed: unknown exception ({})", task.describe());
    }
    try {
        task.onFailed();
    } catch (...) {
        task.cancel();
    }
    if (wakeOwner_)
        reportRowChanged();
}

void BgdQueue::accountFinished(BgdTask& task) {
    // The full size is added even for a cancelled or failed task, so the progress still reaches
    // the end.
    doneBytes_ += task.totalBytes();
    const auto count = outstandingByRow_.find(task.row());
    // With two tasks on a row the first brings the count from 2 to 1 and returns; the second
    // reaches 0 and releases the row.
    if (count == outstandingByRow_.end() || --count->second > 0)
        return;
    outstandingByRow_.erase(count);
    ++rowsFinished_;
    // Dropped when the table has changed since the task was made.
    task.row().changeFlags(RowFlags::HashQueued, 0);
}

// The tasks' callbacks run under the queue's lock here, so they must not call a method that takes
// it.
void BgdQueue::abandonPending(StopAction action) {
    for (const std::unique_ptr<BgdTask>& task : pending_) {
        applyStop(*task, action);
        accountFinished(*task);
    }
    pending_.clear();
    pendingByRow_.clear();
}

// Several ending workers can get here for one pass. The snapshots are updated under the lock, so
// the same hits are logged once and the eviction is taken by one caller.
void BgdQueue::finishPassIfDrained(bool evictAllowed) {
    Lock held(mutex_);
    if (cache_ == nullptr || !pending_.empty() || !running_.empty() || enqueueing_)
        return;
    BgdPassCache* cache = cache_;
    const uint64_t hits = cache->hitCount();
    const uint64_t misses = cache->missCount();
    // A counter below its snapshot was reset.
    const uint64_t hitsDelta = hits >= lastHits_ ? hits - lastHits_ : hits;
    const uint64_t missesDelta = misses >= lastMisses_ ? misses - lastMisses_ : misses;
    lastHits_ = hits;
    lastMisses_ = misses;
    const bool evict = evictPending_ && evictAllowed;
    if (evict)
        evictPending_ = false;
    const uint64_t cap = evictionCap_;
    held.unlock();

    if (hitsDelta + missesDelta != 0)
        logging::info("hash cache: {} hits, {} misses this content pass", hitsDelta, missesDelta);
    cache->flush();
    cache->endReverify();
    if (evict)
        cache->evict(cap);
}

// Takes the row's pending tasks away from the workers, waits for those already running, then runs
// its own without the lock. The answer also covers a row whose tasks were all running, because it
// comes from outstandingByRow_.
bool BgdQueue::settleRowNow(const RowKey& row) {
    Lock held(mutex_);
    const bool hadTask = outstandingByRow_.contains(row);
    Tasks taken;
    auto [first, last] = pendingByRow_.equal_range(row);
    for (auto entry = first; entry != last; ++entry) {
        taken.push_back(std::move(*entry->second));
        pending_.erase(entry->second);
    }
    pendingByRow_.erase(first, last);
    // Listed as running at once, so that the pass does not count as drained.
    std::unordered_set<const BgdTask*> own;
    for (const std::unique_ptr<BgdTask>& task : taken) {
        running_.insert(task.get());
        own.insert(task.get());
    }
    // A worker's task of the row ends first: the row has one writer at a time.
    idle_.wait(held, [&] {
        return std::none_of(running_.begin(), running_.end(),
                            [&](const BgdTask* task) { return task->row() == row && !own.contains(task); });
    });
    held.unlock();
    for (const std::unique_ptr<BgdTask>& task : taken) {
        if (stopping_)
            task->cancel();
        else
            runTask(*task);
    }
    held.lock();
    for (const std::unique_ptr<BgdTask>& task : taken) {
        running_.erase(task.get());
        accountFinished(*task);
    }
    held.unlock();
    idle_.notify_all();
    return hadTask;
}

// The flag is set before anything is given up, so addAll refuses new tasks and workers take no
// further batch. Must not be called from a task: its own entry in running_ would keep the wait
// from ending.
void BgdQueue::cancelAll(StopAction action) {
    Lock held(mutex_);
    stopping_ = true;
    abandonPending(action);
    for (BgdTask* task : running_)
        applyStop(*task, action);
    workReady_.notify_all();
    idle_.wait(held, [this] { return running_.empty(); });
    joinAll(held);
}

// Joining also waits for the cache work that a worker does before it ends, so that work is over on
// return; waitIdleFor gives no such assurance.
void BgdQueue::waitIdle() {
    Lock held(mutex_);
    idle_.wait(held, [this] { return pending_.empty() && running_.empty(); });
    joinAll(held);
}

bool BgdQueue::waitIdleFor(std::chrono::milliseconds limit) {
    Lock held(mutex_);
    return idle_.wait_for(held, limit, [this] { return pending_.empty() && running_.empty(); });
}

// The handles are taken under the lock but joined after its release, because a worker needs the
// lock to retire. liveWorkers_ is left alone: each worker lowers it itself.
void BgdQueue::joinAll(Lock& held) {
    std::list<std::thread> threads;
    threads.splice(threads.end(), liveThreads_);
    threads.splice(threads.end(), endedThreads_);
    held.unlock();
    joinThreads(threads);
}

// Call it with nothing pending or running: a task that finished later would add to doneBytes_
// without being in queuedBytes_. The attached cache and its snapshots are kept.
void BgdQueue::resetCounters() {
    Lock held(mutex_);
    stopping_ = false;
    remoteInvolved_.store(false, std::memory_order_release);
    queuedTasks_ = 0;
    queuedBytes_ = 0;
    doneBytes_ = 0;
    rowsQueued_ = 0;
    rowsFinished_ = 0;
}

// Moving a node within the list keeps its iterator valid, so pendingByRow_ needs no update.
void BgdQueue::promote(const Lock&, const RowKey& row) {
    auto [first, last] = pendingByRow_.equal_range(row);
    // Each moved task goes before the ones moved earlier.
    for (auto entry = first; entry != last; ++entry)
        pending_.splice(pending_.begin(), pending_, entry->second);
}

// Counts bytes when there are some: 400 done and 100 read by running tasks out of 1000 give 50.
// With only empty files it counts tasks: one left of 4 gives 75. Nothing queued gives 100.
int32_t BgdQueue::progressPercent(const Lock&) const {
    const size_t outstanding = pending_.size() + running_.size();
    uint64_t current = doneBytes_;
    for (const BgdTask* task : running_)
        current += task->doneBytes();
    int32_t percent = kFullPercent;
    if (queuedBytes_ > 0)
        percent = static_cast<int32_t>(std::min<uint64_t>(current * kFullPercent / queuedBytes_, kFullPercent));
    else if (queuedTasks_ >= 1)
        percent = kFullPercent - static_cast<int32_t>(outstanding * kFullPercent / static_cast<size_t>(queuedTasks_));
    // Running tasks may have read their last byte without being accounted yet; 100 is held back
    // until they are.
    if (percent >= kFullPercent && outstanding != 0)
        percent = kFullPercent - 1;
    return percent;
}

BgdQueue::Counters BgdQueue::counters(const Lock&) const {
    return Counters{queuedTasks_, queuedBytes_, doneBytes_, rowsQueued_, rowsFinished_};
}

bool BgdQueue::busy() const {
    Lock held(mutex_);
    return !pending_.empty() || !running_.empty();
}

// A pending task makes the answer true at 0 percent, and a running one that has finished is passed
// over. Each side takes the larger value over the row's tasks, so 30 of 120 bytes in one task and
// nothing in the other give 25. An empty side counts as 0, which avoids dividing by zero.
bool BgdQueue::itemProgress(const RowKey& row, int32_t& leftPercent, int32_t& rightPercent) const {
    leftPercent = 0;
    rightPercent = 0;
    Lock held(mutex_);
    bool result = pendingByRow_.contains(row);
    int32_t* outputs[] = {&leftPercent, &rightPercent};
    for (const BgdTask* task : running_) {
        if (!(task->row() == row) || task->isFinished())
            continue;
        result = true;
        for (int32_t side = 0; side < 2; ++side) {
            const uint64_t size = task->size(side);
            const int32_t percent =
                size == 0
                    ? 0
                    : static_cast<int32_t>(std::min<uint64_t>(task->done(side) * kFullPercent / size, kFullPercent));
            *outputs[side] = std::max(*outputs[side], percent);
        }
    }
    return result;
}
