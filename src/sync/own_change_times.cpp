/*
 * Counts how often a plan names a file index and remembers the change time the run left on a file,
 * to tell the run's own changes from others.
 */
#include "sync/own_change_times.h"

namespace sync {

void OwnChangeTimes::expect(const std::vector<SyncAction>& plan) {
    steps_.clear();
    left_.clear();
    for (const SyncAction& step : plan) {
        if (step.expect == TargetExpectation::File && step.expectedFileIndex != 0)
            ++steps_[step.expectedFileIndex];
        if (step.sourceFileIndex != 0)
            ++steps_[step.sourceFileIndex];
    }
}

bool OwnChangeTimes::comesAgain(uint64_t index) const {
    const auto found = steps_.find(index);
    // The count covers the whole plan, not the steps still to come.
    return found != steps_.end() && found->second > 1;
}

void OwnChangeTimes::left(uint32_t volume, uint64_t index, uint64_t changeTime) {
    left_[{volume, index}] = changeTime;
}

void OwnChangeTimes::forget(uint32_t volume, uint64_t index) {
    left_.erase({volume, index});
}

bool OwnChangeTimes::leftByRun(uint32_t volume, uint64_t index, uint64_t changeTime) const {
    const auto found = left_.find({volume, index});
    // A different change time means something touched the file after the run did.
    return found != left_.end() && found->second == changeTime;
}

}  // namespace sync
