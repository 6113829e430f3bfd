/*
 * Runs a content pass without touching a disk. Table rows go through a factory that turns each
 * into tasks whose size and outcome the test picks, and a worker running such a task writes the
 * chosen flags to the row and notes the run in a shared journal. A gate can hold tasks halfway, a
 * thread starter counts workers or refuses them, and a cache counts the calls made to it. Tasks
 * keep plain references and pointers to journal, queue and gate, so these must outlive them.
 */
#pragma once
// Tasks, rows and a cache that stand in for content hashing, so the queue's
// scheduling, accounting and row keys can be checked exactly.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bgd/bgd_pass_cache.h"
#include "bgd/bgd_queue.h"
#include "bgd/bgd_task.h"
#include "bgd/content_pass.h"
#include "compare/diff_table.h"

namespace fake {

// Released once; tasks waiting on it also give up when cancelled.
class Gate {
public:
    // Release here pairs with the acquire in isOpen(), so a task that sees the gate open also sees
    // what the test wrote before opening it.
    void open() { opened_.store(true, std::memory_order_release); }
    bool isOpen() const { return opened_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> opened_{false};
};

// What a fake task does with its row when it runs.
enum class Outcome { Equal, Different, Unreadable, Throws };

// The mutex guards both vectors, which grow together: ranOn[i] is the thread that ran ranRows[i].
// The atomics need no lock.
struct Journal {
    std::mutex mutex;
    std::vector<int32_t> ranRows;  // in the order tasks ran
    std::vector<std::thread::id> ranOn;
    std::atomic<int32_t> started{0};
    std::atomic<int32_t> failedCalls{0};

    void note(int32_t row) {
        std::lock_guard lock(mutex);
        ranRows.push_back(row);
        ranOn.push_back(std::this_thread::get_id());
    }
};

class Task final : public BgdTask {
public:
    Task(RowKey row, uint64_t bytes, Outcome outcome, Journal& journal, BgdQueue* queue = nullptr,
         Gate* gate = nullptr)
        : BgdTask(std::move(row)), bytes_(bytes), outcome_(outcome), journal_(journal), queue_(queue),
          gate_(gate) {}

    void execute() override {
        journal_.started.fetch_add(1);
        // Half read while it waits, for the progress figures.
        done_.store(bytes_ / 2);
        // Cancelling must end this wait too, or a worker would hang on a gate the test never
        // opens.
        while (gate_ != nullptr && !gate_->isOpen() && !isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A cancelled task leaves no journal entry and no flag change, and its progress stays at
        // half: 5 of 10 bytes.
        if (isCancelled())
            return;
        journal_.note(row().index);
        // Stored before the outcome is played, so a task that throws has also reported all its
        // bytes.
        done_.store(bytes_);
        switch (outcome_) {
        case Outcome::Equal:
            row().changeFlags(RowFlags::ContentPending | RowFlags::Different | RowFlags::NearDifference, 0);
            break;
        case Outcome::Different:
            row().changeFlags(RowFlags::ContentPending, RowFlags::Different | RowFlags::NearDifference);
            break;
        // The row keeps its pending flag, yet the change is still reported below; only a throw or
        // a cancel skips that.
        case Outcome::Unreadable:
            break;
        case Outcome::Throws:
            throw std::runtime_error("cannot read");
        }
        if (queue_ != nullptr)
            queue_->reportRowChanged();
    }
    void onFailed() override {
        journal_.failedCalls.fetch_add(1);
        BgdTask::onFailed();
    }
    uint64_t totalBytes() const override { return bytes_; }
    uint64_t doneBytes() const override { return done_.load(); }
    // Both sides of the same size.
    uint64_t size(int32_t) const override { return bytes_; }
    uint64_t done(int32_t) const override { return done_.load(); }
    std::string describe() const override { return "row " + std::to_string(row().index); }

private:
    uint64_t bytes_;
    Outcome outcome_;
    Journal& journal_;
    BgdQueue* queue_;
    Gate* gate_;
    std::atomic<uint64_t> done_{0};
};

// A folder table whose rows all wait for their contents.
inline void fillPendingRows(DiffTable& table, int32_t count, uint32_t extraFlags = 0) {
    // Dropping old rows first lets a test refill the same table.
    table.clearRows();
    table.rows.reserve(static_cast<size_t>(count));
    for (int32_t row = 0; row < count; ++row)
        table.rows.push_back(DiffRow{row, row, RowFlags::ContentPending | extraFlags});
}

class PassRows final : public ContentPassRows {
public:
    explicit PassRows(DiffTable& table) : table_(table) {}
    bool eligible() override { return eligibleAnswer; }
    DiffTable& table() override { return table_; }
    // Without a verdictOf callback every row counts as not yet verified.
    RowVerdict compareRow(int32_t index) override { return verdictOf ? verdictOf(index) : RowVerdict::NotYetVerified; }

    bool eligibleAnswer = true;
    std::function<RowVerdict(int32_t)> verdictOf;

private:
    DiffTable& table_;
};

class TaskFactory final : public ContentTaskFactory {
public:
    TaskFactory(Journal& journal, BgdQueue* queue = nullptr) : journal_(journal), queue_(queue) {}

    std::optional<RowTasks> tasksFor(int32_t index, const RowKey& row, bool) override {
        // Counted before any early return, so unresolved and undecidable rows are included.
        ++asked;
        if (unresolved && unresolved(index))
            return std::nullopt;
        RowTasks made;
        if (undecidable && undecidable(index)) {
            made.undecidable = true;
            return made;
        }
        // Each half of a split row carries the full size, so with the default 10 bytes the row's
        // tasks total 20.
        const int32_t count = split && split(index) ? 2 : 1;
        for (int32_t task = 0; task < count; ++task) {
            made.tasks.push_back(std::make_unique<Task>(row, bytes, outcomeOf ? outcomeOf(index) : Outcome::Equal,
                                                        journal_, queue_, gate));
        }
        made.remote = remote;
        return made;
    }

    uint64_t bytes = 10;
    // Handed to tasks as they are made; setting it later does not affect existing ones.
    Gate* gate = nullptr;
    bool remote = false;
    int32_t asked = 0;
    std::function<Outcome(int32_t)> outcomeOf;
    std::function<bool(int32_t)> unresolved;
    std::function<bool(int32_t)> undecidable;
    std::function<bool(int32_t)> split;

private:
    Journal& journal_;
    BgdQueue* queue_;
};

// Starts real threads and counts them; can refuse starts after a number.
class CountingStarter {
public:
    BgdQueue::ThreadStarter starter() {
        return [this](std::function<void()> body) {
            // A negative limit never refuses. With 2, two threads start and the third request
            // throws, as std::thread does when the system has none left.
            if (refuseAfter >= 0 && starts.load() >= refuseAfter)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            starts.fetch_add(1);
            // The thread uses this object's counters until it ends, so the starter must outlive
            // every thread it started.
            return std::thread([this, body = std::move(body)] {
                const int32_t now = alive.fetch_add(1) + 1;
                int32_t seen = mostAlive.load();
                // Raises the maximum without losing a higher one. With now 3 and seen 2, if
                // another thread stores 4 first, the exchange fails, reloads seen as 4 and the
                // loop ends.
                while (now > seen && !mostAlive.compare_exchange_weak(seen, now)) {
                }
                body();
                alive.fetch_sub(1);
            });
        };
    }

    int32_t refuseAfter = -1;
    std::atomic<int32_t> starts{0};
    std::atomic<int32_t> alive{0};
    std::atomic<int32_t> mostAlive{0};
};

class PassCache final : public BgdPassCache {
public:
    uint64_t hitCount() const override { return hits.load(); }
    uint64_t missCount() const override { return misses.load(); }
    void flush() override { flushes.fetch_add(1); }
    void endReverify() override { reverifyEnds.fetch_add(1); }
    // Nothing is evicted; the call is counted and its latest cap kept for the test to check.
    void evict(uint64_t cap) override {
        evictions.fetch_add(1);
        lastCap.store(cap);
    }

    std::atomic<uint64_t> hits{0};
    std::atomic<uint64_t> misses{0};
    std::atomic<int32_t> flushes{0};
    std::atomic<int32_t> reverifyEnds{0};
    std::atomic<int32_t> evictions{0};
    std::atomic<uint64_t> lastCap{0};
};

}  // namespace fake
