#pragma once
// Lists a folder tree with a pool of threads into one flat list of entries.
// Each folder is one piece of work; the result keeps the folders' own
// enumeration order, depth first, however the threads happened to run.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "file/find_file.h"
#include "file/folder_entry.h"
#include "util/status_io.h"

struct ScanContext {
    // ';'-separated wildcard masks matched against names alone. Include masks
    // select files (empty: every file); exclude masks drop files and folders
    // (empty: none), a dropped folder with all below it.
    std::string includeMasks;
    std::string excludeMasks;
    // Opens one enumeration per folder; the folder items pass makeFindFile or
    // the opener of makeScanFindFileOpener.
    FindFileOpener openFind;
    // Asked for abort by the calling thread only; may be null.
    StatusIO* status = nullptr;
};

// One listed entry and, for a folder that is entered, what it holds.
struct ScanNode {
    FFPtr entry;
    std::unique_ptr<std::vector<ScanNode>> children;
};

// Folders above a piece of work, nearest first, for telling a link that leads
// back into them. Identities are read only when a link is met.
struct ScanAncestry;
struct FolderPlace;

class ParallelScan {
public:
    // Starts one worker; throws when the thread cannot be created. Tests
    // inject one that fails.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

    // levels: subfolder levels below the root that are entered; 0 or less
    // lists the root alone. threadCount below 1 counts as 1.
    ParallelScan(std::vector<FFPtr>& output, std::wstring root, int32_t levels, ScanContext* context,
                 int32_t threadCount, ThreadStarter startThread = {});
    ~ParallelScan();
    ParallelScan(const ParallelScan&) = delete;
    ParallelScan& operator=(const ParallelScan&) = delete;

    // Appends the tree to the output and gives true; false after an abort,
    // with the output untouched. A worker's first exception is rethrown once
    // every started worker has been joined, the output again untouched.
    bool run();

private:
    struct ScanWork {
        std::wstring path;  // extended-length form
        int32_t levels;
        FFPtr parent;
        std::vector<ScanNode>* nodes;
        std::shared_ptr<const ScanAncestry> ancestry;
    };

    void workerLoop();
    void scanFolder(const ScanWork& work);
    // Whether a folder link whose target is `target`, met in a folder whose
    // ancestry is `ancestry`, leads where the scan already goes.
    bool leadsIntoScan(const FolderPlace& target, const ScanAncestry& ancestry);
    // The root's final path, read once, when the first link is met; empty
    // when it cannot be read.
    const std::wstring& rootFinalPath();
    bool isSelected(const FF& entry) const;
    static void flatten(std::vector<ScanNode>& nodes, std::vector<FFPtr>& output);
    void stopAndJoin(std::vector<std::thread>& workers);

    std::vector<FFPtr>& output_;
    std::wstring root_;
    int32_t levels_;
    ScanContext* context_;
    int32_t threadCount_;
    std::vector<ScanNode> rootNodes_;
    ThreadStarter startThread_;
    std::once_flag rootFinalRead_;
    std::wstring rootFinal_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ScanWork> work_;
    int32_t pending_ = 0;
    std::exception_ptr error_;
    // Set under the mutex, read by the workers before every entry without it.
    std::atomic<bool> aborted_{false};
};
