/*
 * Compares a pair of files by content hash and writes the outcome into the row's flags.
 * ContentHashTask hashes both sides in turn on one thread; split in two, each side task hashes its
 * own file and reports to the shared PairHashJoin, where the last to report settles the row. Both
 * ways end in settleRow(), and a failed or cancelled side never gets there, so its row stays
 * pending.
 */
#include "bgd/content_hash_task.h"

#include <fmt/format.h>

#include "bgd/bgd_queue.h"
#include "bgd/content_hash_resolve.h"
#include "compare/diff_table.h"
#include "util/str.h"

namespace {

constexpr uint32_t kDifference = RowFlags::Different | RowFlags::NearDifference;

// Both hashes are known: the row is equal or different by them.
void settleRow(const RowKey& row, const ContentHash& left, const ContentHash& right,
               const ContentHashContext& context) {
    // Equal hashes leave all three flags of the mask clear; unequal ones clear ContentPending and
    // set both difference flags.
    const uint32_t set = left == right ? 0 : kDifference;
    // Dropped when the table changed since the task was made.
    if (row.changeFlags(RowFlags::ContentPending | kDifference, set) && context.queue != nullptr)
        context.queue->reportRowChanged();
}

}  // namespace

ContentHashTask::ContentHashTask(RowKey row, HashSide left, HashSide right, ContentHashContext context)
    : BgdTask(std::move(row)),
      entries_{std::move(left.entry), std::move(right.entry)},
      paths_{std::move(left.path), std::move(right.path)},
      sizes_{left.size, right.size},
      context_(context) {}

void ContentHashTask::hashBoth() {
    // A task emptied by splitIntoSideTasks() stops here and leaves the row to the side tasks.
    if (!entries_[0] || !entries_[1] || paths_[0].read.empty() || paths_[1].read.empty())
        return;
    ContentHash hashes[2];
    for (size_t side = 0; side < 2; ++side) {
        bool served = false;
        if (!resolveContentHash(context_.cache, *entries_[side], paths_[side], &cancelFlag(), &bytesRead_[side], served,
                                context_.reads))
            return;
        // Nothing was read, yet the progress completes.
        if (served)
            bytesRead_[side].fetch_add(entries_[side]->size, std::memory_order_relaxed);
        hashes[side] = entries_[side]->contentHash.load();
        // A cancel between the sides costs nothing already done: the left hash is published in its
        // entry, so a later pass over the same entries need not read that file again.
        if (isCancelled())
            return;
    }
    settleRow(row(), hashes[0], hashes[1], context_);
}

std::pair<std::unique_ptr<BgdTask>, std::unique_ptr<BgdTask>> ContentHashTask::splitIntoSideTasks() {
    // The join copies the row and sizes, so this task's totalBytes() still answers after the
    // split.
    auto join = std::make_shared<PairHashJoin>(row(), sizes_, context_);
    auto left = std::make_unique<ContentHashSideTask>(join, 0, std::move(entries_[0]), std::move(paths_[0]));
    auto right = std::make_unique<ContentHashSideTask>(join, 1, std::move(entries_[1]), std::move(paths_[1]));
    // A moved-from string may hold anything, so the members are reset explicitly; hashBoth()
    // relies on finding them empty.
    entries_ = {};
    paths_ = {};
    return {std::move(left), std::move(right)};
}

uint64_t ContentHashTask::doneBytes() const {
    // The two loads are separate, so the sum may mix slightly different moments; that is enough
    // for progress, and nothing is decided by it.
    return bytesRead_[0].load(std::memory_order_relaxed) + bytesRead_[1].load(std::memory_order_relaxed);
}

uint64_t ContentHashTask::done(int32_t side) const {
    return bytesRead_[sideIndex(side)].load(std::memory_order_relaxed);
}

std::string ContentHashTask::describe() const {
    return fmt::format("file1={}, file2={}", str::to_utf8(paths_[0].key), str::to_utf8(paths_[1].key));
}

PairHashJoin::PairHashJoin(RowKey row, std::array<uint64_t, 2> sizes, ContentHashContext context)
    : row_(std::move(row)), sizes_(sizes), context_(context) {}

void PairHashJoin::sideDone(int32_t side, bool ok, ContentHash hash) {
    // The outcome is stored before the countdown, which returns the old value: the first side gets
    // 2 and leaves, the second gets 1 and settles. Each side may therefore report only once.
    if (ok)
        hashes_[ContentHashTask::sideIndex(side)] = hash;
    else
        failed_.store(true, std::memory_order_relaxed);
    // Only the side that counts the pair down to 0 goes on; the order of the
    // count makes the other side's slot and failure visible here.
    if (remaining_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // A side that failed leaves the row pending for a later pass.
    if (failed_.load(std::memory_order_relaxed))
        return;
    settleRow(row_, hashes_[0], hashes_[1], context_);
}

// The base class is initialised before the members, so join->row() is read while join still holds
// its pointer.
ContentHashSideTask::ContentHashSideTask(std::shared_ptr<PairHashJoin> join, int32_t side, FFPtr entry,
                                         ContentPath path)
    : BgdTask(join->row()), join_(std::move(join)), side_(side), entry_(std::move(entry)), path_(std::move(path)) {}

void ContentHashSideTask::execute() {
    // A side without an entry or path keeps false and still reports below, so the pair is counted
    // down and ends as failed.
    bool ok = false;
    bool served = false;
    if (entry_ && !path_.read.empty()) {
        const ContentHashContext& context = join_->context();
        ok = resolveContentHash(context.cache, *entry_, path_, &cancelFlag(), &join_->bytesRead(side_), served,
                                context.reads);
    }
    // Only this task moves its side's counter, so it can be set to the full size outright.
    if (served)
        join_->bytesRead(side_).store(join_->size(side_), std::memory_order_relaxed);
    // The join never completes; the row stays pending for a later pass.
    if (isCancelled())
        return;
    // The entry is touched only on success, as it may be null otherwise; a failed side hands over
    // an empty hash, which the join ignores.
    join_->sideDone(side_, ok, ok ? entry_->contentHash.load() : ContentHash{});
}

std::string ContentHashSideTask::describe() const {
    return fmt::format("side={}, file={}", side_, str::to_utf8(path_.key));
}
