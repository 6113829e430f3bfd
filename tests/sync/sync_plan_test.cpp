/*
 * Feeds hand-built comparison lists to sync::build_plan and checks the steps it returns. A Given
 * describes one listed entry. PlanInput turns a row of them into linked left and right entries in
 * the order the matching would give, and a table compares whole plans as text through
 * describe_action. That text leaves out much of a step, so the later tests read the fields
 * themselves: the state expected at source and target, hashes, notes and counts. An input has to
 * outlive its use, as its destructor unlinks the pairs.
 */
#include "sync/sync_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "file/not_entered_reason.h"
#include "support/entry_tree.h"
#include "util/str.h"
#include "util/xxh3.h"

namespace {

constexpr uint32_t kFileAttribute = 0x20;
// Has the bit 0x400 in common with kReparseFile and the bit 0x10 with the hidden and system
// folders. The planner tells a link to a folder from a link to a file, and words the two skips
// differently.
constexpr uint32_t kReparseFolder = 0x410;
constexpr uint32_t kReparseFile = 0x420;
// Listed by the scan, never entered: nothing inside it is in the list.
constexpr uint32_t kHiddenFolder = 0x12;
constexpr uint32_t kSystemFolder = 0x14;
// Covers the 0x2 of kHiddenFolder and the 0x4 of kSystemFolder, so either one is enough for the
// input to mark a folder as not entered.
constexpr uint32_t kNotEnteredAttributes = 0x6;
// A base to count from: the cases add or take away ticks, so the differences matter and not the
// date. The packed time of an entry is set apart from it, and a case that moves one usually moves
// the other.
constexpr uint64_t kNoonFiletime = 133'500'000'000'000'000ULL;
// Write times count in units of 100 nanoseconds, so two seconds are 20,000,000 of them.
constexpr uint64_t kTwoSeconds = 20'000'000;

// The line of a folder link's skip.
std::string link_skip(const std::string& path) {
    return "skip    \"" + path + "\" (link not followed - not entered, contents not compared)";
}

// One entry of a test list. Paths as in EntryTree: "Sub\\a.txt" lists its
// folder first; "Sub\\" is a folder alone.
struct Given {
    // The cases fill these members by position, so a new one belongs at the end. One put in
    // between would shift the values of every longer row.
    char side = 'L';  // 'L' or 'R'
    std::wstring path;
    uint64_t size = 1;
    uint32_t time = packTimeWord(12, 0, 0);
    uint64_t writeTime = kNoonFiletime;
    // Empty stands for contents that were not hashed, which is different from a known hash and
    // drives the unresolved cases.
    std::optional<uint64_t> hash;
    uint32_t attributes = 0;  // 0: a file or folder as the path says
    std::wstring pairWith;    // left entries: the right path it is paired with
    // Read from the left entry of a pair. On a right entry, or on one without a partner, it has no
    // effect.
    bool renamed = false;
    bool atLevelLimit = false;  // a folder the scan went no deeper than
};

// Builds the combined list as the matching does: every left entry (a pair
// through its left entry), then the unpaired right entries.
class PlanInput {
public:
    // Works in passes: make the entries, mark the right side, link the pairs, then collect the
    // list. Linking waits for the first pass because a left entry may be given before the right
    // one it names.
    explicit PlanInput(const std::vector<Given>& givens, bool reversed = false) {
        // Keyed by the exact spelling, so "A.TXT" and "a.txt" remain two entries and the planner
        // itself has to find that they are one file.
        std::map<std::wstring, FFPtr> left;
        std::map<std::wstring, FFPtr> right;
        for (const Given& given : givens) {
            EntryTree& tree = given.side == 'L' ? left_ : right_;
            std::map<std::wstring, FFPtr>& byPath = given.side == 'L' ? left : right;
            FFPtr entry = tree.add(EntryPlan{given.path, given.size, packDateWord(2024, 3, 1), given.time});
            // A folder gets 0 whatever the case gives, so no plan here can depend on the write
            // time of a folder.
            entry->writeTime = entry->isFolder() ? 0 : given.writeTime;
            if (given.hash)
                entry->contentHash = ContentHash{*given.hash, 1};
            // With 0 the attributes set by the tree stay, which is how a plain folder remains a
            // folder without the case saying so.
            if (given.attributes != 0)
                entry->attributes = given.attributes;
            // Hidden or system comes first, so a folder that is also at the level limit is told as
            // hidden. A folder link has neither bit, as 0x410 & 0x6 is 0: it gets no reason here,
            // and the planner has to know it by its attributes.
            if (entry->isFolder() && (entry->attributes & kNotEnteredAttributes) != 0)
                entry->notEntered = not_entered_reason::kHiddenOrSystem;
            else if (given.atLevelLimit)
                entry->notEntered = not_entered_reason::kLevelLimit;
            byPath[pathOf(*entry)] = entry;
        }
        // Goes through the tree and not through the givens, so that parent folders the tree added
        // on its own are marked as well.
        for (const FFPtr& entry : right_.entries)
            entry->side = 1;
        for (const Given& given : givens) {
            // A pair is named once, by its left entry. Right entries need no mention of it.
            if (given.side != 'L' || given.pairWith.empty())
                continue;
            // Both ends have to be among the givens: a misspelt partner makes at() throw, and the
            // test fails instead of running with an unpaired entry.
            const FFPtr& l = left.at(findPath(left, given.path));
            const FFPtr& r = right.at(findPath(right, given.pairWith));
            // Linked in both directions, since a plan from right to left starts from the other end
            // of the pair.
            l->partner = r;
            r->partner = l;
            l->renamed = given.renamed ? 1 : 0;
        }
        for (const FFPtr& entry : left_.entries)
            list.push_back(entry);
        // The right half of a pair is reached through its partner. Listed again, it would be
        // planned a second time.
        for (const FFPtr& entry : right_.entries)
            if (!entry->partner)
                list.push_back(entry);
        // Puts files ahead of the folders that hold them, to show that folders are still made from
        // the top down.
        if (reversed)
            std::reverse(list.begin(), list.end());
    }
    // Partners hold each other, and such a ring would keep both alive. The list has one half of
    // each pair, and cutting its link is enough to open the ring.
    ~PlanInput() {
        for (const FFPtr& entry : list)
            entry->partner.reset();
    }

    // Open to the tests, which set further members of the entries between building the input and
    // planning. That works on a const input too, since the entries are reached through pointers.
    std::vector<FFPtr> list;

private:
    // Folders are keyed with a backslash at the end, but the cases name a partner without it.
    // "Old" is not found as it stands and becomes "Old\", while the file "old.txt" is returned
    // unchanged.
    static std::wstring findPath(const std::map<std::wstring, FFPtr>& byPath, const std::wstring& path) {
        return byPath.count(path) != 0 ? path : path + L"\\";
    }

    EntryTree left_;
    EntryTree right_;
};

// Plans are compared as text so that a failure shows the steps in readable form. The text carries
// the kind, the path, the bytes of a copy and the reason of a skip, and nothing of the expected
// sizes, times or hashes.
std::vector<std::string> lines(const std::vector<SyncAction>& plan) {
    std::vector<std::string> out;
    for (const SyncAction& step : plan)
        out.push_back(sync::describe_action(step));
    return out;
}

// Options left at their defaults mean mirror, so the cases that use this rely on those defaults.
SyncPlanOptions mirror() {
    return SyncPlanOptions{};
}
SyncPlanOptions update() {
    SyncPlanOptions options;
    options.update = 1;
    return options;
}
// Changes a copy, so cases can build on mirror() one after another. The change is a plain function
// pointer, which a lambda converts to as long as it captures nothing.
SyncPlanOptions with(SyncPlanOptions options, void (*change)(SyncPlanOptions&)) {
    change(options);
    return options;
}

struct PlanCase {
    const char* name;
    std::vector<Given> givens;
    SyncPlanOptions options;
    // The whole plan in order, so that an unexpected extra step fails as well as a missing one.
    std::vector<std::string> expected;
    bool reversed = false;
};

// The expected order is part of each case. Folders are made before files go into them, and copies
// come before deletions, so a renamed file has its new copy before the old one goes. Deletions run
// from the inside out, as in "Old\Sub\x.txt", "Old\Sub", "Old", because a folder has to be empty
// first. A copy that replaces a folder waits until that folder is emptied, and the skips close the
// plan.
const std::vector<PlanCase>& planCases() {
    // The case on write times shows where the tolerance ends. All its files have size 4 and hash
    // 1, so time alone decides: two.txt is 20,000,000 ticks apart and stays, more.txt is
    // 20,000,001 apart and is copied. zero.txt has a write time of 0 on the left and is copied
    // too. Under the content criterion times do not count: newer.txt is 99 times two seconds
    // newer, has equal hashes and yields no step.
    static const std::vector<PlanCase> cases = {
        {"EmptyListEmptyPlan", {}, mirror(), {}},
        {"SourceOnlyTreeMadeShallowFirstEvenWhenListedDeepFirst",
         {{'L', L"New\\Deep\\f.txt", 7}, {'L', L"top.txt", 3}},
         mirror(),
         {"mkdir   \"New\"", "mkdir   \"New\\Deep\"", "copynew \"top.txt\" (3 bytes)",
          "copynew \"New\\Deep\\f.txt\" (7 bytes)"},
         true},
        {"MirrorDeletesTargetOnlyTreeDeepFirst",
         {{'R', L"Old\\Sub\\x.txt"}, {'R', L"y.txt"}},
         mirror(),
         {"delete  \"Old\\Sub\\x.txt\"", "delete  \"Old\\Sub\"", "delete  \"Old\"", "delete  \"y.txt\""}},
        {"UpdateIgnoresTargetOnlyEntriesAndReparsePoints",
         {{'R', L"Old\\x.txt"}, {'R', L"Link\\", 0, 0, 0, {}, kReparseFolder}},
         update(),
         {}},
        {"TargetOnlyReparsePointSkippedAndNothingBelowItTouched",
         {{'R', L"Link\\", 0, 0, 0, {}, kReparseFolder}, {'R', L"Link\\inner.txt"}},
         mirror(),
         {link_skip("Link")}},
        {"ReparsePointOnEitherSideOfAPairIsOneSkipCoveringItsSubtree",
         {{'L', L"Src\\", 0, 0, 0, {}, kReparseFolder, L"Src"},
          {'R', L"Src\\"},
          {'L', L"Src\\a.txt", 5, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"Src\\a.txt"},
          {'R', L"Src\\a.txt", 6},
          {'L', L"Dst\\", 0, 0, 0, {}, 0, L"Dst"},
          {'R', L"Dst\\", 0, 0, 0, {}, kReparseFolder},
          {'L', L"Dst\\b.txt", 5, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"Dst\\b.txt"},
          {'R', L"Dst\\b.txt", 6},
          {'L', L"Dst\\new.txt"},
          {'R', L"Dst\\extra.txt"},
          {'L', L"f.lnk", 1, packTimeWord(12, 0, 0), kNoonFiletime, {}, kReparseFile}},
         mirror(),
         {link_skip("Src"), link_skip("Dst"), "skip    \"f.lnk\" (reparse point - not followed)"}},
        // A folder link is a folder not entered: a folder holding one is
        // emptied but kept, as it could not be deleted.
        {"FolderHoldingALinkIsEmptiedButKept",
         {{'R', L"Old\\a.txt"}, {'R', L"Old\\Link\\", 0, 0, 0, {}, kReparseFolder}},
         mirror(),
         {"delete  \"Old\\a.txt\"", "skip    \"Old\" (holds a folder not entered - kept)", link_skip("Old\\Link")}},
        {"ChangedPairCopiedEqualPairLeftAlone",
         {{'L', L"a.txt", 10, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"a.txt"},
          {'R', L"a.txt", 9},
          {'L', L"same.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1, 0, L"same.txt"},
          {'R', L"same.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1}},
         mirror(),
         {"copy    \"a.txt\" (10 bytes)"}},
        {"WriteTimesTwoSecondsApartAreEqualButNotOneTickMore",
         {{'L', L"two.txt", 4, packTimeWord(12, 0, 2), kNoonFiletime + kTwoSeconds, 1, 0, L"two.txt"},
          {'R', L"two.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1},
          {'L', L"more.txt", 4, packTimeWord(12, 0, 2), kNoonFiletime + kTwoSeconds + 1, 1, 0, L"more.txt"},
          {'R', L"more.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1},
          {'L', L"zero.txt", 4, packTimeWord(12, 0, 2), 0, 1, 0, L"zero.txt"},
          {'R', L"zero.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1}},
         mirror(),
         {"copy    \"more.txt\" (4 bytes)", "copy    \"zero.txt\" (4 bytes)"}},
        {"QuickCriterionTakesUnresolvedAsEqual",
         {{'L', L"u.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"u.txt"}, {'R', L"u.txt", 4}},
         mirror(),
         {}},
        {"QuickCriterionSkipsUnresolvedWhenAsked",
         {{'L', L"u.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"u.txt"}, {'R', L"u.txt", 4}},
         with(mirror(), [](SyncPlanOptions& o) { o.skipUnresolved = true; }),
         {"skip    \"u.txt\" (equal size, content hash unresolved)"}},
        {"QuickCriterionUsesKnownHashes",
         {{'L', L"h.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1, 0, L"h.txt"},
          {'R', L"h.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 2}},
         with(mirror(), [](SyncPlanOptions& o) { o.skipUnresolved = true; }),
         {"copy    \"h.txt\" (4 bytes)"}},
        {"ContentCriterionBySizeAndHashOnly",
         {{'L', L"newer.txt", 4, packTimeWord(15, 0, 0), kNoonFiletime + 99 * kTwoSeconds, 7, 0, L"newer.txt"},
          {'R', L"newer.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 7},
          {'L', L"empty.txt", 0, packTimeWord(15, 0, 0), kNoonFiletime, {}, 0, L"empty.txt"},
          {'R', L"empty.txt", 0},
          {'L', L"size.txt", 5, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"size.txt"},
          {'R', L"size.txt", 4},
          {'L', L"nohash.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 3, 0, L"nohash.txt"},
          {'R', L"nohash.txt", 4},
          {'L', L"diff.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 3, 0, L"diff.txt"},
          {'R', L"diff.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 4}},
         with(mirror(), [](SyncPlanOptions& o) { o.content = true; }),
         {"copy    \"size.txt\" (5 bytes)", "copy    \"diff.txt\" (4 bytes)",
          "skip    \"nohash.txt\" (equal size, content hash unresolved)"}},
        {"QuickCriterionIgnoresWhatItIsTold",
         {{'L', L"t.txt", 4, packTimeWord(15, 0, 0), kNoonFiletime + 99 * kTwoSeconds, 1, 0, L"t.txt"},
          {'R', L"t.txt", 5, packTimeWord(12, 0, 0), kNoonFiletime, 1}},
         with(mirror(),
              [](SyncPlanOptions& o) {
                  // The pair differs in both respects, 4 bytes against 5 and 99 times two seconds
                  // apart. With the two ignored only the hash is left, which is 1 on both sides,
                  // so the plan is empty.
                  o.ignoreTime = true;
                  o.ignoreSize = true;
              }),
         {}},
        {"RenamedPairInMirrorRenamesWhenEqual",
         {{'L', L"new.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1, 0, L"old.txt", true},
          {'R', L"old.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1}},
         mirror(),
         {"rename  \"old.txt\" -> \"new.txt\""}},
        // A renamed pair has no name to vouch for it: equal metadata, an
        // ignored size or times within the tolerance never make a rename;
        // only two known equal contents do.
        {"RenamedPairOfUnknownContentsIsCopiedThenDeleted",
         {{'L', L"config.prod.json", 23, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"config.test.json", true},
          {'R', L"config.test.json", 23}},
         mirror(),
         {"copynew \"config.prod.json\" (23 bytes)", "delete  \"config.test.json\""}},
        {"RenamedPairOfOneKnownContentIsCopiedThenDeleted",
         {{'L', L"new.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1, 0, L"old.txt", true}, {'R', L"old.txt", 4}},
         mirror(),
         {"copynew \"new.txt\" (4 bytes)", "delete  \"old.txt\""}},
        {"RenamedPairOfIgnoredSizesIsCopiedThenDeleted",
         {{'L', L"new.txt", 5, packTimeWord(12, 0, 0), kNoonFiletime, 1, 0, L"old.txt", true},
          {'R', L"old.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1}},
         with(mirror(), [](SyncPlanOptions& o) { o.ignoreSize = true; }),
         {"copynew \"new.txt\" (5 bytes)", "delete  \"old.txt\""}},
        {"RenamedPairWithinTheTimeToleranceRenamedByItsContents",
         {{'L', L"same.txt", 4, packTimeWord(12, 1, 0), kNoonFiletime + kTwoSeconds, 1, 0, L"was same.txt", true},
          {'R', L"was same.txt", 4, packTimeWord(12, 0, 59), kNoonFiletime, 1},
          {'L', L"Sub\\other.txt", 4, packTimeWord(12, 1, 0), kNoonFiletime + kTwoSeconds, 1, 0, L"Sub\\was other.txt",
           true},
          {'R', L"Sub\\was other.txt", 4, packTimeWord(12, 0, 59), kNoonFiletime, 2}},
         mirror(),
         {"rename  \"was same.txt\" -> \"same.txt\"", "copynew \"Sub\\other.txt\" (4 bytes)",
          "delete  \"Sub\\was other.txt\""}},
        {"RenamedEmptyFilesAreRenamed",
         {{'L', L"new.txt", 0, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"old.txt", true}, {'R', L"old.txt", 0}},
         mirror(),
         {"rename  \"old.txt\" -> \"new.txt\""}},
        {"RenamedPairOfUnknownContentsSkippedWhenAsked",
         {{'L', L"new.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"old.txt", true}, {'R', L"old.txt", 4}},
         with(mirror(), [](SyncPlanOptions& o) { o.skipUnresolved = true; }),
         {"skip    \"old.txt\" (equal size, content hash unresolved)"}},
        {"RenamedPairOfEqualContentsRenamedUnderTheContentCriterion",
         {{'L', L"new.txt", 4, packTimeWord(15, 0, 0), kNoonFiletime + 99 * kTwoSeconds, 7, 0, L"old.txt", true},
          {'R', L"old.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 7}},
         with(mirror(), [](SyncPlanOptions& o) { o.content = true; }),
         {"rename  \"old.txt\" -> \"new.txt\""}},
        {"RenamedPairInMirrorCopiesThenDeletesWhenDifferent",
         {{'L', L"Sub\\new.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1, 0, L"old.txt", true},
          {'R', L"old.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 2}},
         mirror(),
         {"mkdir   \"Sub\"", "copynew \"Sub\\new.txt\" (4 bytes)", "delete  \"old.txt\""}},
        {"RenamedPairInUpdateCopiesNew",
         {{'L', L"new.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1, 0, L"old.txt", true},
          {'R', L"old.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1}},
         update(),
         {"copynew \"new.txt\" (4 bytes)"}},
        {"RenamedFolderMadeAnewAndOldOneDeletedInMirror",
         {{'L', L"New\\", 0, 0, 0, {}, 0, L"Old", true},
          {'R', L"Old\\"},
          {'L', L"Same\\", 0, 0, 0, {}, 0, L"Same"},
          {'R', L"Same\\"}},
         mirror(),
         {"mkdir   \"New\"", "delete  \"Old\""}},
        {"RenamedFolderOnlyMadeInUpdate",
         {{'L', L"New\\", 0, 0, 0, {}, 0, L"Old", true}, {'R', L"Old\\"}},
         update(),
         {"mkdir   \"New\""}},
        {"RightToLeftSwapsTheRoles",
         {{'R', L"r.txt", 2},
          {'L', L"l.txt"},
          {'L', L"p.txt", 3, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"p.txt"},
          {'R', L"p.txt", 8}},
         with(mirror(), [](SyncPlanOptions& o) { o.rightToLeft = true; }),
         {"copy    \"p.txt\" (8 bytes)", "copynew \"r.txt\" (2 bytes)", "delete  \"l.txt\""}},
        // One file under two spellings is one object: never copied then deleted.
        {"CaseOnlyNamesInMirrorRenameThenCopy",
         {{'L', L"A.TXT", 3}, {'R', L"a.txt", 2}},
         mirror(),
         {"rename  \"a.txt\" -> \"A.TXT\"", "copy    \"A.TXT\" (3 bytes)"}},
        {"CaseOnlyNamesInUpdateCopyOntoTheExistingFile",
         {{'L', L"A.TXT", 3}, {'R', L"a.txt", 2}},
         update(),
         {"copy    \"a.txt\" (3 bytes)"}},
        {"CaseOnlyFolderKeepsItsFilesAndIsRespelt",
         {{'L', L"Docs\\x.txt", 2}, {'L', L"Docs\\y.txt", 2}, {'R', L"docs\\x.txt", 2}, {'R', L"docs\\z.txt", 2}},
         mirror(),
         {"rename  \"docs\" -> \"Docs\"", "copynew \"Docs\\y.txt\" (2 bytes)", "delete  \"docs\\z.txt\""}},
        {"FilesMovedBetweenCaseOnlyFoldersStayOneObject",
         {{'L', L"Sub\\a.txt", 5, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"sub\\A.TXT", true},
          {'R', L"sub\\A.TXT", 4}},
         mirror(),
         {"rename  \"sub\" -> \"Sub\"", "rename  \"sub\\A.TXT\" -> \"Sub\\a.txt\"",
          "copy    \"Sub\\a.txt\" (5 bytes)"}},
        {"FilesMovedBetweenCaseOnlyFoldersInUpdateCopyOntoTheFile",
         {{'L', L"Sub\\a.txt", 5, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"sub\\A.TXT", true},
          {'R', L"sub\\A.TXT", 4}},
         update(),
         {"copy    \"sub\\A.TXT\" (5 bytes)"}},
        {"RenamedAwayFileWhoseNameIsTakenByAnotherSpelling",
         {{'L', L"a.txt", 5, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"old\\a.txt", true},
          {'R', L"old\\a.txt", 5},
          {'R', L"A.TXT", 4}},
         mirror(),
         {"rename  \"A.TXT\" -> \"a.txt\"", "copy    \"a.txt\" (5 bytes)", "delete  \"old\\a.txt\"",
          "delete  \"old\""}},
        // Folders not entered: nothing is made, filled, replaced or deleted
        // where the scan did not look, and each is named.
        {"SourceFolderNotEnteredIsSkippedNotMadeEmpty",
         {{'L', L".hid\\", 0, 0, 0, {}, kHiddenFolder}, {'L', L"sys\\", 0, 0, 0, {}, kSystemFolder}},
         mirror(),
         {"skip    \".hid\" (hidden or system folder - not entered, contents not compared)",
          "skip    \"sys\" (hidden or system folder - not entered, contents not compared)"}},
        {"TargetOnlyFolderNotEnteredIsKeptInMirror",
         {{'R', L".hid\\", 0, 0, 0, {}, kHiddenFolder}},
         mirror(),
         {"skip    \".hid\" (hidden or system folder - not entered, contents not compared)"}},
        {"TargetOnlyFolderNotEnteredIsNamedInUpdate",
         {{'R', L".hid\\", 0, 0, 0, {}, kHiddenFolder}, {'R', L"x.txt"}},
         update(),
         {"skip    \".hid\" (hidden or system folder - not entered, contents not compared)"}},
        {"FolderHoldingOneNotEnteredIsEmptiedButKept",
         {{'R', L"Old\\a.txt"}, {'R', L"Old\\Deeper\\.hid\\", 0, 0, 0, {}, kHiddenFolder}, {'R', L"Gone\\b.txt"}},
         mirror(),
         {"delete  \"Old\\a.txt\"", "delete  \"Gone\\b.txt\"", "delete  \"Gone\"",
          "skip    \"Old\" (holds a folder not entered - kept)",
          "skip    \"Old\\Deeper\" (holds a folder not entered - kept)",
          "skip    \"Old\\Deeper\\.hid\" (hidden or system folder - not entered, contents not compared)"}},
        {"PairOfFoldersNotEnteredIsNamedOnce",
         {{'L', L".git\\", 0, 0, 0, {}, kHiddenFolder, L".git"}, {'R', L".git\\", 0, 0, 0, {}, kHiddenFolder}},
         update(),
         {"skip    \".git\" (hidden or system folder - not entered, contents not compared)"}},
        {"FolderEnteredOnOneSideOnlyPlansNothingInside",
         {{'L', L".hid\\", 0, 0, 0, {}, kHiddenFolder, L".hid"},
          {'R', L".hid\\"},
          {'R', L".hid\\x.txt"},
          {'R', L".hid\\Sub\\y.txt"},
          {'L', L"cfg\\", 0, 0, 0, {}, 0, L"cfg"},
          {'L', L"cfg\\new.txt"},
          {'L', L"cfg\\Sub\\z.txt"},
          {'R', L"cfg\\", 0, 0, 0, {}, kHiddenFolder}},
         mirror(),
         {"skip    \".hid\" (hidden or system folder - not entered, contents not compared)",
          "skip    \"cfg\" (hidden or system folder - not entered, contents not compared)"}},
        {"FileAgainstAFolderNotEnteredReplacesNothing",
         {{'L', L"x", 4, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"x"},
          {'R', L"x\\", 0, 0, 0, {}, kHiddenFolder}},
         mirror(),
         {"skip    \"x\" (hidden or system folder - not entered, contents not compared)"}},
        {"RenamedFolderHoldingOneNotEnteredKeepsItsOldName",
         {{'L', L"New\\", 0, 0, 0, {}, 0, L"Old", true},
          {'R', L"Old\\"},
          {'R', L"Old\\.hid\\", 0, 0, 0, {}, kHiddenFolder}},
         mirror(),
         {"mkdir   \"New\"", "skip    \"Old\" (holds a folder not entered - kept)",
          "skip    \"Old\\.hid\" (hidden or system folder - not entered, contents not compared)"}},
        // A tree deeper than the scan's level limit: what lies below the
        // last level is neither made, filled nor deleted, and is named.
        {"SourceFolderAtTheLevelLimitIsSkippedNotMadeEmpty",
         {{'L', L"a\\b\\", 0, 0, 0, {}, 0, L"", false, true}},
         mirror(),
         {"mkdir   \"a\"", "skip    \"a\\b\" (folder level limit reached - not entered, contents not compared)"}},
        {"TargetOnlyFolderAtTheLevelLimitIsKeptInMirror",
         {{'R', L"a\\b\\", 0, 0, 0, {}, 0, L"", false, true}},
         mirror(),
         {"skip    \"a\" (holds a folder not entered - kept)",
          "skip    \"a\\b\" (folder level limit reached - not entered, contents not compared)"}},
        {"PairAtTheLevelLimitIsNamedOnce",
         {{'L', L"a\\", 0, 0, 0, {}, 0, L"a"},
          {'R', L"a\\"},
          {'L', L"a\\b\\", 0, 0, 0, {}, 0, L"a\\b", false, true},
          {'R', L"a\\b\\", 0, 0, 0, {}, 0, L"", false, true}},
         update(),
         {"skip    \"a\\b\" (folder level limit reached - not entered, contents not compared)"}},
        {"HiddenOnOneSideAndAtTheLevelLimitOnTheOtherIsToldAsHidden",
         {{'L', L"b\\", 0, 0, 0, {}, kHiddenFolder, L"b"}, {'R', L"b\\", 0, 0, 0, {}, 0, L"", false, true}},
         mirror(),
         {"skip    \"b\" (hidden or system folder - not entered, contents not compared)"}},
        // A file and a folder of one name: one step replaces the target entry,
        // never a deletion the replacement might not follow.
        {"FileReplacesAFolderOnceTheFolderIsEmptied",
         {{'L', L"x", 6}, {'R', L"x\\a.txt"}, {'R', L"x\\Deep\\b.txt"}},
         mirror(),
         {"delete  \"x\\Deep\\b.txt\"", "delete  \"x\\a.txt\"", "delete  \"x\\Deep\"",
          "copynew \"x\" (6 bytes, replaces a folder)"}},
        {"FolderReplacesAFileBeforeAnythingGoesIntoIt",
         {{'L', L"y\\b.txt", 3}, {'L', L"y\\Sub\\c.txt", 2}, {'R', L"y", 4}},
         mirror(),
         {"mkdir   \"y\" (replaces a file)", "mkdir   \"y\\Sub\"", "copynew \"y\\b.txt\" (3 bytes)",
          "copynew \"y\\Sub\\c.txt\" (2 bytes)"}},
        {"FileAndFolderWhoseNamesDifferInCaseToo",
         {{'L', L"X", 6}, {'R', L"x\\a.txt"}, {'L', L"Y\\", 0}, {'R', L"y", 4}},
         mirror(),
         {"mkdir   \"Y\" (replaces a file)", "delete  \"x\\a.txt\"", "copynew \"X\" (6 bytes, replaces a folder)"}},
        {"UpdateReplacesNothing",
         {{'L', L"x", 6}, {'R', L"x\\a.txt"}, {'L', L"y\\b.txt", 3}, {'R', L"y", 4}},
         update(),
         {"mkdir   \"y\"", "copynew \"x\" (6 bytes)", "copynew \"y\\b.txt\" (3 bytes)"}},
    };
    return cases;
}

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, PlansTheExpectedSteps) {
    const PlanCase& c = GetParam();
    const PlanInput input(c.givens, c.reversed);
    // Order and number of the steps are compared along with their text.
    EXPECT_EQ(lines(sync::build_plan(input.list, c.options)), c.expected);
}

// The case name becomes part of the test name, so two cases cannot share one, and it has to do
// without spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Planner, PlanTable, ::testing::ValuesIn(planCases()),
                         [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

// A copy is new when its target name holds no file, and changed when it
// replaces one the comparison saw: only such a copy may take the name of
// what it finds there, once the executor has checked it is that file. The
// counts and lines of a plan tell the two apart the same way.
TEST(Planner, ACopyIsChangedExactlyWhereItReplacesAFile) {
    // Goes through every case of the table again, so a case added there is held to this rule
    // without further work.
    for (const PlanCase& c : planCases()) {
        const PlanInput input(c.givens, c.reversed);
        for (const SyncAction& step : sync::build_plan(input.list, c.options)) {
            if (step.kind == SyncActionKind::CopyNew || step.kind == SyncActionKind::CopyChanged) {
                // Comparing the two conditions with each other checks both directions at once: a
                // changed copy that expects no file fails, and so does a new copy that expects
                // one. A copy replacing a folder is a new one and expects a folder, so it passes.
                EXPECT_EQ(step.kind == SyncActionKind::CopyChanged, step.expect == TargetExpectation::File)
                    << c.name << ": " << sync::describe_action(step);
            }
        }
    }
}

TEST(Planner, StepsRecordWhatTheyExpectAtTheirTarget) {
    // The sizes 3, 10, 9 and 6 all differ, so a value derived from a size tells which entry it was
    // taken from. The write times are a few ticks off the base for the same purpose.
    const PlanInput input({{'L', L"new.txt", 3},
                           {'L', L"a.txt", 10, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"a.txt"},
                           {'R', L"a.txt", 9, packTimeWord(11, 0, 0), kNoonFiletime - 5},
                           {'R', L"Gone\\b.txt", 6, packTimeWord(12, 0, 0), kNoonFiletime + 7}});
    // The file indexes and change times the listing gave: here their
    // sizes, apart.
    constexpr uint64_t kIndexBase = 1000;
    // Far enough from the index base that the two ranges do not meet: a step that mixed up index
    // and change time would show 1009 where 5009 belongs.
    constexpr uint64_t kChangeBase = 5000;
    for (const FFPtr& entry : input.list) {
        // The right half of a pair is not in the list, so it is reached through the left one. For
        // an unpaired entry the partner is null.
        for (FF* listed : {entry.get(), entry->partner.get()}) {
            if (listed == nullptr)
                continue;
            listed->fileIndex = kIndexBase + listed->size;
            listed->changeTime = kChangeBase + listed->size;
        }
    }
    const std::vector<SyncAction> plan = sync::build_plan(input.list, mirror());
    // Stops the test on a wrong count, as the lines below index into the plan.
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[0].sourceFileIndex, kIndexBase + 3);
    EXPECT_EQ(plan[0].sourceChangeTime, kChangeBase + 3);
    EXPECT_EQ(plan[1].sourceFileIndex, kIndexBase + 10);
    EXPECT_EQ(plan[1].sourceChangeTime, kChangeBase + 10);
    // What a changed copy expects at its target comes from the right file of 9 bytes, so 1009,
    // while its source fields come from the left one of 10 bytes, so 1010.
    EXPECT_EQ(plan[1].expectedFileIndex, kIndexBase + 9);
    EXPECT_EQ(plan[1].expectedChangeTime, kChangeBase + 9);
    EXPECT_EQ(plan[2].expectedFileIndex, kIndexBase + 6);
    EXPECT_EQ(plan[2].expectedChangeTime, kChangeBase + 6);
    EXPECT_EQ(plan[0].kind, SyncActionKind::CopyNew);
    EXPECT_EQ(plan[0].expect, TargetExpectation::Absent);
    EXPECT_EQ(plan[1].kind, SyncActionKind::CopyChanged);
    EXPECT_EQ(plan[1].expect, TargetExpectation::File);
    EXPECT_EQ(plan[1].expectedSize, 9u);
    // The recorded time is carried to the tick. The two seconds of tolerance belong to the
    // comparison and do not blur what the executor is to find.
    EXPECT_EQ(plan[1].expectedWriteTime, kNoonFiletime - 5);
    EXPECT_EQ(plan[1].source, L"a.txt");
    EXPECT_EQ(plan[2].target, L"Gone\\b.txt");
    EXPECT_EQ(plan[2].expect, TargetExpectation::File);
    EXPECT_EQ(plan[2].expectedSize, 6u);
    EXPECT_EQ(plan[2].expectedWriteTime, kNoonFiletime + 7);
    EXPECT_EQ(plan[3].target, L"Gone");
    // The folder's deletion carries no expectation. The step before it removes a file from that
    // folder, and so changes the folder from what the listing saw.
    EXPECT_EQ(plan[3].expect, TargetExpectation::Unchecked);
}

// What the comparison recorded of the contents travels with each step, for
// the executor to read against should a file's change time have moved: the
// hash where one was taken, and for an empty file the hash of no bytes.
TEST(Planner, StepsCarryTheContentsHashesRecorded) {
    // Each hash given is different, and a.txt has 0xa1 on the left and 0xa2 on the right, so
    // swapped sides would show.
    const PlanInput input({{'L', L"new.txt", 3, packTimeWord(12, 0, 0), kNoonFiletime, 0x33},
                           {'L', L"unhashed.txt", 4},
                           {'L', L"a.txt", 10, packTimeWord(12, 0, 0), kNoonFiletime, 0xa1},
                           {'R', L"a.txt", 9, packTimeWord(11, 0, 0), kNoonFiletime - 5, 0xa2},
                           {'R', L"empty.txt", 0},
                           {'R', L"gone.txt", 6}});
    const std::vector<SyncAction> plan = sync::build_plan(input.list, mirror());
    ASSERT_EQ(plan.size(), 5u);
    // Looks a step up by its target, so this test does not depend on the order of the plan.
    const auto stepOn = [&](const std::wstring& target) {
        const auto found =
            std::find_if(plan.begin(), plan.end(), [&](const SyncAction& a) { return a.target == target; });
        // A lambda that returns a value cannot use an ASSERT, so a missing step is recorded here
        // and an empty step is returned, which keeps the end iterator from being dereferenced.
        EXPECT_NE(found, plan.end()) << str::to_utf8(target);
        return found == plan.end() ? SyncAction{} : *found;
    };
    EXPECT_EQ(stepOn(L"new.txt").sourceContentHash, std::optional<uint64_t>(0x33));
    // A file of 4 bytes without a hash stays without one. The planner does not make up a value or
    // read the file.
    EXPECT_EQ(stepOn(L"unhashed.txt").sourceContentHash, std::nullopt);
    EXPECT_EQ(stepOn(L"a.txt").sourceContentHash, std::optional<uint64_t>(0xa1));
    EXPECT_EQ(stepOn(L"a.txt").expectedContentHash, std::optional<uint64_t>(0xa2));
    // No hash was given for this file, but its size is 0, so its contents are known anyway and the
    // hash of no bytes can stand for them.
    EXPECT_EQ(stepOn(L"empty.txt").expectedContentHash, std::optional<uint64_t>(xxh3::hash64(nullptr, 0)));
    EXPECT_EQ(stepOn(L"gone.txt").expectedContentHash, std::nullopt);
}

TEST(Planner, ReplacingStepsExpectTheEntryTheyReplace) {
    // Two clashes in one input, one in each direction: a file on the left against a folder on the
    // right, and the reverse.
    const PlanInput input({{'L', L"file", 6},
                           {'R', L"file\\a.txt"},
                           {'L', L"folder\\", 0},
                           {'R', L"folder", 4, packTimeWord(11, 0, 0), kNoonFiletime - 9}});
    const std::vector<SyncAction> plan = sync::build_plan(input.list, mirror());
    ASSERT_EQ(plan.size(), 3u);
    // The folder that takes a file's place comes first and expects that file with its size and
    // time, so a file changed since the comparison can be told from the one seen.
    EXPECT_EQ(plan[0].kind, SyncActionKind::MkDir);
    EXPECT_EQ(plan[0].target, L"folder");
    EXPECT_EQ(plan[0].expect, TargetExpectation::File);
    EXPECT_EQ(plan[0].expectedSize, 4u);
    EXPECT_EQ(plan[0].expectedWriteTime, kNoonFiletime - 9);
    // This deletes what is inside the old folder. The folder itself has no deletion of its own,
    // since there are three steps in all and the last one takes its place.
    EXPECT_EQ(plan[1].kind, SyncActionKind::Delete);
    EXPECT_EQ(plan[2].kind, SyncActionKind::CopyNew);
    EXPECT_EQ(plan[2].source, L"file");
    EXPECT_EQ(plan[2].target, L"file");
    // Not Absent, although this is a new copy: the emptied folder still stands under the name when
    // the step is reached.
    EXPECT_EQ(plan[2].expect, TargetExpectation::Folder);
}

TEST(Planner, SkipAndRenameFieldsNameBothSides) {
    const PlanInput input({{'L', L"new.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1, 0, L"old.txt", true},
                           {'R', L"old.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 1},
                           {'L', L"link", 1, packTimeWord(12, 0, 0), kNoonFiletime, {}, kReparseFile}});
    const std::vector<SyncAction> plan = sync::build_plan(input.list, mirror());
    ASSERT_EQ(plan.size(), 2u);
    // Both paths of a rename lie in the target tree: source is the name the file has there now and
    // target the one it gets. The source of a copy is a path in the source tree instead.
    EXPECT_EQ(plan[0].source, L"old.txt");
    EXPECT_EQ(plan[0].target, L"new.txt");
    // The link exists on the left alone, yet its skip names the path on both sides.
    EXPECT_EQ(plan[1].source, L"link");
    EXPECT_EQ(plan[1].target, L"link");
    EXPECT_EQ(plan[1].note, sync_note::ReparsePoint);
}

// A rename acts on the file the comparison saw, and a rename vouched for by
// the contents on the contents it saw; a copy on the source it saw.
TEST(Planner, RenamesAndCopiesCarryWhatTheComparisonSawOfTheirFiles) {
    const uint32_t noon = packTimeWord(12, 0, 0);
    // The right write times are 1, 2 and 3 ticks off the base. That is well within the tolerance,
    // so no pair counts as changed, and still enough to tell whose time a step recorded.
    const PlanInput input({{'L', L"new.txt", 4, noon, kNoonFiletime, 7, 0, L"old.txt", true},
                           {'R', L"old.txt", 4, noon, kNoonFiletime + 1, 7},
                           {'L', L"Hashed.txt", 5, noon, kNoonFiletime, 8, 0, L"hashed.txt"},
                           {'R', L"hashed.txt", 5, noon, kNoonFiletime + 2, 8},
                           {'L', L"Plain.txt", 6, noon, kNoonFiletime, {}, 0, L"plain.txt"},
                           {'R', L"plain.txt", 6, noon, kNoonFiletime + 3, 9},
                           {'L', L"c.txt", 3, noon, kNoonFiletime + 4}});
    const std::vector<SyncAction> plan = sync::build_plan(input.list, mirror());
    ASSERT_EQ(plan.size(), 4u);
    struct Expected {
        std::wstring from;
        uint64_t size;
        uint64_t writeTime;
        // Tells whether the hash beside it means anything. The value 0 in the last row goes with
        // false and is no hash to compare with.
        bool hashExpected;
        uint64_t hash;
    };
    // The first pair is renamed for its equal contents. The other two differ from their partners
    // in letter case alone. Hashed.txt has equal hashes and carries them along, while Plain.txt
    // has a hash on the right side only, 9, so none is expected although one is known.
    const std::vector<Expected> renames = {{L"old.txt", 4, kNoonFiletime + 1, true, 7},
                                           {L"hashed.txt", 5, kNoonFiletime + 2, true, 8},
                                           {L"plain.txt", 6, kNoonFiletime + 3, false, 0}};
    for (size_t i = 0; i < renames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan[i].kind, SyncActionKind::Rename);
        EXPECT_EQ(plan[i].source, renames[i].from);
        EXPECT_EQ(plan[i].expect, TargetExpectation::File);
        EXPECT_EQ(plan[i].expectedSize, renames[i].size);
        EXPECT_EQ(plan[i].expectedWriteTime, renames[i].writeTime);
        EXPECT_EQ(plan[i].hashExpected, renames[i].hashExpected);
        EXPECT_EQ(plan[i].expectedHash, renames[i].hash);
    }
    // The copy comes after the three renames, even though the renamed pairs and this file are
    // planned from one list.
    EXPECT_EQ(plan[3].kind, SyncActionKind::CopyNew);
    EXPECT_EQ(plan[3].bytes, 3u);
    EXPECT_EQ(plan[3].sourceWriteTime, kNoonFiletime + 4);
}

TEST(Planner, FoldersNotEnteredAreCounted) {
    // Gives four skips: the two hidden folders, "Old", which is kept because it holds one of them,
    // and the file link.
    const PlanInput input({{'L', L".a\\", 0, 0, 0, {}, kHiddenFolder},
                           {'R', L"Old\\.b\\", 0, 0, 0, {}, kHiddenFolder},
                           {'L', L"link", 1, packTimeWord(12, 0, 0), kNoonFiletime, {}, kReparseFile}});
    const std::vector<SyncAction> plan = sync::build_plan(input.list, mirror());
    EXPECT_EQ(plan.size(), 4u);
    // Two of the four skips count. "Old" was entered and is merely kept, and the link is no
    // folder.
    EXPECT_EQ(sync::folders_not_entered(plan).total(), 2u);
    EXPECT_EQ(sync::folders_not_entered(plan).hiddenOrSystem, 2u);
    EXPECT_EQ(sync::folders_not_entered(plan).atLevelLimit, 0u);
    // This counts the skips of every reason, so it is larger than the count of folders not
    // entered.
    EXPECT_EQ(sync::skipped(plan), 4u);
}

TEST(Planner, FoldersAtTheLevelLimitAreCountedAsNotEntered) {
    const PlanInput input({{'L', L".a\\", 0, 0, 0, {}, kHiddenFolder},
                           {'L', L"d\\e\\", 0, 0, 0, {}, 0, L"", false, true},
                           {'R', L"f\\g\\", 0, 0, 0, {}, 0, L"", false, true}});
    const std::vector<SyncAction> plan = sync::build_plan(input.list, mirror());
    // One hidden folder and two at the level limit. The folder "f" is skipped as well, because it
    // holds one of them, but does not add to the total.
    EXPECT_EQ(sync::folders_not_entered(plan).total(), 3u);
    EXPECT_EQ(sync::folders_not_entered(plan).atLevelLimit, 2u);
}

// A synchronisation never follows a folder link, and the scan follows none
// that loops: either is counted as a folder not entered; a file link is
// skipped but is no folder.
TEST(Planner, FolderLinksAreCountedAsNotEntered) {
    const PlanInput input({{'L', L"docs\\", 0, 0, 0, {}, 0, L"docs"},
                           {'R', L"docs\\", 0, 0, 0, {}, kReparseFolder},
                           {'L', L"docs\\a.txt"},
                           {'R', L"loop\\", 0, 0, 0, {}, kReparseFolder},
                           {'L', L"file link", 1, packTimeWord(12, 0, 0), kNoonFiletime, {}, kReparseFile}});
    // The input leaves links without a reason, so this one is set by hand. It matters in update: a
    // link found on the target side alone is passed over there when it has no reason, as a table
    // case shows, and is named when it has this one. The link at "docs" keeps none and is known by
    // its attributes.
    for (const FFPtr& entry : input.list)
        if (entry->name == L"loop")
            entry->notEntered = not_entered_reason::kLinkNotFollowed;
    for (const SyncPlanOptions& options : {mirror(), update()}) {
        const std::vector<SyncAction> plan = sync::build_plan(input.list, options);
        const sync::NotEnteredCounts counts = sync::folders_not_entered(plan);
        EXPECT_EQ(counts.links, 2u);
        // The total equal to the links means that neither of the other two counts took one of them
        // in.
        EXPECT_EQ(counts.total(), counts.links);
        // The two folder links and the file link. The file docs\a.txt adds no skip of its own, as
        // the skip of "docs" covers what lies below it.
        EXPECT_EQ(sync::skipped(plan), 3u);
    }
}

// The pairs whose rename waits for their contents: those a mirror would
// rename but for contents not known equal, and none in update.
TEST(Planner, RenamesToConfirmAreThePairsWhoseContentsAreNotKnown) {
    // Four pairs, one for each answer. unknown.txt has equal sizes and no hash, so its contents
    // would settle it. known.txt is settled by equal hashes, bigger.txt by 9 bytes against 4, and
    // same.txt is not renamed at all.
    const PlanInput input({{'L', L"unknown.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"u.txt", true},
                           {'R', L"u.txt", 4},
                           {'L', L"known.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 3, 0, L"k.txt", true},
                           {'R', L"k.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, 3},
                           {'L', L"bigger.txt", 9, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"b.txt", true},
                           {'R', L"b.txt", 4},
                           {'L', L"same.txt", 4, packTimeWord(12, 0, 0), kNoonFiletime, {}, 0, L"same.txt"},
                           {'R', L"same.txt", 4}});
    const std::vector<FFPtr> pairs = sync::renames_to_confirm(input.list, mirror());
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0]->name, L"unknown.txt");
    EXPECT_EQ(pairs[0]->partner->name, L"u.txt");
    // Asking for unresolved pairs to be skipped does not shorten this list. The pair is still one
    // whose contents could turn it into a rename.
    EXPECT_EQ(sync::renames_to_confirm(input.list, with(mirror(), [](SyncPlanOptions& o) { o.skipUnresolved = true; }))
                  .size(),
              1u);
    EXPECT_TRUE(sync::renames_to_confirm(input.list, update()).empty());
}

TEST(Planner, LinesOfEveryKind) {
    // Sets just the members the text is made from, so these lines are checked without a planner.
    // The notes are passed as plain numbers, which ties each number to its wording.
    auto step = [](SyncActionKind kind, std::wstring source, std::wstring target, uint64_t bytes, uint32_t note) {
        SyncAction a;
        a.kind = kind;
        a.source = std::move(source);
        a.target = std::move(target);
        a.bytes = bytes;
        a.note = note;
        return a;
    };
    // The word for the kind is padded to eight characters, so the paths of all steps start in one
    // column.
    EXPECT_EQ(sync::describe_action(step(SyncActionKind::MkDir, L"", L"D\\E", 0, 0)), "mkdir   \"D\\E\"");
    EXPECT_EQ(sync::describe_action(step(SyncActionKind::Rename, L"o", L"n\u00e9", 0, 0)),
              "rename  \"o\" -> \"n\xC3\xA9\"");
    // A copy names its target: the source "s" does not appear.
    EXPECT_EQ(sync::describe_action(step(SyncActionKind::CopyNew, L"s", L"t", 12345, 0)),
              "copynew \"t\" (12345 bytes)");
    // A size of 0 is written out and not left away.
    EXPECT_EQ(sync::describe_action(step(SyncActionKind::CopyChanged, L"s", L"t", 0, 0)), "copy    \"t\" (0 bytes)");
    // A deletion does not show its size, even where the step carries one, here 9.
    EXPECT_EQ(sync::describe_action(step(SyncActionKind::Delete, L"", L"x", 9, 0)), "delete  \"x\"");
    EXPECT_EQ(sync::describe_action(step(SyncActionKind::Skip, L"", L"x", 0, 1)),
              "skip    \"x\" (reparse point - not followed)");
    EXPECT_EQ(sync::describe_action(step(SyncActionKind::Skip, L"x", L"x", 0, 2)),
              "skip    \"x\" (equal size, content hash unresolved)");
    // Notes 3, 5 and 6 are the three reasons for not entering a folder. Note 4 below is for the
    // folder around one, so its text says that it is kept.
    EXPECT_EQ(sync::describe_action(step(SyncActionKind::Skip, L"x", L"x", 0, 3)),
              "skip    \"x\" (hidden or system folder - not entered, contents not compared)");
    EXPECT_EQ(sync::describe_action(step(SyncActionKind::Skip, L"", L"x", 0, 4)),
              "skip    \"x\" (holds a folder not entered - kept)");
    EXPECT_EQ(sync::describe_action(step(SyncActionKind::Skip, L"x", L"x", 0, 5)),
              "skip    \"x\" (folder level limit reached - not entered, contents not compared)");
    EXPECT_EQ(sync::describe_action(step(SyncActionKind::Skip, L"x", L"x", 0, 6)), link_skip("x"));
    // The value lies outside the known kinds. The line then starts with a question mark in the
    // same column width and still shows the path, instead of passing for another kind.
    EXPECT_EQ(sync::describe_action(step(static_cast<SyncActionKind>(9), L"", L"x", 0, 0)), "?       \"x\"");
}

}  // namespace
