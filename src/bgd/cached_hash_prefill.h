#pragma once
// Before a content pass makes its tasks: the hashes the cache already holds
// for the pairs that wait for their contents, found on the calling thread in
// one sweep. A pair whose two hashes come from the cache is decided without a
// task, and the sweep takes the database lock once instead of once per file
// on every worker.
class HashCache;
class ItemSelection;

// Publishes into the entries every hash the cache holds for them; the rest
// are left to the pass. Nothing for a selection the pass would not hash.
void prefillCachedHashes(ItemSelection& selection, HashCache& cache);
