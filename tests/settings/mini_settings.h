#pragma once
// A few settings of each kind, loaded and saved the way the settings record
// does it: the whole load and the whole save under the ini lock, the save
// merged against the baseline of the last load or save.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows/profile_storage_win.h"
#include "settings/profile_sync.h"

namespace testing_support {

struct MiniSettings {
    int32_t options = 356;
    int32_t tabSize = 4;
    int32_t marginLines = 3;
    std::vector<std::string> left;
    std::vector<std::string> leftRemoved;
    std::string converter1;
    std::string converter2;

    std::vector<profile_sync::Group> baseline;
    profile_sync::Snapshot snapshot;

    void read(KeyValueStore& store);
    void record(profile_sync::Recorder& recorder) const;
    void refreshBaseline(const ProfileStorage& storage);

    // False when the ini lock was not obtained or a write failed.
    bool load(ProfileStorage& storage);
    // holdMs: time spent between reading the file and writing it, to widen
    // the window in which another copy could interleave.
    bool save(ProfileStorage& storage, DWORD holdMs = 0);
};

}  // namespace testing_support
