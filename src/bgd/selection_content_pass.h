#pragma once
// The content pass of a compared pair, as its owner starts it after a folder
// comparison: every row whose two files agree in metadata gets a task that
// hashes them (through the cache) and marks the row equal or different.
#include <cstdint>

#include "bgd/content_hash_task.h"

class BgdQueue;
class ItemSelection;

// Queues the pass on the calling thread (the one that owns the selection);
// the tasks run on the queue's workers. configuredThreads is the BgdThreads
// setting (0: chosen by the machine). The cache and the counters in
// `context` must outlive the queue's tasks; its queue is this one.
void enqueueSelectionContentPass(BgdQueue& queue, ItemSelection& selection, ContentHashContext context,
                                 int32_t configuredThreads);
