/*
 * Keeps three views of the settings: the current members, the baseline recorded at the last load
 * or save, and a snapshot of the file's section taken with it. save hands all three to merge
 * together with the file as it stands now, so a load has to come first to fill baseline and
 * snapshot. Both end in refreshBaseline, from which the next comparison starts.
 */
#include "settings/mini_settings.h"

namespace testing_support {

namespace {
constexpr uint64_t kLeftMax = 30;
constexpr DWORD kLockWaitMs = 5000;
}  // namespace

void MiniSettings::read(KeyValueStore& store) {
    options = store.getInt("Options", options);
    tabSize = store.getInt("Tabsize", tabSize);
    marginLines = store.getInt("MarginLines", marginLines);
    left.clear();
    for (uint64_t n = 1; n <= kLeftMax; ++n) {
        std::string value;
        if (!store.getString(profile_sync::listKey("Left", n).c_str(), value) || value.empty())
            break;
        left.push_back(value);
    }
    store.getString("ConverterRule1", converter1);
    store.getString("ConverterRule2", converter2);
}

void MiniSettings::record(profile_sync::Recorder& recorder) const {
    recorder.beginGroup("options", profile_sync::GroupKind::PerBit);
    recorder.putInt("Options", options);
    recorder.beginGroup("settings", profile_sync::GroupKind::PerKey);
    recorder.putInt("Tabsize", tabSize);
    recorder.putInt("MarginLines", marginLines);
    recorder.addListGroup("mru:Left", "Left", kLeftMax, left, leftRemoved);
    recorder.beginGroup("converters", profile_sync::GroupKind::Whole);
    recorder.putString("ConverterRule1", converter1);
    recorder.putString("ConverterRule2", converter2);
}

void MiniSettings::refreshBaseline(const ProfileStorage& storage) {
    profile_sync::Recorder recorder;
    record(recorder);
    baseline = std::move(recorder.groups);
    snapshot = profile_sync::takeSnapshot(baseline, storage.readSection());
    // These removals went into the record just made; if kept, the next save would record them
    // again.
    leftRemoved.clear();
}

bool MiniSettings::load(ProfileStorage& storage) {
    const IniLock lock(storage.apiPath(), kLockWaitMs);
    read(storage);
    refreshBaseline(storage);
    return lock.owned();
}

bool MiniSettings::save(ProfileStorage& storage, DWORD holdMs) {
    const IniLock lock(storage.apiPath(), kLockWaitMs);
    profile_sync::Recorder current;
    record(current);
    // Read afresh under the lock, because another copy may have saved since this one loaded.
    const IniSection section = storage.readSection();
    const profile_sync::Writes writes =
        profile_sync::merge(baseline, snapshot, current.groups, profile_sync::sectionLookup(section));
    if (holdMs != 0)
        Sleep(holdMs);
    bool written = true;
    // putString stands before written, so one failed write does not keep the remaining keys from
    // being tried.
    for (const auto& [key, value] : writes)
        written = storage.putString(key.c_str(), value) && written;
    refreshBaseline(storage);
    return lock.owned() && written;
}

}  // namespace testing_support
