// The background queue with fake tasks: how many threads exist, exact
// counters and percentages, row keys that outlive their table, rows released
// by every kind of stop, settling one row now, promotion and the end of a
// pass with its cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bgd/bgd_queue.h"
#include "fake_tasks.h"

namespace {

// Every queue of this program runs with a limit of four workers; the
// variable is read once per process, so it is set before anything runs.
const bool kLimitSet = (_putenv_s("NORVO_BGD_THREADS", "4"), true);
constexpr uint64_t kLimit = 4;

// A task that fills a batch alone.
// Even, so that half read is exact.
constexpr uint64_t kLoneBytes = BgdQueue::kBatchBytes + 2;

using fake::Outcome;

std::vector<uint32_t> flagsOf(const DiffTable& table) {
    std::vector<uint32_t> flags;
    for (const DiffRow& row : table.rows)
        flags.push_back(row.loadFlags());
    return flags;
}

bool anyRowHas(const DiffTable& table, uint32_t bit) {
    return std::any_of(table.rows.begin(), table.rows.end(),
                       [bit](const DiffRow& row) { return (row.loadFlags() & bit) != 0; });
}

// Waits (without a deadline: ctest has one) until the condition holds.
template <typename Condition>
void waitFor(Condition condition) {
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Four workers each blocked on a lone task of row `firstRow`.. of `table`.
struct BlockedWorkers {
    BlockedWorkers(BgdQueue& queue, DiffTable& table, int32_t firstRow, fake::Journal& journal)
        : journal_(journal) {
        BgdQueue::Tasks tasks;
        for (uint64_t worker = 0; worker < kLimit; ++worker) {
            const int32_t row = firstRow + static_cast<int32_t>(worker);
            tasks.push_back(std::make_unique<fake::Task>(table.rowKey(row), kLoneBytes, Outcome::Equal, journal,
                                                         nullptr, &gate));
        }
        const int32_t before = journal.started.load();
        queue.addAll(tasks);
        waitFor([&] { return journal_.started.load() == before + static_cast<int32_t>(kLimit); });
    }
    fake::Gate gate;
    fake::Journal& journal_;
};

TEST(BgdQueueThreads, VariableSetsTheLimit) {
    ASSERT_TRUE(kLimitSet);
    BgdQueue queue;
    EXPECT_EQ(queue.maxThreads(), kLimit);
}

// Workers drain much faster than the table is walked: idle ones wait for the
// next chunk instead of ending, and no chunk starts threads beyond the limit.
TEST(BgdQueueThreads, ChunkedPassStartsNoMoreThreadsThanTheLimit) {
    constexpr int32_t kRows = 100000;
    constexpr uint64_t kBytes = 10;
    fake::CountingStarter counting;
    fake::Journal journal;
    BgdQueue queue({}, counting.starter());
    EditableDiffTable table;
    fake::fillPendingRows(table, kRows);
    fake::PassRows rows(table);
    fake::TaskFactory factory(journal);
    factory.bytes = kBytes;

    queue.enqueueContentPass(rows, factory, 0);
    queue.waitIdle();

    EXPECT_LE(counting.starts.load(), static_cast<int32_t>(kLimit));
    EXPECT_LE(counting.mostAlive.load(), static_cast<int32_t>(kLimit));
    EXPECT_EQ(counting.alive.load(), 0);
    EXPECT_EQ(static_cast<int32_t>(journal.ranRows.size()), kRows);
    const BgdQueue::Lock held = queue.lock();
    const BgdQueue::Counters expected{kRows, kRows * kBytes, kRows * kBytes, kRows, kRows};
    EXPECT_EQ(queue.counters(held), expected);
    EXPECT_EQ(queue.progressPercent(held), 100);
    EXPECT_FALSE(anyRowHas(table, RowFlags::ContentPending | RowFlags::HashQueued));
}

// A later pass joins the threads of the previous one before starting its own.
TEST(BgdQueueThreads, EndedThreadsAreJoinedBeforeNewOnesStart) {
    fake::CountingStarter counting;
    fake::Journal journal;
    BgdQueue queue({}, counting.starter());
    EditableDiffTable table;
    fake::fillPendingRows(table, 200);
    fake::PassRows rows(table);
    fake::TaskFactory factory(journal);
    for (int32_t pass = 0; pass < 5; ++pass) {
        for (DiffRow& row : table.rows)
            row.setFlags(RowFlags::ContentPending);
        queue.enqueueContentPass(rows, factory, 0);
        // Nobody waits: the threads of the drained pass end on their own.
        waitFor([&] { return !queue.busy(); });
    }
    queue.waitIdle();
    EXPECT_LE(counting.mostAlive.load(), static_cast<int32_t>(kLimit));
    EXPECT_EQ(counting.alive.load(), 0);
    EXPECT_EQ(journal.ranRows.size(), 5u * 200u);
}

// Threads that cannot be started: the error reaches the caller, what the
// started workers can run still runs, and with none the tasks are given up
// (rows released, still pending) so that waiting ends.
TEST(BgdQueueThreads, ThreadThatCannotStartLeavesAUsableQueue) {
    for (const int32_t startsAllowed : {0, 1}) {
        SCOPED_TRACE(startsAllowed);
        fake::CountingStarter counting;
        counting.refuseAfter = startsAllowed;
        fake::Journal journal;
        BgdQueue queue({}, counting.starter());
        EditableDiffTable table;
        fake::fillPendingRows(table, 8);
        fake::PassRows rows(table);
        fake::TaskFactory factory(journal);
        factory.bytes = kLoneBytes;  // one task per batch: more than one worker wanted

        EXPECT_THROW(queue.enqueueContentPass(rows, factory, 0), std::system_error);
        queue.waitIdle();

        EXPECT_EQ(counting.alive.load(), 0);
        EXPECT_FALSE(anyRowHas(table, RowFlags::HashQueued));
        const size_t ran = startsAllowed == 0 ? 0u : 8u;
        EXPECT_EQ(journal.ranRows.size(), ran);
        EXPECT_EQ(anyRowHas(table, RowFlags::ContentPending), startsAllowed == 0);
        const BgdQueue::Lock held = queue.lock();
        EXPECT_EQ(queue.counters(held).rowsFinished, 8u);
    }
}

TEST(BgdQueueProgress, CountersAndPercentAsTasksFinish) {
    fake::Journal journal;
    BgdQueue queue;
    EditableDiffTable table;
    fake::fillPendingRows(table, 4);
    {
        const BgdQueue::Lock held = queue.lock();
        EXPECT_EQ(queue.progressPercent(held), 100) << "nothing queued yet";
    }
    fake::Gate gate;
    // Sizes 1, 1, 1 and 5 lone batches; each waits half read.
    const uint64_t sizes[] = {kLoneBytes, kLoneBytes, kLoneBytes, 5 * kLoneBytes};
    BgdQueue::Tasks tasks;
    for (int32_t row = 0; row < 4; ++row)
        tasks.push_back(std::make_unique<fake::Task>(table.rowKey(row), sizes[row], Outcome::Equal, journal,
                                                     nullptr, &gate));
    queue.addAll(tasks);
    waitFor([&] { return journal.started.load() == 4; });
    {
        const BgdQueue::Lock held = queue.lock();
        EXPECT_EQ(queue.progressPercent(held), 50);
        const BgdQueue::Counters expected{4, 8 * kLoneBytes, 0, 4, 0};
        EXPECT_EQ(queue.counters(held), expected);
    }
    int32_t left = -1;
    int32_t right = -1;
    EXPECT_TRUE(queue.itemProgress(table.rowKey(3), left, right));
    EXPECT_EQ(left, 50);
    EXPECT_EQ(right, 50);
    EXPECT_TRUE(queue.busy());

    gate.open();
    queue.waitIdle();
    EXPECT_FALSE(queue.itemProgress(table.rowKey(3), left, right));
    EXPECT_FALSE(queue.busy());
    const BgdQueue::Lock held = queue.lock();
    EXPECT_EQ(queue.progressPercent(held), 100);
    const BgdQueue::Counters expected{4, 8 * kLoneBytes, 8 * kLoneBytes, 4, 4};
    EXPECT_EQ(queue.counters(held), expected);
}

// Tasks without bytes count by number.
TEST(BgdQueueProgress, TasksWithoutBytesCountByNumber) {
    fake::Journal journal;
    fake::Gate gate;
    BgdQueue queue;
    EditableDiffTable table;
    fake::fillPendingRows(table, 4);
    BgdQueue::Tasks tasks;
    for (int32_t row = 0; row < 4; ++row)
        tasks.push_back(std::make_unique<fake::Task>(table.rowKey(row), 0, Outcome::Equal, journal, nullptr, &gate));
    queue.addAll(tasks);
    {
        const BgdQueue::Lock held = queue.lock();
        // Four outstanding of four: 100 - 4 * 100 / 4.
        EXPECT_EQ(queue.progressPercent(held), 0);
    }
    gate.open();
    queue.waitIdle();
    const BgdQueue::Lock held = queue.lock();
    EXPECT_EQ(queue.progressPercent(held), 100);
}

// A task finishing on a table that was rebuilt meanwhile changes nothing in
// the new rows, however the rebuild happened.
TEST(BgdQueueRowKeys, ResultForARebuiltTableIsDropped) {
    enum class Rebuild { CompareAgain, SortedInPlace, Assigned, Destroyed };
    for (const Rebuild rebuild : {Rebuild::CompareAgain, Rebuild::SortedInPlace, Rebuild::Assigned,
                                  Rebuild::Destroyed}) {
        SCOPED_TRACE(static_cast<int>(rebuild));
        constexpr int32_t kRows = 6;
        fake::Journal journal;
        fake::Gate gate;
        BgdQueue queue;
        auto table = std::make_unique<EditableDiffTable>();
        fake::fillPendingRows(*table, kRows);
        fake::PassRows rows(*table);
        fake::TaskFactory factory(journal);
        factory.gate = &gate;
        factory.outcomeOf = [](int32_t) { return Outcome::Different; };
        queue.enqueueContentPass(rows, factory, 0);
        waitFor([&] { return journal.started.load() >= 1; });
        const RowKey oldKey = table->rowKey(0);

        // The new rows: other pairs at the same indices, also pending.
        switch (rebuild) {
        case Rebuild::CompareAgain:
            table->clearRows();
            for (int32_t row = kRows - 1; row >= 0; --row)
                table->rows.push_back(DiffRow{row, row, RowFlags::ContentPending});
            break;
        case Rebuild::SortedInPlace:
            // The rows keep their marks, HashQueued included.
            table->renewRowKeys();
            std::reverse(table->rows.begin(), table->rows.end());
            break;
        case Rebuild::Assigned: {
            EditableDiffTable fresh;
            fake::fillPendingRows(fresh, kRows);
            *table = fresh;
            break;
        }
        case Rebuild::Destroyed:
            table.reset();
            break;
        }
        int32_t left = 0;
        int32_t right = 0;
        if (table) {
            EXPECT_FALSE(queue.itemProgress(table->rowKey(0), left, right));
            EXPECT_TRUE(queue.itemProgress(oldKey, left, right));
        }
        gate.open();
        queue.waitIdle();

        EXPECT_EQ(journal.ranRows.size(), static_cast<size_t>(kRows));
        if (!table)
            continue;
        const uint32_t kept =
            RowFlags::ContentPending | (rebuild == Rebuild::SortedInPlace ? RowFlags::HashQueued : 0);
        EXPECT_EQ(flagsOf(*table), std::vector<uint32_t>(kRows, kept));
        // A mark no task of this queue stands behind does not keep the
        // row from the next pass.
        factory.gate = nullptr;
        queue.enqueueContentPass(rows, factory, 0);
        queue.waitIdle();
        EXPECT_EQ(flagsOf(*table),
                  std::vector<uint32_t>(kRows, RowFlags::Different | RowFlags::NearDifference));
    }
}

// Whatever stops the queue while the table stays, no row keeps HashQueued,
// and the next pass queues what is still pending; at the end only rows
// whose files could not be read still wait.
TEST(BgdQueueStops, StopMidPassReleasesRowsForTheNextPass) {
    for (const BgdQueue::StopAction action : {BgdQueue::StopAction::Cancel, BgdQueue::StopAction::Abandon}) {
        SCOPED_TRACE(static_cast<int>(action));
        constexpr int32_t kRows = 40;
        auto unreadable = [](int32_t row) { return row % 7 == 3; };
        fake::Journal journal;
        fake::Gate gate;
        BgdQueue queue;
        EditableDiffTable table;
        fake::fillPendingRows(table, kRows);
        // Left over from an earlier queue: flagged, but no task here.
        table.rows[5].setFlags(RowFlags::HashQueued);
        table.rows[17].setFlags(RowFlags::HashQueued);
        fake::PassRows rows(table);
        fake::TaskFactory factory(journal);
        factory.bytes = kLoneBytes;
        factory.gate = &gate;
        factory.outcomeOf = [&](int32_t row) { return unreadable(row) ? Outcome::Unreadable : Outcome::Equal; };
        factory.split = [](int32_t row) { return row % 5 == 0; };

        queue.enqueueContentPass(rows, factory, 0);
        waitFor([&] { return journal.started.load() == static_cast<int32_t>(kLimit); });
        queue.cancelAll(action);
        EXPECT_FALSE(anyRowHas(table, RowFlags::HashQueued));
        EXPECT_FALSE(queue.busy());
        EXPECT_EQ(journal.failedCalls.load() > 0, action == BgdQueue::StopAction::Abandon);

        // A stopped queue takes nothing until it is reset.
        BgdQueue::Tasks refused;
        refused.push_back(std::make_unique<fake::Task>(table.rowKey(0), 1, Outcome::Equal, journal));
        queue.addAll(refused);
        EXPECT_NE(refused.front(), nullptr);
        queue.enqueueContentPass(rows, factory, 0);
        EXPECT_FALSE(anyRowHas(table, RowFlags::HashQueued));

        queue.resetCounters();
        gate.open();
        queue.enqueueContentPass(rows, factory, 0);
        queue.waitIdle();
        for (int32_t row = 0; row < kRows; ++row) {
            const uint32_t expected = unreadable(row) ? RowFlags::ContentPending : 0;
            EXPECT_EQ(table.rows[static_cast<size_t>(row)].loadFlags(), expected) << row;
        }
    }
}

// A failing task is logged and given up: its row keeps ContentPending and
// loses HashQueued, the others go on, and it counts as finished.
TEST(BgdQueueStops, ThrowingTaskIsGivenUp) {
    fake::Journal journal;
    BgdQueue queue;
    EditableDiffTable table;
    fake::fillPendingRows(table, 30);
    fake::PassRows rows(table);
    fake::TaskFactory factory(journal);
    factory.outcomeOf = [](int32_t row) { return row == 12 ? Outcome::Throws : Outcome::Equal; };
    queue.enqueueContentPass(rows, factory, 0);
    queue.waitIdle();
    EXPECT_EQ(journal.failedCalls.load(), 1);
    std::vector<uint32_t> expected(30, 0);
    expected[12] = RowFlags::ContentPending;
    EXPECT_EQ(flagsOf(table), expected);
    const BgdQueue::Lock held = queue.lock();
    EXPECT_EQ(queue.counters(held).rowsFinished, 30u);
}

// The pass decides rows again before queuing them, as a single row is
// decided: a known difference is flagged, never just cleared.
TEST(BgdQueuePass, RowsDecidedOrQueued) {
    struct Case {
        const char* name;
        RowVerdict verdict;
        bool unresolved;
        bool undecidable;
        uint32_t before;
        uint32_t after;
        int32_t tasks;
    };
    constexpr uint32_t kPending = RowFlags::ContentPending;
    constexpr uint32_t kShown = RowFlags::Different | RowFlags::NearDifference;
    const Case cases[] = {
        {"same", RowVerdict::Same, false, false, kPending | kShown, 0, 0},
        {"different", RowVerdict::Different, false, false, kPending, kShown, 0},
        {"different, stale queued mark", RowVerdict::Different, false, false, kPending | RowFlags::HashQueued, kShown,
         0},
        {"unresolved entry", RowVerdict::NotYetVerified, false, false, kPending, kPending, 1},
        {"entry cannot be resolved", RowVerdict::NotYetVerified, true, false, kPending, 0, 0},
        // Neither equal nor different: it keeps waiting, with no task.
        {"content cannot be hashed", RowVerdict::NotYetVerified, false, true, kPending | kShown, kPending | kShown,
         0},
        {"not pending", RowVerdict::NotYetVerified, false, false, RowFlags::Different, RowFlags::Different, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fake::Journal journal;
        BgdQueue queue;
        EditableDiffTable table;
        table.rows.push_back(DiffRow{0, 0, test.before});
        fake::PassRows rows(table);
        rows.verdictOf = [&](int32_t) { return test.verdict; };
        fake::TaskFactory factory(journal);
        factory.outcomeOf = [](int32_t) { return Outcome::Unreadable; };
        factory.unresolved = [&](int32_t) { return test.unresolved; };
        factory.undecidable = [&](int32_t) { return test.undecidable; };
        queue.enqueueContentPass(rows, factory, 0);
        queue.waitIdle();
        EXPECT_EQ(table.rows[0].loadFlags(), test.after);
        EXPECT_EQ(static_cast<int32_t>(journal.ranRows.size()), test.tasks);
    }
}

// Ineligible pairs and single-sided rows are never queued.
TEST(BgdQueuePass, IneligiblePairsAndOneSidedRowsQueueNothing) {
    fake::Journal journal;
    BgdQueue queue;
    EditableDiffTable table;
    table.rows = {DiffRow{0, -1, RowFlags::ContentPending}, DiffRow{-1, 0, RowFlags::ContentPending},
                  DiffRow{1, 1, RowFlags::ContentPending}};
    fake::PassRows rows(table);
    fake::TaskFactory factory(journal);
    rows.eligibleAnswer = false;
    queue.enqueueContentPass(rows, factory, 0);
    EXPECT_EQ(factory.asked, 0);
    rows.eligibleAnswer = true;
    queue.enqueueContentPass(rows, factory, 0);
    queue.waitIdle();
    EXPECT_EQ(factory.asked, 1);
    EXPECT_EQ(flagsOf(table), (std::vector<uint32_t>{RowFlags::ContentPending, RowFlags::ContentPending, 0}));
}

// A row queued twice keeps one set of tasks.
TEST(BgdQueuePass, RowWithATaskHereIsNotQueuedAgain) {
    fake::Journal journal;
    fake::Gate gate;
    BgdQueue queue;
    EditableDiffTable table;
    fake::fillPendingRows(table, 3);
    fake::PassRows rows(table);
    fake::TaskFactory factory(journal);
    factory.gate = &gate;
    queue.enqueueContentPass(rows, factory, 0);
    queue.enqueueContentPass(rows, factory, 0);
    EXPECT_EQ(factory.asked, 3);
    gate.open();
    queue.waitIdle();
    EXPECT_EQ(journal.ranRows.size(), 3u);
}

// Promoted rows run first, the first promoted last (the view promotes its
// visible rows from the bottom up).
TEST(BgdQueueOrder, PromotedRowsRunFirst) {
    fake::Journal journal;
    BgdQueue queue;
    EditableDiffTable table;
    fake::fillPendingRows(table, 14);
    BlockedWorkers blocked(queue, table, 10, journal);
    BgdQueue::Tasks tasks;
    for (int32_t row = 0; row < 10; ++row)
        tasks.push_back(std::make_unique<fake::Task>(table.rowKey(row), 1, Outcome::Equal, journal));
    queue.addAll(tasks);
    {
        const BgdQueue::Lock held = queue.lock();
        for (const int32_t row : {7, 5, 3})
            queue.promote(held, table.rowKey(row));
        // A key of another generation names nothing.
        table.renewRowKeys();
        queue.promote(held, table.rowKey(9));
    }
    blocked.gate.open();
    queue.waitIdle();
    std::vector<int32_t> order;
    for (const int32_t row : journal.ranRows) {
        if (row < 10)
            order.push_back(row);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{3, 5, 7, 0, 1, 2, 4, 6, 8, 9}));
}

// Settling one row now runs its queued task on the caller's thread, once.
TEST(BgdQueueOrder, SettleRowNowRunsItsPendingTaskHere) {
    fake::Journal journal;
    BgdQueue queue;
    EditableDiffTable table;
    fake::fillPendingRows(table, 8);
    BlockedWorkers blocked(queue, table, 4, journal);
    BgdQueue::Tasks tasks;
    for (int32_t row = 0; row < 4; ++row) {
        table.rows[static_cast<size_t>(row)].setFlags(RowFlags::HashQueued);
        tasks.push_back(std::make_unique<fake::Task>(table.rowKey(row), 1, Outcome::Different, journal));
    }
    queue.addAll(tasks);

    EXPECT_TRUE(queue.settleRowNow(table.rowKey(2)));
    EXPECT_EQ(table.rows[2].loadFlags(), RowFlags::Different | RowFlags::NearDifference);
    {
        std::lock_guard lock(journal.mutex);
        ASSERT_EQ(journal.ranRows, std::vector<int32_t>{2});
        EXPECT_EQ(journal.ranOn.front(), std::this_thread::get_id());
    }
    blocked.gate.open();
    queue.waitIdle();
    EXPECT_EQ(std::count(journal.ranRows.begin(), journal.ranRows.end(), 2), 1);
    EXPECT_FALSE(queue.settleRowNow(table.rowKey(2)));
}

// A row whose task a worker is running is settled by that task alone: the
// call returns after it, and the task runs once.
TEST(BgdQueueOrder, SettleRowNowWaitsForItsRunningTask) {
    fake::Journal journal;
    BgdQueue queue;
    EditableDiffTable table;
    fake::fillPendingRows(table, 4);
    BlockedWorkers blocked(queue, table, 0, journal);
    std::thread opener([&] {
        std::this_thread::yield();
        blocked.gate.open();
    });
    queue.settleRowNow(table.rowKey(1));
    EXPECT_EQ(table.rows[1].loadFlags(), 0u);
    opener.join();
    queue.waitIdle();
    EXPECT_EQ(std::count(journal.ranRows.begin(), journal.ranRows.end(), 1), 1);
}

TEST(BgdQueueWake, OneWakeUpUntilTheOwnerTakesIt) {
    std::atomic<int32_t> wakes{0};
    std::atomic<bool> wakeWorks{false};
    fake::Journal journal;
    BgdQueue queue([&] {
        if (!wakeWorks.load())
            return false;
        wakes.fetch_add(1);
        return true;
    });
    EditableDiffTable table;
    fake::fillPendingRows(table, 50);
    fake::PassRows rows(table);
    fake::TaskFactory factory(journal, &queue);

    // Failing wake-ups re-arm: the first that works is the one outstanding.
    queue.enqueueContentPass(rows, factory, 0);
    queue.waitIdle();
    EXPECT_EQ(wakes.load(), 0);
    wakeWorks = true;
    queue.reportRowChanged();
    queue.reportRowChanged();
    EXPECT_EQ(wakes.load(), 1);

    EXPECT_TRUE(queue.takeProgressMessage());
    EXPECT_FALSE(queue.takeProgressMessage());
    fake::fillPendingRows(table, 50);
    queue.enqueueContentPass(rows, factory, 0);
    queue.waitIdle();
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_TRUE(queue.takeProgressMessage());
}

// The pass's end flushes at every drained pass; eviction runs once per
// attached cache, after the first pass a worker drains.
TEST(BgdQueueCache, EvictsOncePerAttach) {
    fake::Journal journal;
    fake::PassCache cache;
    BgdQueue queue;
    EditableDiffTable table;
    fake::PassRows rows(table);
    fake::TaskFactory factory(journal);
    auto pass = [&](int32_t count) {
        fake::fillPendingRows(table, count);
        queue.enqueueContentPass(rows, factory, 0);
        queue.waitIdle();
    };

    queue.attachHashCache(&cache, 1000);
    pass(0);  // drained while queuing: flushed, not evicted
    EXPECT_EQ(cache.evictions.load(), 0);
    EXPECT_GE(cache.flushes.load(), 1);
    pass(20);
    EXPECT_EQ(cache.evictions.load(), 1);
    EXPECT_EQ(cache.lastCap.load(), 1000u);
    const int32_t flushes = cache.flushes.load();
    pass(20);
    EXPECT_EQ(cache.evictions.load(), 1);
    EXPECT_GT(cache.flushes.load(), flushes);
    EXPECT_EQ(cache.reverifyEnds.load(), cache.flushes.load());

    queue.attachHashCache(&cache, 1000);
    pass(20);
    EXPECT_EQ(cache.evictions.load(), 2);
    queue.attachHashCache(&cache, 0);
    pass(20);
    EXPECT_EQ(cache.evictions.load(), 2);
}

}  // namespace
