/*
 * Walks a folder tree with worker threads that share one queue, `work_`, under `mutex_`. `run`
 * queues the root, starts the workers and polls the status while `pending_` is above zero; a
 * worker takes a folder, lists it in `scanFolder` and queues the subfolders to enter. Each folder
 * fills its own vector of nodes, and `flatten` turns that tree into the output once the workers
 * are joined. An exception or a stop request sets `aborted_`, after which the queue is drained
 * without listing.
 */
#include "file/parallel_scan.h"

#include <windows.h>

#include <chrono>
#include <optional>

#include "file/folder_identity.h"
#include "file/handle_facts.h"
#include "file/long_path.h"
#include "file/mask_match.h"
#include "file/not_entered_reason.h"

namespace {

// How often the calling thread asks its StatusIO whether to stop.
constexpr std::chrono::milliseconds kStatusPollInterval{15};

// Either bit is enough to keep a folder from being entered; the folder itself is still listed.
constexpr uint32_t kNotEnteredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

std::thread startStdThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

}  // namespace

// One step in a chain from a folder up to the root. Each step shares ownership of the one above,
// so the chain outlives the work that made it, and several workers may read the same ancestor at
// once.
struct ScanAncestry {
    ScanAncestry(std::wstring folderPath, std::shared_ptr<const ScanAncestry> above,
                 std::optional<FolderIdentity> known = std::nullopt)
        : path(std::move(folderPath)), up(std::move(above)), identityRead(known.has_value()), identity(known) {}

    // Reads the identity on first use and keeps the result, even an empty one, so a failed read is
    // not repeated. The reference stays good after the lock is released because the value is not
    // written again once `identityRead` is set.
    const std::optional<FolderIdentity>& readIdentity() const {
        const std::lock_guard lock(mutex);
        if (!identityRead) {
            identity = folderIdentity(path);
            identityRead = true;
        }
        return identity;
    }

    // True when `target` is this folder or one above it.
    bool contains(const FolderIdentity& target) const {
        // A folder whose identity cannot be read is passed over, and the search goes on above it.
        for (const ScanAncestry* folder = this; folder != nullptr; folder = folder->up.get()) {
            const std::optional<FolderIdentity>& identity = folder->readIdentity();
            if (identity && *identity == target)
                return true;
        }
        return false;
    }

    const std::wstring path;
    const std::shared_ptr<const ScanAncestry> up;

private:
    mutable std::mutex mutex;
    // Kept apart from the value, since an empty identity may mean either not yet read or a read
    // that failed.
    mutable bool identityRead;
    mutable std::optional<FolderIdentity> identity;
};

ParallelScan::ParallelScan(std::vector<FFPtr>& output, std::wstring root, int32_t levels, ScanContext* context,
                           int32_t threadCount, ThreadStarter startThread)
    : output_(output),
      root_(std::move(root)),
      levels_(levels),
      context_(context),
      threadCount_(threadCount < 1 ? 1 : threadCount),
      startThread_(startThread ? std::move(startThread) : ThreadStarter(startStdThread)) {}

ParallelScan::~ParallelScan() = default;

bool ParallelScan::run() {
    {
        const std::wstring rootPath = toExtendedLengthPath(root_);
        const std::lock_guard lock(mutex_);
        work_.push_back(
            ScanWork{rootPath, levels_, nullptr, &rootNodes_, std::make_shared<ScanAncestry>(rootPath, nullptr)});
        // Counts folders queued or still being listed, so an empty queue alone does not end the
        // scan.
        pending_ = 1;
    }

    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(threadCount_));
    try {
        for (int32_t i = 0; i < threadCount_; ++i)
            workers.push_back(startThread_([this] { workerLoop(); }));
    } catch (...) {
        // The started workers drain the queue without listing and end.
        stopAndJoin(workers);
        throw;
    }

    StatusIO* const status = context_ != nullptr ? context_->status : nullptr;
    {
        std::unique_lock lock(mutex_);
        // Workers wake this thread whenever they queue folders; the status is
        // still asked only once per interval.
        auto nextPoll = std::chrono::steady_clock::now() + kStatusPollInterval;
        while (pending_ > 0) {
            changed_.wait_until(lock, nextPoll);
            if (pending_ <= 0)
                break;
            const auto now = std::chrono::steady_clock::now();
            if (now < nextPoll)
                continue;
            nextPoll = now + kStatusPollInterval;
            // After an abort the status is not asked again, but the loop still waits until the
            // workers have counted every folder down.
            if (aborted_ || status == nullptr)
                continue;
            // Released during the status calls so that workers can go on taking and queueing
            // folders.
            lock.unlock();
            const bool progressStop = status->progress(1, 1);
            const bool pollStop = status->poll();
            lock.lock();
            if (progressStop || pollStop) {
                aborted_ = true;
                changed_.notify_all();
            }
        }
    }
    changed_.notify_all();
    for (std::thread& worker : workers)
        worker.join();

    // Tested before `aborted_`, which an exception sets too: the other way round, a failure would
    // be returned as a plain abort.
    if (error_)
        std::rethrow_exception(error_);
    if (aborted_)
        return false;
    flatten(rootNodes_, output_);
    return true;
}

// Also works when no worker was started. Those that were take the remaining folders off the queue,
// count them down and return at zero.
void ParallelScan::stopAndJoin(std::vector<std::thread>& workers) {
    {
        const std::lock_guard lock(mutex_);
        aborted_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

void ParallelScan::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (work_.empty()) {
            if (pending_ == 0)
                return;
            changed_.wait(lock);
        }
        const ScanWork work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        if (!aborted_) {
            try {
                scanFolder(work);
            } catch (...) {
                const std::lock_guard errorLock(mutex_);
                if (!error_)
                    error_ = std::current_exception();
                aborted_ = true;
            }
        }
        lock.lock();
        // Counted down only after `scanFolder` has added the subfolders, so zero means no work is
        // left: a root with three subfolders to enter takes the count from 1 to 4, then to 3.
        if (--pending_ == 0)
            changed_.notify_all();
    }
}

// Include masks are not applied to folders, since a folder may hold matching files: with "*.cpp"
// the folder "src" is kept and the file "a.h" dropped.
bool ParallelScan::isSelected(const FF& entry) const {
    if (entry.isFolder()) {
        if (entry.isDotOrDotDot())
            return false;
    } else if (!context_->includeMasks.empty() && !matchesAnyMask(context_->includeMasks, entry.namePath)) {
        return false;
    }
    return context_->excludeMasks.empty() || !matchesAnyMask(context_->excludeMasks, entry.namePath);
}

void ParallelScan::scanFolder(const ScanWork& work) {
    const std::unique_ptr<IFindFile> find = context_->openFind(joinPath(work.path, L"*"));
    std::vector<ScanNode> nodes;
    for (; find->isValid(); find->next()) {
        // Leaves `work.nodes` unfilled and queues nothing; `run` does not flatten after an abort.
        if (aborted_)
            return;
        FFPtr entry = find->entry();
        if (!entry || !isSelected(*entry))
            continue;
        if (work.parent)
            entry->parent = work.parent;
        ScanNode node{entry, nullptr};
        // A recursive scan names the folders of its last level as not
        // entered: a tree deeper than the limit is never taken for a whole one.
        if (entry->isFolder() && levels_ > 0) {
            entry->relPath = work.parent ? joinPath(work.parent->relPath, entry->name) : entry->name;
            // With `levels_` at 1, folders in the root are entered with 0 levels left, and the
            // folders inside them are marked kLevelLimit.
            if ((entry->attributes & kNotEnteredAttributes) != 0)
                entry->notEntered = not_entered_reason::kHiddenOrSystem;
            else if (work.levels <= 0)
                entry->notEntered = not_entered_reason::kLevelLimit;
            else
                node.children = std::make_unique<std::vector<ScanNode>>();
        }
        nodes.push_back(std::move(node));
    }
    *work.nodes = std::move(nodes);

    // Subfolders are queued in one batch; a link is entered only when it
    // leads where the scan does not go already (leadsIntoScan), else a loop
    // would repeat the tree down to the level limit, or a link to a folder
    // above the root would list the whole drive.
    std::vector<ScanWork> subfolders;
    for (ScanNode& node : *work.nodes) {
        if (!node.children)
            continue;
        std::wstring path = joinPath(work.path, node.entry->name);
        std::shared_ptr<const ScanAncestry> ancestry;
        if ((node.entry->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            const std::optional<FolderPlace> target = folderPlace(path);
            // A link whose target cannot be read is not followed either.
            if (!target || leadsIntoScan(*target, *work.ancestry)) {
                node.entry->notEntered = not_entered_reason::kLinkNotFollowed;
                node.children.reset();
                continue;
            }
            // The target's identity is already known here, so it is handed over and not read
            // again.
            ancestry = std::make_shared<ScanAncestry>(path, work.ancestry, target->identity);
        } else {
            ancestry = std::make_shared<ScanAncestry>(path, work.ancestry);
        }
        // The children's vector lies on the heap, owned by its node, so this pointer holds while
        // the node tree does.
        subfolders.push_back(
            ScanWork{std::move(path), work.levels - 1, node.entry, node.children.get(), std::move(ancestry)});
    }
    if (subfolders.empty())
        return;
    {
        const std::lock_guard lock(mutex_);
        pending_ += static_cast<int32_t>(subfolders.size());
        for (ScanWork& subfolder : subfolders)
            work_.push_back(std::move(subfolder));
    }
    changed_.notify_all();
}

const std::wstring& ParallelScan::rootFinalPath() {
    std::call_once(rootFinalRead_, [this] {
        if (const std::optional<FolderPlace> root = folderPlace(toExtendedLengthPath(root_)))
            rootFinal_ = root->finalPath;
    });
    return rootFinal_;
}

bool ParallelScan::leadsIntoScan(const FolderPlace& target, const ScanAncestry& ancestry) {
    // The root, a folder inside the tree (listed where it lies) or a folder
    // above the root, by where they lie.
    const std::wstring& root = rootFinalPath();
    // With the root at C:\a\b, links to C:\a\b\c and C:\a are turned down here, while one to C:\d
    // goes on to the identity test. If either path is empty, identity alone decides.
    if (!target.finalPath.empty() && !root.empty() &&
        (final_path_within(target.finalPath, root) || final_path_within(root, target.finalPath)))
        return true;
    // This folder or one above it, also when reached through a link entered
    // before: by identity, whatever the path.
    return ancestry.contains(target.identity);
}

// Puts a folder directly before its contents: a folder "a" holding "x", followed by "b", gives a,
// x, b.
void ParallelScan::flatten(std::vector<ScanNode>& nodes, std::vector<FFPtr>& output) {
    for (ScanNode& node : nodes) {
        output.push_back(node.entry);
        if (node.children)
            flatten(*node.children, output);
    }
}
