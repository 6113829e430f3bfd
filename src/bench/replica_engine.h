#pragma once
// A stand-alone content hasher beside the background queue: a fixed number
// of threads take pairs from one shared index and hash both files, without
// the hash cache. The benchmark times it against the queue.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "file/folder_entry.h"

class ItemSelection;

namespace bench {

struct ReplicaWorkItem {
    std::filesystem::path leftPath;
    std::filesystem::path rightPath;
    FFPtr left;
    FFPtr right;
};

struct ReplicaContext {
    std::atomic<uint64_t>* next = nullptr;
    const std::vector<ReplicaWorkItem>* work = nullptr;
};

// NORVO_BGD_THREADS when it is 1..64, else the queue's default; read once.
uint64_t replica_thread_count();

// Stores the file's content hash in the entry unless it has one.
void hash_file(const std::filesystem::path& path, FF& entry);
// Hashes work items by index until the list is used up.
void replica_worker(ReplicaContext context);
// Starts one replica thread on the context; throws when it cannot.
using ReplicaThreadStarter = std::function<std::thread(ReplicaContext)>;
std::thread start_replica_thread(ReplicaContext context);

// Hashes every pair of the selection that still needs its contents compared,
// on `threads` threads. Both sides must be folders, neither an archive. A
// thread that cannot start throws (std::system_error) once the started ones
// have finished the list.
void replica_hash_pairs(ItemSelection& selection, uint64_t threads = replica_thread_count(),
                        const ReplicaThreadStarter& start = start_replica_thread);

}  // namespace bench
