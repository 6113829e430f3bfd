/*
 * Hashes the files of undecided pairs on threads of its own. The calling thread first gathers the
 * work list; the workers then draw indexes from one atomic counter and publish each hash into the
 * file's entry. The counter and the list live on the stack of replica_hash_pairs, so it joins
 * every started thread before it ends, also on an error.
 */
#include "bench/replica_engine.h"

#include <optional>

#include "bgd/bgd_queue.h"
#include "bgd/bgd_thread_limit.h"
#include "compare/diff_table.h"
#include "compare/entry_pair_compare.h"
#include "compare/item_selection.h"
#include "file/base_file.h"
#include "file/small_file_hash.h"
#include "item/base_item.h"
#include "item/item.h"

namespace bench {
namespace {

// rowPath numbers the sides from 1, while selection.item counts from 0.
constexpr int32_t kLeftSide = 1;
constexpr int32_t kRightSide = 2;

bool plain_folder(Item& item) {
    return item.isFolder() && !item.isArchive();
}

std::vector<ReplicaWorkItem> collect_work(ItemSelection& selection) {
    std::vector<ReplicaWorkItem> work;
    BaseItem* leftItem = selection.item(0).baseItem();
    BaseItem* rightItem = selection.item(1).baseItem();
    if (leftItem == nullptr || rightItem == nullptr)
        return work;
    const std::vector<DiffRow>& rows = selection.table().rows;
    for (size_t index = 0; index < rows.size(); ++index) {
        const DiffRow& row = rows[index];
        if (row.left < 0 || row.right < 0 || row.loadFlags() < RowFlags::ContentPending)
            continue;
        FFPtr left = leftItem->entryAt(row.left);
        FFPtr right = rightItem->entryAt(row.right);
        // The row's flags alone do not suffice: the pair is compared again under the folder
        // settings and taken only if its contents must decide. The list can therefore be shorter
        // than what count_content_pairs counts.
        if (!left || !right ||
            compareEntryPair(*left, *right, selection.settings().dirFlags) != EntryCompareResult::ContentNeeded)
            continue;
        std::optional<std::filesystem::path> leftPath = selection.rowPath(kLeftSide, static_cast<int32_t>(index));
        std::optional<std::filesystem::path> rightPath = selection.rowPath(kRightSide, static_cast<int32_t>(index));
        if (!leftPath || !rightPath)
            continue;
        work.push_back({std::move(*leftPath), std::move(*rightPath), std::move(left), std::move(right)});
    }
    return work;
}

}  // namespace

uint64_t replica_thread_count() {
    static const uint64_t count = bgd_threads::fromEnvironment().value_or(BgdQueue::defaultThreadCount());
    return count;
}

void hash_file(const std::filesystem::path& path, FF& entry) {
    if (entry.contentHash.load().valid)
        return;
    // A file of exactly the limit still counts as small. If the short way gives no valid hash, the
    // general reader below tries too; if that fails as well, nothing is published and the entry
    // stays without a hash.
    if (entry.size <= kSmallFileHashLimit) {
        const ContentHash small = hashSmallFile(path.wstring());
        if (small.valid) {
            entry.contentHash.publish(small.value);
            return;
        }
    }
    BaseFile file;
    if (file.computeContentHash(path))
        entry.contentHash.publish(file.contentHash());
}

void replica_worker(ReplicaContext context) {
    const std::vector<ReplicaWorkItem>& work = *context.work;
    // Each index goes to exactly one worker. With 3 items and 2 threads, 0 to 2 are worked on and
    // the draws 3 and 4 end the loops.
    for (uint64_t index = context.next->fetch_add(1); index < work.size(); index = context.next->fetch_add(1)) {
        const ReplicaWorkItem& item = work[index];
        hash_file(item.leftPath, *item.left);
        hash_file(item.rightPath, *item.right);
    }
}

// The thread gets a copy of the context, but that holds only pointers: the counter and list must
// outlive it.
std::thread start_replica_thread(ReplicaContext context) {
    return std::thread(replica_worker, context);
}

void replica_hash_pairs(ItemSelection& selection, uint64_t count, const ReplicaThreadStarter& start) {
    if (!plain_folder(selection.item(0)) || !plain_folder(selection.item(1)))
        return;
    const std::vector<ReplicaWorkItem> work = collect_work(selection);
    std::atomic<uint64_t> next{0};
    const ReplicaContext context{&next, &work};
    std::vector<std::thread> threads;
    // With the room reserved, push_back need not allocate; a failure there would destroy a running
    // thread object that nobody joined, which ends the program.
    threads.reserve(count);
    try {
        // A count of 0, or a failure of the very first start, leaves all files unhashed.
        for (uint64_t i = 0; i < count; ++i)
            threads.push_back(start(context));
    } catch (...) {
        // The started threads run the list to its end; they must be joined
        // before the error leaves.
        for (std::thread& thread : threads)
            thread.join();
        throw;
    }
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace bench
