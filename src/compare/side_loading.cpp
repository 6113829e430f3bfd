#include "compare/side_loading.h"

#include <atomic>
#include <exception>
#include <thread>
#include <typeinfo>

#include "item/diff_file.h"
#include "item/item.h"
#include "item/norvo_file.h"
#include "util/com_apartment.h"
#include "util/status_io.h"

namespace {

// The worker's status: every question answers the shared abort flag; texts
// and progress go nowhere. It claims to be live, since loaders poll only a
// live status and Cancel must reach the worker too.
class WorkerAbortStatusIO final : public StatusIO {
public:
    explicit WorkerAbortStatusIO(const std::atomic<bool>& abort) : abort_(abort) {}

    void setStep(std::string_view) override {}
    void setStepString(const std::string&) override {}
    bool poll() override { return abort_.load(std::memory_order_relaxed); }
    bool isLive() override { return true; }
    bool progress(int, int) override { return poll(); }
    bool aborted() override { return poll(); }
    bool step() override { return poll(); }

private:
    const std::atomic<bool>& abort_;
};

// Stops and joins the worker however the calling thread leaves.
class WorkerJoin {
public:
    WorkerJoin(std::thread& worker, std::atomic<bool>& abort) : worker_(worker), abort_(abort) {}
    ~WorkerJoin() {
        if (worker_.joinable()) {
            abort_ = true;
            worker_.join();
        }
    }
    WorkerJoin(const WorkerJoin&) = delete;
    WorkerJoin& operator=(const WorkerJoin&) = delete;

private:
    std::thread& worker_;
    std::atomic<bool>& abort_;
};

bool isPlainTextFile(const BaseItem* item) {
    if (item == nullptr)
        return false;
    const std::type_info& type = typeid(*item);
    return type == typeid(DiffFile) || type == typeid(NorvoFile);
}

bool isFolderOnDisk(Item& side) {
    return side.isFolder() && !side.isArchive() && !side.pathIsTemporary();
}

}  // namespace

bool loadsInParallel(Item& left, Item& right) {
    if (isPlainTextFile(left.baseItem()) && isPlainTextFile(right.baseItem()))
        return true;
    return isFolderOnDisk(left) && isFolderOnDisk(right);
}

bool loadBothSides(Item& left, Item& right, const CompareSettings& settings, StatusIO& status) {
    std::atomic<bool> abort{false};
    std::atomic<bool> finished{false};
    bool leftLoaded = false;
    std::exception_ptr leftFailure;
    WorkerAbortStatusIO workerStatus(abort);

    std::thread worker([&] {
        try {
            // Loads may reach the shell and converters, which want an apartment.
            const ComApartment apartment;
            leftLoaded = left.load(settings, workerStatus);
        } catch (...) {
            leftFailure = std::current_exception();
        }
        finished.store(true, std::memory_order_release);
    });
    WorkerJoin join(worker, abort);

    const bool rightLoaded = right.load(settings, status);
    if (!rightLoaded)
        abort = true;
    while (!finished.load(std::memory_order_acquire)) {
        if (status.poll())
            abort = true;
        std::this_thread::sleep_for(kSideLoadPollInterval);
    }
    worker.join();
    if (leftFailure)
        std::rethrow_exception(leftFailure);
    return leftLoaded && rightLoaded;
}
