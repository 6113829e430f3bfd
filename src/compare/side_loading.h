#pragma once
// Loading the two sides of a pair: at the same time when both are plain text
// files or both are folders on disk, else one after the other.
#include <chrono>

#include "settings/compare_settings.h"

class Item;
class StatusIO;

// How often the calling thread polls its status while the other side loads.
inline constexpr std::chrono::milliseconds kSideLoadPollInterval{15};

// Both base items exactly DiffFile or NorvoFile (a kind derived from them may
// need one thread), or both folders that are neither archives nor temporary
// files.
bool loadsInParallel(Item& left, Item& right);

// The left side loads on a worker thread that sees only an abort flag, the
// right side on the calling thread with `status`, which is polled until the
// worker ends. A false or a throw of either side stops the other. The
// worker is joined on every way out; its exception is rethrown here. True
// when both sides loaded.
bool loadBothSides(Item& left, Item& right, const CompareSettings& settings, StatusIO& status);
