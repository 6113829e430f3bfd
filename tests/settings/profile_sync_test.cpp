/*
 * Tests how settings are saved when several copies of the program share one settings file. A
 * Recorder collects keys and lists into groups; those recorded at load form the baseline, and
 * takeSnapshot notes what the file held for their keys. merge then compares the baseline, the
 * current groups and the file's present content, and returns just the writes that are needed. The
 * kind of a group decides whether single keys, single bits, the group as a whole or list entries
 * are weighed against each other.
 */
#include "settings/profile_sync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace profile_sync;
using Items = std::vector<std::string>;

// --- Recording ---

TEST(Recorder, RecordsIntoTheOpenGroupAndKeepsTheLaterOfRepeatedKeys) {
    Recorder recorder;
    recorder.beginGroup("options", GroupKind::PerBit);
    EXPECT_TRUE(recorder.putInt("Options", 356));
    EXPECT_TRUE(recorder.putInt("DirOptions", -5));
    // A repeated key keeps its first place and takes the later value, so "Options" stays ahead of
    // "DirOptions" with 358. The recorder tells letter case apart, unlike the lookup in the file.
    EXPECT_TRUE(recorder.putInt("Options", 358));
    EXPECT_TRUE(recorder.putString("options", "other case is another key"));

    ASSERT_EQ(recorder.groups.size(), 1u);
    const Group& group = recorder.groups[0];
    EXPECT_EQ(group.name, "options");
    EXPECT_EQ(group.kind, GroupKind::PerBit);
    EXPECT_EQ(group.entries, (std::vector<Entry>{
        {"Options", "358"}, {"DirOptions", "-5"}, {"options", "other case is another key"}}));

    // Reads leave every value as it was.
    std::string value = "held";
    EXPECT_FALSE(recorder.getString("Options", value));
    EXPECT_EQ(value, "held");
    EXPECT_EQ(recorder.getInt("Options", 7), 7);
}

TEST(Recorder, KeysOutsideAGroupOrAfterAListGoToAnUngroupedGroup) {
    Recorder recorder;
    recorder.putString("First", "1");
    // A list group closes whatever group was open. "Second" therefore starts another ungrouped
    // group instead of joining the one that holds "First", and the recording order is kept.
    recorder.addListGroup("mru:Left", "Left", 30, {"P", "Q"}, {"R"});
    recorder.putString("Second", "2");

    ASSERT_EQ(recorder.groups.size(), 3u);
    EXPECT_EQ(recorder.groups[0].name, "(ungrouped)");
    EXPECT_EQ(recorder.groups[0].kind, GroupKind::PerKey);
    EXPECT_EQ(recorder.groups[0].entries, (std::vector<Entry>{{"First", "1"}}));
    const Group& list = recorder.groups[1];
    EXPECT_EQ(list.kind, GroupKind::List);
    EXPECT_EQ(list.listName, "Left");
    EXPECT_EQ(list.maxCount, 30u);
    EXPECT_EQ(list.items, (Items{"P", "Q"}));
    EXPECT_EQ(list.removed, (Items{"R"}));
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(recorder.groups[2].name, "(ungrouped)");
    EXPECT_EQ(recorder.groups[2].entries, (std::vector<Entry>{{"Second", "2"}}));
}

// --- Integers of flag words ---

struct IntCase {
    const char* text;
    std::optional<int64_t> value;
};

class ParseInt64 : public testing::TestWithParam<IntCase> {};

// The digits themselves follow str::parse_decimal (its own table in the util
// tests); here what the settings file adds: blanks and tabs around them.
TEST_P(ParseInt64, AcceptsPlainDecimalBetweenBlanks) {
    EXPECT_EQ(parseInt64(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Both ends of the range matter: the smallest 64-bit value is accepted, while 9223372036854775808,
// one above the largest, is rejected rather than wrapped. A plus sign is rejected too.
INSTANTIATE_TEST_SUITE_P(Table, ParseInt64, testing::Values(
    IntCase{" \t42\t ", 42},
    IntCase{"\t-9223372036854775808 ", std::numeric_limits<int64_t>::min()},
    IntCase{"-259", -259},
    IntCase{" 9223372036854775808", std::nullopt},
    IntCase{" +1 ", std::nullopt},
    IntCase{"1 2", std::nullopt},
    IntCase{"- 5", std::nullopt},
    IntCase{"1a ", std::nullopt},
    IntCase{"\r1", std::nullopt},     // only blanks and tabs are trimmed
    IntCase{" - ", std::nullopt},
    IntCase{" \t", std::nullopt},
    IntCase{"", std::nullopt}));

// --- One key of a PerKey or PerBit group ---

struct EntryCase {
    const char* name;
    GroupKind kind;
    std::optional<std::string> base;  // absent: the baseline lacks the key
    std::string ours;
    // What the file held at load. It can differ from base when loading normalised the text, for
    // example 12 in the file read as -1.
    Value snap;
    // What the file holds at the time of the save, possibly written by another copy.
    Value disk;
    Value written;  // absent: nothing written
};

class MergeEntry : public testing::TestWithParam<EntryCase> {};

// For a PerKey group, a value changed here is written unless the file already holds it. An
// unchanged value is written if the file lacks the key, or if the file still holds its load-time
// text and that differs from ours. With base and ours at -1 and 12 in the file at load, a file
// still at 12 gets -1, but a file now at 7 is left alone because someone else changed it.
TEST_P(MergeEntry, WritesWhatTheThreeWayRuleSelects) {
    const EntryCase& c = GetParam();
    Group baseGroup{"options", c.kind};
    if (c.base)
        baseGroup.entries.emplace_back("Options", *c.base);
    Group current{"options", c.kind, {{"Options", c.ours}}};
    Snapshot snapshot;
    // An absent snap leaves the key out of the map altogether, whereas takeSnapshot stores such a
    // key with no value.
    if (c.snap)
        snapshot["Options"] = c.snap;
    IniSection disk;
    if (c.disk)
        disk["OPTIONS"] = *c.disk;  // the file's letter case does not matter

    const Writes writes = merge({baseGroup}, snapshot, {current}, sectionLookup(disk));
    // The failure text is evaluated only when the expectation fails, so writes.front() is not
    // reached on an empty list.
    if (c.written)
        EXPECT_EQ(writes, (Writes{{"Options", *c.written}}));
    else
        EXPECT_TRUE(writes.empty()) << writes.front().second;
}

// For a PerBit group, the bits that differ between base and ours are flipped in the file's number.
// 356 to 358 flips 0x2, so a file at 100 becomes 102 and the other copy's cleared 0x100 stays
// cleared. Negative words work alike: -1 to -3 also flips 0x2, turning -257 into -259. Without a
// baseline value, or without a number in the file, there is nothing to combine and our whole value
// is written.
INSTANTIATE_TEST_SUITE_P(Table, MergeEntry, testing::Values(
    EntryCase{"UnchangedAndDeletedByHand", GroupKind::PerKey, "3", "3", "3", std::nullopt, "3"},
    EntryCase{"UnchangedAndChangedByAnother", GroupKind::PerKey, "3", "3", "3", "5", std::nullopt},
    EntryCase{"NormalisedOnLoadFileUntouched", GroupKind::PerKey, "-1", "-1", "12", "12", "-1"},
    EntryCase{"NormalisedOnLoadFileChangedSince", GroupKind::PerKey, "-1", "-1", "12", "7", std::nullopt},
    EntryCase{"UnchangedMissingAtBaselineWrittenSince", GroupKind::PerKey, "3", "3", std::nullopt, "5", std::nullopt},
    EntryCase{"ChangedHereWins", GroupKind::PerKey, "3", "4", "3", "5", "4"},
    EntryCase{"ChangedHereFileAgrees", GroupKind::PerKey, "3", "4", "3", "4", std::nullopt},
    EntryCase{"NotInBaseline", GroupKind::PerKey, std::nullopt, "4", std::nullopt, std::nullopt, "4"},
    EntryCase{"NotInBaselineFileAgrees", GroupKind::PerKey, std::nullopt, "4", std::nullopt, "4", std::nullopt},
    EntryCase{"EmptyTextIsNotAbsent", GroupKind::PerKey, "", "", "", std::nullopt, ""},
    // Copy B toggled 0x100 and saved; this copy toggled 0x2.
    EntryCase{"BitsOfBothCopies", GroupKind::PerBit, "356", "358", "356", "100", "102"},
    EntryCase{"BitsMergedEqualTheFile", GroupKind::PerBit, "356", "358", "356", "102", std::nullopt},
    EntryCase{"BitsOfNegativeWords", GroupKind::PerBit, "-1", "-3", "-1", "-257", "-259"},
    EntryCase{"BitsUnchangedHereKeepTheFile", GroupKind::PerBit, "356", "356", "356", "100", std::nullopt},
    EntryCase{"BitsFileLacksTheKey", GroupKind::PerBit, "356", "358", "356", std::nullopt, "358"},
    EntryCase{"BitsFileNotANumber", GroupKind::PerBit, "356", "358", "356", "abc", "358"},
    EntryCase{"BitsNotInBaseline", GroupKind::PerBit, std::nullopt, "358", std::nullopt, "100", "358"}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// --- Whole groups ---

const std::vector<Entry> kPlacement{
    {"Zoomed", "0"}, {"cxWidth", "1280"}, {"cyHeight", "960"}, {"xLeft", "0"}, {"yTop", "0"}};

IniSection section_of(const std::vector<Entry>& entries) {
    IniSection section;
    for (const auto& [key, value] : entries)
        section.emplace(key, value);
    return section;
}

Snapshot snapshot_of(const std::vector<Entry>& entries) {
    Snapshot snapshot;
    for (const auto& [key, value] : entries)
        snapshot[key] = value;
    return snapshot;
}

// A null base means the baseline has no window group at all, which is not the same as a group
// without entries.
Writes merge_window(const std::vector<Entry>* base, const std::vector<Entry>& ours,
                    const Snapshot& snapshot, const IniSection& disk) {
    std::vector<Group> baseline;
    if (base != nullptr)
        baseline.push_back(Group{"window", GroupKind::Whole, *base});
    return merge(baseline, snapshot, {Group{"window", GroupKind::Whole, ours}}, sectionLookup(disk));
}

TEST(MergeWholeGroup, UnchangedHereLeavesAnotherCopysPlacementEntirely) {
    // The file's xLeft differs from ours, yet nothing is written: with no change here, the other
    // copy's placement stands as a unit.
    std::vector<Entry> theirs = kPlacement;
    theirs[3].second = "200";  // another copy moved its window
    EXPECT_TRUE(merge_window(&kPlacement, kPlacement, snapshot_of(kPlacement), section_of(theirs)).empty());
}

TEST(MergeWholeGroup, ChangedHereWritesEachKeyTheFileHoldsDifferently) {
    // Only the width changed here, but the whole placement is then ours. xLeft goes back from 200
    // to 0 as well, so the file does not end up with one window's size and another's position.
    // Keys that already agree are left out of the writes.
    std::vector<Entry> ours = kPlacement;
    ours[1].second = "800";
    std::vector<Entry> theirs = kPlacement;
    theirs[1].second = "640";
    theirs[3].second = "200";
    EXPECT_EQ(merge_window(&kPlacement, ours, snapshot_of(kPlacement), section_of(theirs)),
              (Writes{{"cxWidth", "800"}, {"xLeft", "0"}}));
}

TEST(MergeWholeGroup, CountsAsChangedWithoutAMatchingBaselineGroup) {
    std::vector<Entry> theirs = kPlacement;
    theirs[0].second = "1";
    EXPECT_EQ(merge_window(nullptr, kPlacement, {}, section_of(theirs)), (Writes{{"Zoomed", "0"}}));

    // This baseline lacks yTop. The four keys it has are unchanged, but the different set of
    // entries is enough to make the group count as changed.
    const std::vector<Entry> shorter(kPlacement.begin(), kPlacement.begin() + 4);
    EXPECT_EQ(merge_window(&shorter, kPlacement, snapshot_of(kPlacement), section_of(theirs)),
              (Writes{{"Zoomed", "0"}}));
}

TEST(MergeWholeGroup, GroupGoneFromTheFileIsWrittenWhole) {
    EXPECT_EQ(merge_window(&kPlacement, kPlacement, snapshot_of(kPlacement), {}), kPlacement);
}

TEST(MergeWholeGroup, GroupNormalisedAtLoadAndUntouchedSinceIsWritten) {
    // "bad" stands in both the snapshot and the file, so nobody touched it since the load. The
    // recorded 960 replaces it although this copy changed nothing.
    std::vector<Entry> file = kPlacement;
    file[2].second = "bad";
    EXPECT_EQ(merge_window(&kPlacement, kPlacement, snapshot_of(file), section_of(file)),
              (Writes{{"cyHeight", "960"}}));
}

// --- History lists ---

struct ListMerge {
    // An empty list differs from an absent one: it gives a baseline group without items.
    std::optional<Items> base;  // absent: no baseline group
    Items items;
    Items removed;
    std::vector<Entry> disk;
    uint64_t maxCount = 30;

    // Builds the baseline group by hand and the current one through a Recorder, then merges them
    // against the file. The snapshot can stay empty because list groups put no keys into it.
    Writes run() const {
        std::vector<Group> baseline;
        if (base) {
            Group group{"mru:Left", GroupKind::List};
            group.listName = "Left";
            group.maxCount = maxCount;
            group.items = *base;
            baseline.push_back(group);
        }
        Recorder current;
        current.addListGroup("mru:Left", "Left", maxCount, items, removed);
        return merge(baseline, {}, current.groups, sectionLookup(section_of(disk)));
    }
};

TEST(MergeList, NewFrontEntryGoesBeforeAnotherCopysList) {
    // X is new here and R is new in the file. X goes in front and the file's order follows, so
    // every slot shifts by one and all four are written.
    ListMerge list{Items{"P", "Q"}, {"X", "P", "Q"}, {},
                   {{"LeftValue1", "R"}, {"LeftValue2", "P"}, {"LeftValue3", "Q"}}};
    EXPECT_EQ(list.run(), (Writes{{"LeftValue1", "X"}, {"LeftValue2", "R"}, {"LeftValue3", "P"}, {"LeftValue4", "Q"}}));

    // The merged list X, R, P, Q is cut to three, so Q drops out.
    list.maxCount = 3;
    EXPECT_EQ(list.run(), (Writes{{"LeftValue1", "X"}, {"LeftValue2", "R"}, {"LeftValue3", "P"}}));
}

TEST(MergeList, EntryMovedToTheFrontLeavesItsOldPlace) {
    // Q is the moved head. Taking it out of the file's list leaves P, R, S, and the merged Q, P,
    // R, S differs from the file only in the first two slots.
    const ListMerge list{Items{"P", "Q", "R"}, {"Q", "P", "R"}, {},
                         {{"LeftValue1", "P"}, {"LeftValue2", "Q"}, {"LeftValue3", "R"}, {"LeftValue4", "S"}}};
    EXPECT_EQ(list.run(), (Writes{{"LeftValue1", "Q"}, {"LeftValue2", "P"}}));
}

TEST(MergeList, RemovedEntryDoesNotReturnAndTheShorterListIsEnded) {
    // Dropping Q moves R up to slot 2. Slot 3 must then be emptied, or the old R there would still
    // belong to the list and appear twice.
    const ListMerge list{Items{"P", "Q", "R"}, {"P", "R"}, {"Q"},
                         {{"LeftValue1", "P"}, {"LeftValue2", "Q"}, {"LeftValue3", "R"}}};
    EXPECT_EQ(list.run(), (Writes{{"LeftValue2", "R"}, {"LeftValue3", ""}}));
}

TEST(MergeList, UnchangedListLeavesAnotherCopysList) {
    const ListMerge list{Items{"P", "Q"}, {"P", "Q"}, {}, {{"LeftValue1", "R"}}};
    EXPECT_TRUE(list.run().empty());
}

TEST(MergeList, SameAdditionInBothCopiesWritesNothing) {
    const ListMerge list{Items{"P"}, {"X", "P"}, {}, {{"LeftValue1", "X"}, {"LeftValue2", "P"}}};
    EXPECT_TRUE(list.run().empty());
}

TEST(MergeList, ListDeletedByHandIsWrittenBack) {
    // Without LeftValue1 the list counts as gone even though a later slot remains. Slot 3 is
    // emptied so that "stale" does not follow on from the restored P and Q.
    const ListMerge list{Items{"P", "Q"}, {"P", "Q"}, {}, {{"LeftValue3", "stale"}}};
    EXPECT_EQ(list.run(), (Writes{{"LeftValue1", "P"}, {"LeftValue2", "Q"}, {"LeftValue3", ""}}));
}

TEST(MergeList, NewFileGetsTheWholeListAndAnEmptyListWritesNothing) {
    // An absent baseline, as with a new file, makes the whole list count as ours. With no items
    // there is nothing to write, whether or not a baseline group exists.
    EXPECT_EQ((ListMerge{std::nullopt, {"P", "Q"}, {}, {}}.run()), (Writes{{"LeftValue1", "P"}, {"LeftValue2", "Q"}}));
    EXPECT_TRUE((ListMerge{std::nullopt, {}, {}, {}}.run()).empty());
    EXPECT_TRUE((ListMerge{Items{}, {}, {}, {}}.run()).empty());
}

// --- The whole save ---

void record_settings(Recorder& recorder, int32_t options, int32_t tabSize, const Items& left, const Items& removed) {
    // Gives the tests one group of every kind in a fixed order. "LeftValue" is an ordinary key
    // next to the list slots "LeftValue1" and up, so the two must not be confused.
    recorder.beginGroup("options", GroupKind::PerBit);
    recorder.putInt("Options", options);
    recorder.beginGroup("settings", GroupKind::PerKey);
    recorder.putInt("Tabsize", tabSize);
    recorder.putString("LeftValue", "C:\\*.*");
    recorder.addListGroup("mru:Left", "Left", 30, left, removed);
    recorder.beginGroup("window", GroupKind::Whole);
    for (const auto& [key, value] : kPlacement)
        recorder.putString(key.c_str(), value);
}

TEST(Merge, NewFileGetsEveryKeyInRecordingOrder) {
    Recorder current;
    record_settings(current, 356, 4, {"P"}, {});
    Writes expected{{"Options", "356"}, {"Tabsize", "4"}, {"LeftValue", "C:\\*.*"}, {"LeftValue1", "P"}};
    expected.insert(expected.end(), kPlacement.begin(), kPlacement.end());
    // Baseline, snapshot and file are all empty here, so nothing is held back and the writes
    // follow the recording order, with the list slot between the settings and the window keys.
    EXPECT_EQ(merge({}, {}, current.groups, sectionLookup({})), expected);
}

TEST(Merge, SaveWithoutChangesWritesNothingAndKeepsOtherCopiesWork) {
    Recorder loaded;
    record_settings(loaded, 356, 4, {"P"}, {});
    IniSection file{{"Options", "356"}, {"Tabsize", "4"}, {"LeftValue", "C:\\*.*"}, {"LeftValue1", "P"}};
    for (const auto& [key, value] : kPlacement)
        file.emplace(key, value);
    // The snapshot has to be taken before the file is altered below, since it stands for the file
    // as it was at load.
    const Snapshot snapshot = takeSnapshot(loaded.groups, file);

    // The same recording serves as baseline and current state, which is what a save without any
    // change amounts to.
    EXPECT_TRUE(merge(loaded.groups, snapshot, loaded.groups, sectionLookup(file)).empty());

    // Another copy saved meanwhile, and a key no setting uses was added by hand.
    file["Options"] = "100";
    file["Tabsize"] = "8";
    file["LeftValue1"] = "R";
    file["yTop"] = "50";
    // merge works from the recorded groups, so a key that no group names brings no write.
    file["HandWritten"] = "yes";
    EXPECT_TRUE(merge(loaded.groups, snapshot, loaded.groups, sectionLookup(file)).empty());
}

TEST(TakeSnapshot, HoldsEveryRecordedKeyAsTheFileHoldsIt) {
    Recorder recorder;
    record_settings(recorder, 356, 4, {"P"}, {});
    const IniSection file{{"OPTIONS", "1"}, {"LeftValue1", "P"}};
    const Snapshot snapshot = takeSnapshot(recorder.groups, file);
    EXPECT_EQ(snapshot.at("Options"), "1");  // found without regard to case, kept under the recorded key
    EXPECT_EQ(snapshot.count("OPTIONS"), 0u);
    // A recorded key missing from the file is stored without a value, not left out.
    EXPECT_EQ(snapshot.at("Tabsize"), std::nullopt);
    EXPECT_EQ(snapshot.at("yTop"), std::nullopt);
    EXPECT_EQ(snapshot.count("LeftValue1"), 0u);  // list groups carry no keys
    // Eight keys: Options, Tabsize, LeftValue and the five of the window group.
    EXPECT_EQ(snapshot.size(), 8u);
}

TEST(MergeListItems, FindsTheNewHeadAgainstTheBaseline) {
    // The head is the shortest one after which our list continues the baseline's.
    EXPECT_EQ(mergeListItems({"P", "Q"}, {"X", "Y", "P", "Q"}, {}, {"P", "Q"}, 30), (Items{"X", "Y", "P", "Q"}));
    // After the head X our list goes on with P, the start of the baseline. Q and R are missing
    // from ours but not listed as removed, so they stay, and so does S from the file.
    EXPECT_EQ(mergeListItems({"P", "Q", "R"}, {"X", "P"}, {}, {"S", "P", "Q", "R"}, 30),
              (Items{"X", "S", "P", "Q", "R"}));
    // Empty texts and removed entries never enter.
    EXPECT_EQ(mergeListItems({}, {"", "X"}, {"Y"}, {"Y", "", "Z"}, 30), (Items{"X", "Z"}));
}

}  // namespace
