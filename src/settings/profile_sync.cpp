/*
 * Works out which keys a save must write, without touching the file itself. A Recorder takes the
 * place of the store and collects the settings as named groups of text entries; takeSnapshot notes
 * what the file holds for those keys at the same moment. On a later save, merge pairs each current
 * group with the baseline group of the same name and hands it to the function for its kind. These
 * compare it with the file's present text and append to one shared list of writes.
 */
#include "settings/profile_sync.h"

#include <algorithm>
#include <string_view>

#include "util/parse_decimal.h"

namespace profile_sync {

namespace {

Value findEntry(const Group* group, const std::string& key) {
    // A group the baseline lacks has no base values, so its entries count as changed here.
    if (group == nullptr)
        return std::nullopt;
    for (const auto& [entryKey, value] : group->entries)
        if (entryKey == key)
            return value;
    return std::nullopt;
}

Value findSnapshot(const Snapshot& snapshot, const std::string& key) {
    const auto it = snapshot.find(key);
    // A key missing from the snapshot and one noted as absent from the file both come out as
    // nothing.
    return it == snapshot.end() ? std::nullopt : it->second;
}

const Group* findGroup(const std::vector<Group>& groups, const std::string& name) {
    for (const Group& group : groups)
        if (group.name == name)
            return &group;
    return nullptr;
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

void Recorder::beginGroup(std::string name, GroupKind kind) {
    Group group;
    group.name = std::move(name);
    group.kind = kind;
    groups.push_back(std::move(group));
}

void Recorder::addListGroup(std::string name, std::string listName, uint64_t maxCount, std::vector<std::string> items,
                            std::vector<std::string> removed) {
    Group group;
    group.name = std::move(name);
    group.kind = GroupKind::List;
    group.listName = std::move(listName);
    group.maxCount = maxCount;
    group.items = std::move(items);
    group.removed = std::move(removed);
    groups.push_back(std::move(group));
}

bool Recorder::getString(const char*, std::string&) {
    return false;
}

bool Recorder::putString(const char* key, const std::string& value) {
    // Keys never land in a list group: those hold only their items.
    if (groups.empty() || groups.back().kind == GroupKind::List)
        beginGroup("(ungrouped)", GroupKind::PerKey);
    auto& entries = groups.back().entries;
    const auto it = std::find_if(entries.begin(), entries.end(), [key](const Entry& e) { return e.first == key; });
    // Replacing in place keeps keys unique within a group; mergeGroup relies on that when it
    // compares only the sizes and our own keys.
    if (it != entries.end())
        it->second = value;
    else
        entries.emplace_back(key, value);
    return true;
}

int32_t Recorder::getInt(const char*, int32_t defaultValue) {
    return defaultValue;
}

bool Recorder::putInt(const char* key, int32_t value) {
    // Numbers are kept as decimal text, so the merge can compare them with the file as text; only
    // flag words are parsed again.
    return putString(key, std::to_string(value));
}

std::string listKey(const std::string& listName, uint64_t n) {
    return listName + "Value" + std::to_string(n);
}

std::optional<int64_t> parseInt64(const std::string& text) {
    std::string_view digits(text);
    while (!digits.empty() && isBlank(digits.front()))
        digits.remove_prefix(1);
    while (!digits.empty() && isBlank(digits.back()))
        digits.remove_suffix(1);
    return str::parse_decimal(digits);
}

void addWrite(const std::string& key, const std::string& ours, const Value& disk, Writes& out) {
    // Absent differs from empty: an empty value of ours is still written when the key is missing.
    if (!(disk && *disk == ours))
        out.emplace_back(key, ours);
}

void mergeEntry(const Group* baseGroup, const Entry& entry, bool perBit, const Snapshot& snapshot,
                const DiskLookup& disk, Writes& out) {
    const auto& [key, ours] = entry;
    const Value base = findEntry(baseGroup, key);
    const Value onDisk = disk(key);

    if (base && *base == ours) {
        // Not changed here: the file's text stands unless it is gone, or it is
        // still what the file held when this copy disagreed with it (a value
        // normalised on load).
        const Value snap = findSnapshot(snapshot, key);
        // With base and ours "1" and snap "01", a file still holding "01" gets "1", while a file
        // now holding "2" keeps it. A key that was absent at the baseline and has appeared since
        // also stays as it is.
        const bool write = !onDisk || (snap != base && snap && onDisk == snap);
        if (write)
            addWrite(key, ours, onDisk, out);
        return;
    }

    if (perBit && base) {
        // The file has no bits to keep, so our whole word goes in.
        if (!onDisk) {
            out.emplace_back(key, ours);
            return;
        }
        const auto baseBits = parseInt64(*base);
        const auto ourBits = parseInt64(ours);
        const auto diskBits = parseInt64(*onDisk);
        // If one of the three is not a plain decimal, the bits cannot be told apart and the entry
        // falls through to the whole-value write below.
        if (baseBits && ourBits && diskBits) {
            // The bits changed here take our value, all others the file's.
            const auto changed = static_cast<uint64_t>(*ourBits ^ *baseBits);
            const auto merged =
                (static_cast<uint64_t>(*diskBits) & ~changed) | (static_cast<uint64_t>(*ourBits) & changed);
            // With base 5, ours 4 and disk 7, only bit 0 changed here, so the result is 6: our
            // cleared bit 0 and the file's bits 1 and 2. The cast back to signed keeps a word with
            // the top bit set in a form parseInt64 can read.
            const std::string text = std::to_string(static_cast<int64_t>(merged));
            if (*onDisk != text)
                out.emplace_back(key, text);
            return;
        }
    }

    // Changed here, or without a baseline: our value wins over whatever the file holds.
    addWrite(key, ours, onDisk, out);
}

void mergeGroup(const Group* baseGroup, const Group& group, const Snapshot& snapshot, const DiskLookup& disk,
                Writes& out) {
    // Read once, in entry order, so that the decision and the writes below rest on the same
    // values.
    std::vector<Value> onDisk;
    onDisk.reserve(group.entries.size());
    for (const auto& [key, value] : group.entries)
        onDisk.push_back(disk(key));

    // Equal sizes and every key of ours found with the same value mean equal groups, in whatever
    // order the keys were recorded.
    bool changedHere = baseGroup == nullptr || baseGroup->entries.size() != group.entries.size();
    for (size_t i = 0; !changedHere && i < group.entries.size(); ++i)
        changedHere = findEntry(baseGroup, group.entries[i].first) != group.entries[i].second;

    if (!changedHere) {
        // An unchanged group is written in two cases: all its keys are gone, or the file still
        // holds the snapshot and that differed from the baseline in at least one key. If just one
        // of two keys has vanished since, neither case holds and the group is left alone.
        bool allAbsent = true;
        bool unchangedOnDisk = true;
        bool differedAtBaseline = false;
        for (size_t i = 0; i < group.entries.size(); ++i) {
            const std::string& key = group.entries[i].first;
            const Value snap = findSnapshot(snapshot, key);
            allAbsent = allAbsent && !onDisk[i];
            unchangedOnDisk = unchangedOnDisk && onDisk[i] == snap;
            differedAtBaseline = differedAtBaseline || snap != findEntry(baseGroup, key);
        }
        // A group that another copy changed, even in one key, stays as that copy wrote it.
        if (!(allAbsent || (unchangedOnDisk && differedAtBaseline)))
            return;
    }

    for (size_t i = 0; i < group.entries.size(); ++i)
        addWrite(group.entries[i].first, group.entries[i].second, onDisk[i], out);
}

std::vector<std::string> readDiskList(const std::string& listName, uint64_t maxCount, const DiskLookup& disk) {
    std::vector<std::string> items;
    for (uint64_t n = 1; n <= maxCount; ++n) {
        Value value = disk(listKey(listName, n));
        // A gap ends the list: with Value1 and Value3 but no Value2, only Value1 is read.
        if (!value || value->empty())
            break;
        items.push_back(std::move(*value));
    }
    return items;
}

std::vector<std::string> mergeListItems(const std::vector<std::string>& baseItems,
                                        const std::vector<std::string>& items, const std::vector<std::string>& removed,
                                        const std::vector<std::string>& diskItems, uint64_t maxCount) {
    // The new entries are the shortest head of our list after which the rest
    // is the baseline's list, less what the head took out of it and what was removed.
    size_t newCount = items.size();
    // With baseline A B C and ours C A B, the head C leaves A B, which matches the rest, so one
    // entry is new. If the file now holds E A B C, the result is C E A B.
    for (size_t c = 0; c < items.size(); ++c) {
        const std::vector<std::string> head(items.begin(), items.begin() + static_cast<ptrdiff_t>(c));
        std::vector<std::string> rest;
        for (const std::string& text : baseItems)
            if (!contains(head, text) && !contains(removed, text))
                rest.push_back(text);
        const size_t tail = items.size() - c;
        // The tail may be shorter than the rest, because a full list drops its oldest entries: D A
        // B after A B C still has just D as new.
        if (tail <= rest.size() && std::equal(items.begin() + static_cast<ptrdiff_t>(c), items.end(), rest.begin())) {
            newCount = c;
            break;
        }
    }

    std::vector<std::string> result;
    const auto take = [&](const std::string& text) {
        // The first occurrence wins, so our new entries keep their place in front and the file's
        // copies of them are dropped.
        if (result.size() < maxCount && !text.empty() && !contains(result, text) && !contains(removed, text))
            result.push_back(text);
    };
    for (size_t i = 0; i < newCount; ++i)
        take(items[i]);
    for (const std::string& text : diskItems)
        take(text);
    return result;
}

void mergeList(const Group* baseGroup, const Group& group, const DiskLookup& disk, Writes& out) {
    static const std::vector<std::string> noItems;
    const std::vector<std::string>& baseItems = baseGroup != nullptr ? baseGroup->items : noItems;
    std::vector<std::string> diskItems = readDiskList(group.listName, group.maxCount, disk);
    // readDiskList returns no items both for an emptied list and for a missing one. Only the
    // presence of the first key tells them apart: an empty first key is a list another copy
    // cleared, and it stands.
    const bool firstPresent = disk(listKey(group.listName, 1)).has_value();

    std::vector<std::string> merged;
    if (group.items == baseItems && group.removed.empty()) {
        // Unchanged here: another copy's list stands; one deleted by hand comes back.
        if (firstPresent || group.items.empty())
            return;
        merged = group.items;
    } else {
        // With no list in the file, ours takes its place; otherwise only the new head would be
        // written and the older entries lost.
        if (!firstPresent)
            diskItems = group.items;
        merged = mergeListItems(baseItems, group.items, group.removed, diskItems, group.maxCount);
        // The first key must be present for this shortcut, since diskItems is otherwise our own
        // list and equality would say nothing about the file.
        if (merged == diskItems && firstPresent)
            return;
    }

    // Entries are compared by position, so one new item in front usually rewrites the keys behind
    // it as well.
    for (size_t i = 0; i < merged.size(); ++i) {
        const std::string key = listKey(group.listName, i + 1);
        const Value onDisk = disk(key);
        addWrite(key, merged[i], onDisk, out);
    }
    // Readers stop at the first empty entry: that ends a list that got shorter
    // without deleting the older keys behind it.
    if (merged.size() < group.maxCount) {
        // With two merged items and "C" still under Value3, Value3 is set to empty; an empty or
        // missing Value3 already ends the list.
        const std::string key = listKey(group.listName, merged.size() + 1);
        const Value onDisk = disk(key);
        if (onDisk && !onDisk->empty())
            out.emplace_back(key, std::string());
    }
}

Writes merge(const std::vector<Group>& baseline, const Snapshot& snapshot, const std::vector<Group>& current,
             const DiskLookup& disk) {
    Writes out;
    for (const Group& group : current) {
        const Group* baseGroup = findGroup(baseline, group.name);
        switch (group.kind) {
        case GroupKind::PerKey:
        case GroupKind::PerBit:
            for (const Entry& entry : group.entries)
                mergeEntry(baseGroup, entry, group.kind == GroupKind::PerBit, snapshot, disk, out);
            break;
        case GroupKind::Whole: mergeGroup(baseGroup, group, snapshot, disk, out); break;
        case GroupKind::List: mergeList(baseGroup, group, disk, out); break;
        }
    }
    return out;
}

DiskLookup sectionLookup(const IniSection& section) {
    // The section is captured by reference, so it must outlive the returned lookup.
    return [&section](const std::string& key) -> Value {
        const auto it = section.find(key);
        return it == section.end() ? std::nullopt : Value(it->second);
    };
}

Snapshot takeSnapshot(const std::vector<Group>& groups, const IniSection& section) {
    Snapshot snapshot;
    const DiskLookup lookup = sectionLookup(section);
    for (const Group& group : groups)
        for (const auto& [key, value] : group.entries)
            snapshot[key] = lookup(key);
    return snapshot;
}

}  // namespace profile_sync
