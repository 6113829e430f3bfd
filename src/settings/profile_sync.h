#pragma once
// The merge of settings on save. Several copies of the program share one
// settings file, so a save writes only what this copy changed since it last
// loaded or saved, merged key by key with what the file holds now:
// ours (recorded now), base (recorded at the last load or save), snap (what
// the file held at that moment) and disk (what the file holds now).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/ini_section.h"
#include "settings/key_value_store.h"

namespace profile_sync {

enum class GroupKind : int32_t {
    PerKey = 0,  // each key merges on its own
    PerBit = 1,  // integer flag words whose bits merge independently
    Whole = 2,   // the keys are written together or not at all
    List = 3,    // a most-recently-used list stored as numbered keys
};

using Entry = std::pair<std::string, std::string>;

struct Group {
    std::string name;
    GroupKind kind = GroupKind::PerKey;
    std::vector<Entry> entries;  // empty for List groups

    // List groups only.
    std::string listName;
    uint64_t maxCount = 0;
    std::vector<std::string> items;    // newest first
    std::vector<std::string> removed;  // taken off the list since the last baseline
};

// Records what a settings record writes, grouped, instead of writing it.
class Recorder final : public KeyValueStore {
public:
    std::vector<Group> groups;

    void beginGroup(std::string name, GroupKind kind);
    void addListGroup(std::string name, std::string listName, uint64_t maxCount, std::vector<std::string> items,
                      std::vector<std::string> removed);

    // Reads nothing: the value and the default stand.
    bool getString(const char* key, std::string& value) override;
    // A key recorded twice in the same group keeps the later value.
    bool putString(const char* key, const std::string& value) override;
    int32_t getInt(const char* key, int32_t defaultValue) override;
    bool putInt(const char* key, int32_t value) override;
};

// Absent and the empty text are different values.
using Value = std::optional<std::string>;
// What the file held, by exact key, when the baseline was taken.
using Snapshot = std::map<std::string, Value>;
// What the file holds now; keys match without regard to ASCII case.
using DiskLookup = std::function<Value(const std::string& key)>;
using Writes = std::vector<Entry>;

// The keys to write, in order; everything else in the file stays untouched.
Writes merge(const std::vector<Group>& baseline, const Snapshot& snapshot, const std::vector<Group>& current,
             const DiskLookup& disk);

// The disk lookup over a section read with ProfileStorage::readSection.
DiskLookup sectionLookup(const IniSection& section);
// The snapshot of every key of the groups (list groups carry none) as the
// section holds it.
Snapshot takeSnapshot(const std::vector<Group>& groups, const IniSection& section);

// The parts of merge, one per group kind, and their helpers.
void mergeEntry(const Group* baseGroup, const Entry& entry, bool perBit, const Snapshot& snapshot,
                const DiskLookup& disk, Writes& out);
void mergeGroup(const Group* baseGroup, const Group& group, const Snapshot& snapshot, const DiskLookup& disk,
                Writes& out);
void mergeList(const Group* baseGroup, const Group& group, const DiskLookup& disk, Writes& out);
// This copy's new front entries, then the file's list, without removed entries
// and duplicates, at most maxCount.
std::vector<std::string> mergeListItems(const std::vector<std::string>& baseItems,
                                        const std::vector<std::string>& items, const std::vector<std::string>& removed,
                                        const std::vector<std::string>& diskItems, uint64_t maxCount);
// The list as another reader of the file would load it: up to the first
// missing or empty entry.
std::vector<std::string> readDiskList(const std::string& listName, uint64_t maxCount, const DiskLookup& disk);
// "{listName}Value{n}", n = 1 for the newest entry.
std::string listKey(const std::string& listName, uint64_t n);
// A plain decimal (str::parse_decimal) with blanks and tabs around it, as a
// hand-edited file may have them; nothing on overflow or any other byte.
std::optional<int64_t> parseInt64(const std::string& text);
// Appends (key, ours) unless the file already holds exactly that.
void addWrite(const std::string& key, const std::string& ours, const Value& disk, Writes& out);

}  // namespace profile_sync
