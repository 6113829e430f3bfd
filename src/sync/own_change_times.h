#pragma once
// The change times a run's own steps left on files that a later step comes
// to again. A step that deletes, renames or replaces one name of a file that
// has others (hard links), or renames a file, moves that file's change time;
// a later step on another of its names, or on the new name, must not take
// that for a change. Only the change time the step left, read back once the
// step is done, is the run's: a later edit through any name moves it again,
// and that is a change like any other.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sync/sync_action.h"

namespace sync {

class OwnChangeTimes {
public:
    // Counts the files the plan's steps act on or copy from, by index.
    void expect(const std::vector<SyncAction>& plan);
    // Whether more than one step of the plan comes to the file of this
    // index: only then is what a step leaves on it worth reading back.
    bool comesAgain(uint64_t index) const;
    // The change time a step left on the file of this index on the volume
    // of this serial number.
    void left(uint32_t volume, uint64_t index, uint64_t changeTime);
    // The step changed the file, but what it left could not be read back.
    void forget(uint32_t volume, uint64_t index);
    // Whether `changeTime`, found on the file, is the one a step left.
    bool leftByRun(uint32_t volume, uint64_t index, uint64_t changeTime) const;
    bool empty() const { return left_.empty(); }

private:
    std::unordered_map<uint64_t, uint32_t> steps_;
    std::map<std::pair<uint32_t, uint64_t>, uint64_t> left_;
};

}  // namespace sync
