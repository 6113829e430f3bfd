#include "sync/sync_plan.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "file/not_entered_reason.h"
#include "sync/path_case.h"
#include "util/str.h"
#include "util/xxh3.h"

namespace sync {

namespace {

constexpr uint32_t kReparsePointAttribute = 0x400;
// Write times this close count as equal: FAT keeps them in 2-second steps.
constexpr uint64_t kWriteTimeTolerance = 20'000'000;

enum class PairState { Equal, Different, Unresolved };

bool is_reparse_point(const FF* entry) {
    return entry != nullptr && (entry->attributes & kReparsePointAttribute) != 0;
}

bool is_folder_link(const FF* entry) {
    return is_reparse_point(entry) && entry->isFolder();
}

// The note of the Skip of a pair or entry with a reparse point on either
// side: a folder link is a folder not entered, with all it holds.
uint32_t link_note(const FF* source, const FF* target) {
    return is_folder_link(source) || is_folder_link(target) ? sync_note::LinkNotEntered : sync_note::ReparsePoint;
}

// The hash of a file's contents as the comparison recorded it; an empty
// file's contents are known by its size.
std::optional<uint64_t> recorded_hash(const FF& file) {
    const ContentHash hash = file.contentHash.load();
    if (hash.valid)
        return hash.value;
    if (file.size == 0)
        return xxh3::hash64(nullptr, 0);
    return std::nullopt;
}

// A renamed pair has no name to vouch for it: it is renamed only when both
// files' contents were found equal.
bool contents_known_equal(const FF& source, const FF& target) {
    if (source.size != target.size)
        return false;
    if (source.size == 0)
        return true;
    const ContentHash a = source.contentHash.load();
    const ContentHash b = target.contentHash.load();
    return a.valid && b.valid && a.value == b.value;
}

// The path below its root and the case-folded spelling of every folder
// that entries sit in, each built once: a plan reads them for every entry.
class FolderPaths {
public:
    struct Folder {
        std::wstring path;  // as relative_path() spells it, for the folder's entries to extend
        // Equal exactly when the folded paths are equal, so two entries name
        // one object when their folder keys and folded names are equal.
        uint32_t key = 0;
        // The folder or one above it is a reparse point on either side.
        bool linked = false;
        const Folder* above = nullptr;
        // The folder or one above it names a folder not entered on either
        // side; worked out when first asked, once every such folder is known.
        mutable int8_t notEntered = kNotKnown;
    };

    // The folder of `entry`; nullptr for an entry at the root.
    const Folder* folderOf(const FF& entry) {
        const FF* parent = entry.parent.get();
        if (parent == nullptr)
            return nullptr;
        // The list holds a folder's entries together, and a pair's two
        // folders alternate: two recent folders spare most lookups.
        for (const Recent& recent : recent_)
            if (recent.entry == parent)
                return recent.folder;
        const Folder& folder = of(*parent);
        recent_[1] = recent_[0];
        recent_[0] = Recent{parent, &folder};
        return &folder;
    }

    // The key of the entry's folder; kRootKey at the root.
    uint32_t folderKey(const FF& entry) {
        const Folder* folder = folderOf(entry);
        return folder != nullptr ? folder->key : kRootKey;
    }

    std::wstring pathOf(const FF& entry) {
        const Folder* folder = folderOf(entry);
        if (folder == nullptr)
            return entry.name;
        std::wstring path;
        path.reserve(folder->path.size() + 1 + entry.name.size());
        path.append(folder->path).append(1, L'\\').append(entry.name);
        return path;
    }

    // The Skip of a reparse point covers everything below it: nothing else
    // may reach into a linked tree, on either side, so a folder's partner
    // counts too (a file new in the source would be written through the
    // target's link).
    bool belowReparsePoint(const FF* entry) {
        if (entry == nullptr)
            return false;
        const Folder* folder = folderOf(*entry);
        return folder != nullptr && folder->linked;
    }

    // Records a folder the scan listed but did not enter. Every one is
    // recorded before anything is asked about the folders below them.
    // A folder hidden or system on one side and at the level limit on the
    // other is told as hidden or system.
    void addNotEntered(const FF& folder) {
        uint8_t& reason = notEntered_[of(folder).key];
        if (reason != not_entered_reason::kHiddenOrSystem)
            reason = folder.notEntered;
    }

    // The entry is a folder that names, ignoring case, a folder not entered
    // on either side.
    bool namesFolderNotEntered(const FF* entry) {
        return entry != nullptr && entry->isFolder() && !notEntered_.empty() && notEntered_.count(of(*entry).key) != 0;
    }

    // The note of a Skip step for a folder that namesFolderNotEntered.
    uint32_t notEnteredNote(const FF& entry) {
        const auto found = notEntered_.find(of(entry).key);
        if (found == notEntered_.end())
            return sync_note::FolderNotEntered;
        switch (found->second) {
        case not_entered_reason::kLevelLimit: return sync_note::FolderAtLevelLimit;
        case not_entered_reason::kLinkNotFollowed: return sync_note::LinkNotEntered;
        default: return sync_note::FolderNotEntered;
        }
    }

    // Nothing is planned inside a folder not entered: on the side that was
    // entered, the counterpart of each entry was never looked for.
    bool belowFolderNotEntered(const FF* entry) {
        if (entry == nullptr || notEntered_.empty())
            return false;
        const Folder* folder = folderOf(*entry);
        return folder != nullptr && insideNotEntered(*folder);
    }

    // Whether the two entries name one object: their paths are equal
    // ignoring case.
    bool sameObject(const FF& a, const FF& b) {
        return folderKey(a) == folderKey(b) && equal_ignoring_case(a.name, b.name);
    }

    // Sets `key` to the lookup key of the entry's path ignoring case.
    void foldedKeyOf(const FF& entry, std::wstring& key) {
        const uint32_t folder = folderKey(entry);
        key.clear();
        key.push_back(static_cast<wchar_t>(folder & kKeyHalfMask));
        key.push_back(static_cast<wchar_t>(folder >> kKeyHalfBits));
        append_folded(entry.name, key);
    }

private:
    static constexpr uint32_t kRootKey = 0;
    static constexpr uint32_t kKeyHalfBits = 16;
    static constexpr uint32_t kKeyHalfMask = 0xFFFF;
    static constexpr int8_t kNotKnown = -1;

    bool insideNotEntered(const Folder& folder) const {
        if (folder.notEntered == kNotKnown) {
            const bool inside =
                notEntered_.count(folder.key) != 0 || (folder.above != nullptr && insideNotEntered(*folder.above));
            folder.notEntered = inside ? 1 : 0;
        }
        return folder.notEntered != 0;
    }

    const Folder& of(const FF& folder) {
        const auto known = byEntry_.find(&folder);
        if (known != byEntry_.end())
            return known->second;
        Folder made;
        const Folder* above = folder.parent ? &of(*folder.parent) : nullptr;
        if (!folder.relPath.empty())
            made.path = folder.relPath;
        else if (above == nullptr)
            made.path = folder.name;
        else
            made.path = above->path + L"\\" + folder.name;
        made.key = keys_.emplace(fold_case(made.path), static_cast<uint32_t>(keys_.size() + 1)).first->second;
        made.linked =
            is_reparse_point(&folder) || is_reparse_point(folder.partner.get()) || (above != nullptr && above->linked);
        made.above = above;
        // Nodes stay where they are when the map grows.
        return byEntry_.emplace(&folder, std::move(made)).first->second;
    }

    std::unordered_map<const FF*, Folder> byEntry_;
    std::unordered_map<std::wstring, uint32_t> keys_;
    std::unordered_map<uint32_t, uint8_t> notEntered_;  // folder key -> not_entered_reason
    struct Recent {
        const FF* entry = nullptr;
        const Folder* folder = nullptr;
    };
    Recent recent_[2];
};

std::wstring relative_path(const FF& entry) {
    if (!entry.parent)
        return entry.name;
    const std::wstring& folder = entry.parent->relPath;
    return (folder.empty() ? relative_path(*entry.parent) : folder) + L"\\" + entry.name;
}

uint32_t depth_of(const std::wstring& path) {
    return path.empty() ? 0 : 1 + static_cast<uint32_t>(std::count(path.begin(), path.end(), L'\\'));
}

// A step's order key: its kind's rank above, its place within the kind below.
constexpr uint32_t kRankShift = 32;

int rank_of(SyncActionKind kind) {
    switch (kind) {
    case SyncActionKind::MkDir: return 0;
    case SyncActionKind::Rename: return 1;
    case SyncActionKind::CopyNew:
    case SyncActionKind::CopyChanged: return 2;
    case SyncActionKind::Delete: return 3;
    case SyncActionKind::Skip: return 4;
    }
    return 5;
}

// A copy that replaces a folder runs after every deletion, so the folder's
// own entries are gone by then.
bool replaces_folder(const SyncAction& step) {
    return (step.kind == SyncActionKind::CopyNew || step.kind == SyncActionKind::CopyChanged) &&
           step.expect == TargetExpectation::Folder;
}

// One element of the list as the planner sees it.
struct Element {
    const FFPtr* listed = nullptr;
    const FF* source = nullptr;
    const FF* target = nullptr;
    bool targetOnly = false;
    bool renamed = false;
    bool belowLink = false;
    bool belowNotEntered = false;
    // Source and target paths are equal ignoring case.
    bool sameObject = false;
    // A pair found to need no step when it was classified: most are, and
    // the later passes then never touch its entries again.
    bool settled = false;
    // A target-only entry that a source entry of the same name (ignoring
    // case) took as its target.
    bool claimed = false;
    // For a source entry: the target-only element it took, or -1.
    ptrdiff_t claim = -1;
};

class Planner {
public:
    Planner(const std::vector<FFPtr>& entries, const SyncPlanOptions& options)
        : options_(options), mirror_(options.update == 0) {
        noteFoldersNotEntered(entries);
        elements_.reserve(entries.size());
        for (const FFPtr& entry : entries) {
            if (entry) {
                elements_.push_back(classify(*entry));
                elements_.back().listed = &entry;
            }
        }
        claimTargetsOfTheSameName();
    }

    std::vector<SyncAction> plan() {
        for (const Element& element : elements_) {
            if (element.belowLink || element.belowNotEntered || element.claimed || element.settled)
                continue;
            if (element.targetOnly)
                planTargetOnly(*element.target);
            else
                planSourceEntry(element);
        }
        return sorted(std::move(steps_));
    }

    // After plan(): the listed entries of the renamed pairs it copied and
    // deleted, or skipped, only because their contents were not known.
    std::vector<FFPtr> renamesNotConfirmed() { return std::move(notConfirmed_); }

private:
    // Kinds in their order of execution; folders made shallow first and
    // deleted deep first; ties keep the order of the list. Each step's
    // order key is worked out once.
    static std::vector<SyncAction> sorted(std::vector<SyncAction> steps) {
        struct Keyed {
            uint64_t key;
            uint32_t index;
        };
        std::vector<Keyed> order;
        order.reserve(steps.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            const SyncAction& step = steps[i];
            int rank = rank_of(step.kind);
            uint32_t within = 0;
            if (step.kind == SyncActionKind::MkDir) {
                within = depth_of(step.target);
            } else if (step.kind == SyncActionKind::Delete) {
                within = std::numeric_limits<uint32_t>::max() - depth_of(step.target);
            } else if (replaces_folder(step)) {
                rank = rank_of(SyncActionKind::Delete);
                within = std::numeric_limits<uint32_t>::max();
            }
            const uint64_t key = static_cast<uint64_t>(rank) << kRankShift | within;
            order.push_back(Keyed{key, static_cast<uint32_t>(i)});
        }
        std::sort(order.begin(), order.end(),
                  [](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
        std::vector<SyncAction> result;
        result.reserve(steps.size());
        for (const Keyed& keyed : order)
            result.push_back(std::move(steps[keyed.index]));
        return result;
    }

    // Before any entry is classified: which folders were not entered, and
    // which folders hold one (they would not be empty after a deletion).
    void noteFoldersNotEntered(const std::vector<FFPtr>& entries) {
        for (const FFPtr& listed : entries) {
            if (!listed)
                continue;
            for (const FF* entry : {listed.get(), listed->partner.get()}) {
                // A folder link is not entered by the synchronisation either.
                const bool link = is_folder_link(entry);
                if (entry == nullptr || (entry->notEntered == 0 && !link))
                    continue;
                if (entry->notEntered != 0)
                    folders_.addNotEntered(*entry);
                for (const FF* above = entry->parent.get(); above != nullptr && holdsNotEntered_.insert(above).second;
                     above = above->parent.get()) {
                }
            }
        }
    }

    Element classify(const FF& listed) {
        Element element;
        const FF* partner = listed.partner.get();
        const uint8_t targetSide = options_.rightToLeft ? 0 : 1;
        element.renamed = listed.renamed != 0;
        if (partner == nullptr && listed.side == targetSide) {
            element.targetOnly = true;
            element.target = &listed;
            element.belowLink = folders_.belowReparsePoint(&listed);
            element.belowNotEntered = folders_.belowFolderNotEntered(&listed);
            return element;
        }
        element.source = options_.rightToLeft && partner != nullptr ? partner : &listed;
        element.target = !options_.rightToLeft ? partner : partner != nullptr ? &listed : nullptr;
        element.belowLink = folders_.belowReparsePoint(element.source) || folders_.belowReparsePoint(element.target);
        element.belowNotEntered =
            folders_.belowFolderNotEntered(element.source) || folders_.belowFolderNotEntered(element.target);
        if (element.target != nullptr && !element.belowLink && !element.belowNotEntered &&
            !folders_.namesFolderNotEntered(element.source)) {
            element.sameObject = folders_.sameObject(*element.source, *element.target);
            element.settled =
                element.sameObject && sameObjectNeedsNothing(*element.source, *element.target, element.renamed);
        }
        return element;
    }

    // Whether planSameObject() would plan nothing for the pair.
    bool sameObjectNeedsNothing(const FF& source, const FF& target, bool renamed) const {
        if (is_reparse_point(&source) || is_reparse_point(&target))
            return false;
        const bool respell = mirror_ && source.name != target.name;
        if (source.isFolder())
            return !(respell && target.isFolder());
        if (target.isFolder() || respell)
            return false;
        return decide(source, target, options_.ignoreNameCase || renamed || mirror_) == PairState::Equal;
    }

    // A source entry whose path names, ignoring case, a target-only entry
    // is that entry: planning a copy onto it and a deletion of it would
    // delete the copy. In mirror a file and a folder of one name claim each
    // other too: the target entry is replaced in one step, which takes it
    // away only once the replacement is ready.
    void claimTargetsOfTheSameName() {
        std::unordered_map<std::wstring, size_t> targetOnly;
        std::wstring key;
        for (size_t i = 0; i < elements_.size(); ++i) {
            if (elements_[i].targetOnly && !elements_[i].belowLink && !elements_[i].belowNotEntered) {
                folders_.foldedKeyOf(*elements_[i].target, key);
                targetOnly.emplace(key, i);
            }
        }
        if (targetOnly.empty())
            return;
        for (Element& element : elements_) {
            if (element.settled || element.targetOnly || element.belowLink || element.belowNotEntered ||
                element.sameObject || is_reparse_point(element.source) || is_reparse_point(element.target))
                continue;
            folders_.foldedKeyOf(*element.source, key);
            const auto found = targetOnly.find(key);
            if (found == targetOnly.end() || elements_[found->second].claimed ||
                (elements_[found->second].target->isFolder() != element.source->isFolder() && !mirror_))
                continue;
            elements_[found->second].claimed = true;
            element.claim = static_cast<ptrdiff_t>(found->second);
        }
    }

    void planTargetOnly(const FF& target) {
        // Named in either mode: what it holds was not compared.
        if (folders_.namesFolderNotEntered(&target)) {
            add(skip(L"", folders_.pathOf(target), folders_.notEnteredNote(target)));
            return;
        }
        if (!mirror_)
            return;
        std::wstring path = folders_.pathOf(target);
        if (is_reparse_point(&target))
            add(skip(L"", std::move(path), link_note(&target, nullptr)));
        else
            addDeletion(target, std::move(path));
    }

    // Paths are built only for the steps planned: most pairs are equal.
    void planSourceEntry(const Element& element) {
        const FF& source = *element.source;
        if (is_reparse_point(&source) || is_reparse_point(element.target)) {
            std::wstring s = folders_.pathOf(source);
            std::wstring t = element.target != nullptr ? folders_.pathOf(*element.target) : s;
            add(skip(std::move(s), std::move(t), link_note(&source, element.target)));
            return;
        }
        // Neither made empty, filled, replaced nor deleted: its contents on
        // one side or both were never looked at. A claimed target names
        // the same folder, so the source's name covers it.
        const bool sourceNotEntered = folders_.namesFolderNotEntered(&source);
        if (sourceNotEntered || folders_.namesFolderNotEntered(element.target)) {
            std::wstring s = folders_.pathOf(source);
            std::wstring t = element.target != nullptr ? folders_.pathOf(*element.target) : s;
            const uint32_t note = folders_.notEnteredNote(sourceNotEntered ? source : *element.target);
            add(skip(std::move(s), std::move(t), note));
            return;
        }
        if (element.claim >= 0) {
            const FF& claimed = *elements_[static_cast<size_t>(element.claim)].target;
            if (is_reparse_point(&claimed)) {
                add(skip(folders_.pathOf(source), folders_.pathOf(claimed), link_note(&source, &claimed)));
                return;
            }
            if (claimed.isFolder() != source.isFolder())
                planReplacement(source, claimed);
            else
                planSameObject(source, claimed, false);
            // The entry it was paired with by rename detection has no
            // counterpart in the source any more.
            if (mirror_ && element.target != nullptr)
                addDeletion(*element.target, folders_.pathOf(*element.target));
            return;
        }
        if (element.target == nullptr) {
            std::wstring s = folders_.pathOf(source);
            if (source.isFolder()) {
                add(make_folder(std::move(s)));
            } else {
                add(new_copy(s, source));
            }
            return;
        }
        const FF& target = *element.target;
        if (element.sameObject) {
            planSameObject(source, target, element.renamed);
            return;
        }
        if (source.isFolder()) {
            if (element.renamed) {
                add(make_folder(folders_.pathOf(source)));
                if (mirror_)
                    addDeletion(target, folders_.pathOf(target));
            }
            return;
        }
        const PairState state = decide(source, target, options_.ignoreNameCase || element.renamed);
        if (state == PairState::Equal && !element.renamed)
            return;
        std::wstring s = folders_.pathOf(source);
        // What a rename needs: equal metadata says nothing of the contents
        // of two files under different names.
        const bool renameNeedsContents =
            element.renamed && mirror_ && state != PairState::Different && !contents_known_equal(source, target);
        if (renameNeedsContents && element.listed != nullptr)
            notConfirmed_.push_back(*element.listed);
        if (state == PairState::Unresolved) {
            add(skip(std::move(s), folders_.pathOf(target), sync_note::HashUnresolved));
        } else if (element.renamed && !mirror_) {
            add(new_copy(s, source));
        } else if (element.renamed && (state == PairState::Different || renameNeedsContents)) {
            // The new name holds no file: the file under the old name is
            // the pair's other half, deleted once the copy stands.
            add(new_copy(s, source));
            addDeletion(target, folders_.pathOf(target));
        } else if (element.renamed) {
            add(confirmed_rename(folders_.pathOf(target), std::move(s), source, target));
        } else {
            add(changed_copy(s, s, source, target));
        }
    }

    // Source and target name one object (their paths differ in case at
    // most): it is updated in place, and in mirror renamed first when the
    // spelling of its own name differs.
    void planSameObject(const FF& source, const FF& target, bool renamed) {
        const bool respell = mirror_ && source.name != target.name;
        if (source.isFolder()) {
            if (respell && target.isFolder())
                add(rename(folders_.pathOf(target), folders_.pathOf(source)));
            return;
        }
        if (target.isFolder()) {
            // A file against a folder of one name: no file stands under
            // the name, so the copy is new, and fails on the folder and
            // says so; nothing in the folder is touched.
            const std::wstring s = folders_.pathOf(source);
            add(copy_of(SyncActionKind::CopyNew, s, s, source));
            return;
        }
        // In mirror the spelling is put right by the rename, so only the
        // contents decide; update keeps the target's name as it is.
        const bool ignoreName = options_.ignoreNameCase || renamed || mirror_;
        const PairState state = decide(source, target, ignoreName);
        if (state == PairState::Equal && !respell)
            return;
        std::wstring s = folders_.pathOf(source);
        std::wstring t = folders_.pathOf(target);
        if (state == PairState::Unresolved) {
            add(skip(std::move(s), std::move(t), sync_note::HashUnresolved));
            return;
        }
        if (respell)
            add(state == PairState::Equal ? confirmed_rename(t, s, source, target) : file_rename(t, s, target));
        if (state == PairState::Different)
            add(changed_copy(s, mirror_ ? s : t, source, target));
    }

    // A file and a folder of one name, in mirror: the folder is made in the
    // file's place, or the file copied into the emptied folder's place.
    // Nothing else deletes the entry replaced.
    void planReplacement(const FF& source, const FF& present) {
        std::wstring s = folders_.pathOf(source);
        if (source.isFolder()) {
            SyncAction folder = make_folder(std::move(s));
            expect_file(folder, present);
            add(std::move(folder));
            return;
        }
        SyncAction copy = copy_of(SyncActionKind::CopyNew, s, s, source);
        copy.expect = TargetExpectation::Folder;
        add(std::move(copy));
    }

    PairState decide(const FF& source, const FF& target, bool ignoreName) const {
        if (options_.content) {
            if (source.size != target.size)
                return PairState::Different;
            if (source.size == 0)
                return PairState::Equal;
            if (source.contentHash.valid && target.contentHash.valid)
                return source.contentHash.value == target.contentHash.value ? PairState::Equal : PairState::Different;
            return PairState::Unresolved;
        }
        const bool withinTolerance =
            source.writeTime != 0 && target.writeTime != 0 &&
            (source.writeTime > target.writeTime ? source.writeTime - target.writeTime
                                                 : target.writeTime - source.writeTime) <= kWriteTimeTolerance;
        switch (source.compare(target, options_.ignoreDate || withinTolerance, options_.ignoreTime || withinTolerance,
                               options_.ignoreSize, ignoreName)) {
        case EntryCompareResult::Different: return PairState::Different;
        case EntryCompareResult::Equal: return PairState::Equal;
        case EntryCompareResult::ContentNeeded: break;
        }
        return options_.skipUnresolved ? PairState::Unresolved : PairState::Equal;
    }

    static SyncAction skip(std::wstring source, std::wstring target, uint32_t note) {
        SyncAction step;
        step.kind = SyncActionKind::Skip;
        step.source = std::move(source);
        step.target = std::move(target);
        step.note = note;
        return step;
    }

    static SyncAction make_folder(std::wstring target) {
        SyncAction step;
        step.kind = SyncActionKind::MkDir;
        step.target = std::move(target);
        return step;
    }

    static SyncAction rename(std::wstring from, std::wstring to) {
        SyncAction step;
        step.kind = SyncActionKind::Rename;
        step.source = std::move(from);
        step.target = std::move(to);
        return step;
    }

    // The rename of a file as the comparison saw it.
    static SyncAction file_rename(std::wstring from, std::wstring to, const FF& present) {
        SyncAction step = rename(std::move(from), std::move(to));
        expect_file(step, present);
        return step;
    }

    // The rename of a file found equal to the source: where both contents
    // were hashed, it must still hold them when it is renamed.
    static SyncAction confirmed_rename(std::wstring from, std::wstring to, const FF& source, const FF& present) {
        SyncAction step = file_rename(std::move(from), std::move(to), present);
        const ContentHash hash = source.contentHash.load();
        if (source.size != 0 && hash.valid && present.contentHash.load() == hash) {
            step.hashExpected = true;
            step.expectedHash = hash.value;
        }
        return step;
    }

    static SyncAction copy_of(SyncActionKind kind, std::wstring source, std::wstring target, const FF& file) {
        SyncAction step;
        step.kind = kind;
        step.source = std::move(source);
        step.target = std::move(target);
        step.bytes = file.size;
        step.sourceWriteTime = file.writeTime;
        step.sourceFileIndex = file.fileIndex;
        step.sourceChangeTime = file.changeTime;
        step.sourceContentHash = recorded_hash(file);
        return step;
    }

    // A copy is new when its target name holds no file, and changed when
    // it replaces one: the executor then checks the file is as the
    // comparison saw it and lets the copy take its name; a new copy takes
    // a free name only.
    static SyncAction new_copy(const std::wstring& path, const FF& file) {
        SyncAction step = copy_of(SyncActionKind::CopyNew, path, path, file);
        step.expect = TargetExpectation::Absent;
        return step;
    }

    static SyncAction changed_copy(std::wstring source, std::wstring target, const FF& file, const FF& present) {
        SyncAction step = copy_of(SyncActionKind::CopyChanged, std::move(source), std::move(target), file);
        expect_file(step, present);
        return step;
    }

    static SyncAction deletion(const FF& present, std::wstring path) {
        SyncAction step;
        step.kind = SyncActionKind::Delete;
        step.target = std::move(path);
        if (!present.isFolder())
            expect_file(step, present);
        return step;
    }

    static void expect_file(SyncAction& step, const FF& present) {
        step.expect = TargetExpectation::File;
        step.expectedSize = present.size;
        step.expectedWriteTime = present.writeTime;
        step.expectedFileIndex = present.fileIndex;
        step.expectedChangeTime = present.changeTime;
        step.expectedContentHash = recorded_hash(present);
    }

    void add(SyncAction step) { steps_.push_back(std::move(step)); }

    // A folder that holds one not entered stays: it would not be empty.
    void addDeletion(const FF& present, std::wstring path) {
        if (present.isFolder() && holdsNotEntered_.count(&present) != 0)
            add(skip(L"", std::move(path), sync_note::HoldsFolderNotEntered));
        else
            add(deletion(present, std::move(path)));
    }

    const SyncPlanOptions& options_;
    const bool mirror_;
    FolderPaths folders_;
    std::vector<Element> elements_;
    std::vector<SyncAction> steps_;
    std::unordered_set<const FF*> holdsNotEntered_;
    std::vector<FFPtr> notConfirmed_;
};

const char* kind_column(SyncActionKind kind) {
    switch (kind) {
    case SyncActionKind::MkDir: return "mkdir  ";
    case SyncActionKind::Rename: return "rename ";
    case SyncActionKind::CopyNew: return "copynew";
    case SyncActionKind::CopyChanged: return "copy   ";
    case SyncActionKind::Delete: return "delete ";
    case SyncActionKind::Skip: return "skip   ";
    }
    return "?      ";
}

const char* skip_reason(uint32_t note) {
    switch (note) {
    case sync_note::ReparsePoint: return " (reparse point - not followed)";
    case sync_note::FolderNotEntered: return " (hidden or system folder - not entered, contents not compared)";
    case sync_note::HoldsFolderNotEntered: return " (holds a folder not entered - kept)";
    case sync_note::FolderAtLevelLimit: return " (folder level limit reached - not entered, contents not compared)";
    case sync_note::LinkNotEntered: return " (link not followed - not entered, contents not compared)";
    default: break;
    }
    return " (equal size, content hash unresolved)";
}

}  // namespace

std::wstring entry_path(const FF& entry) {
    return relative_path(entry);
}

std::vector<SyncAction> build_plan(const std::vector<FFPtr>& entries, const SyncPlanOptions& options) {
    return Planner(entries, options).plan();
}

std::string describe_action(const SyncAction& action) {
    const char* kind = kind_column(action.kind);
    if (action.kind == SyncActionKind::Rename)
        return fmt::format("{} \"{}\" -> \"{}\"", kind, str::to_utf8(action.source), str::to_utf8(action.target));
    std::string line = fmt::format("{} \"{}\"", kind, str::to_utf8(action.target));
    if (replaces_folder(action))
        line += fmt::format(" ({} bytes, replaces a folder)", action.bytes);
    else if (action.kind == SyncActionKind::CopyNew || action.kind == SyncActionKind::CopyChanged)
        line += fmt::format(" ({} bytes)", action.bytes);
    else if (action.kind == SyncActionKind::MkDir && action.expect == TargetExpectation::File)
        line += " (replaces a file)";
    else if (action.kind == SyncActionKind::Skip)
        line += skip_reason(action.note);
    return line;
}

NotEnteredCounts folders_not_entered(const std::vector<SyncAction>& plan) {
    NotEnteredCounts counts;
    for (const SyncAction& step : plan) {
        if (step.kind != SyncActionKind::Skip)
            continue;
        switch (step.note) {
        case sync_note::FolderNotEntered: ++counts.hiddenOrSystem; break;
        case sync_note::FolderAtLevelLimit: ++counts.atLevelLimit; break;
        case sync_note::LinkNotEntered: ++counts.links; break;
        default: break;
        }
    }
    return counts;
}

size_t skipped(const std::vector<SyncAction>& plan) {
    return static_cast<size_t>(std::count_if(plan.begin(), plan.end(),
                                             [](const SyncAction& step) { return step.kind == SyncActionKind::Skip; }));
}

std::vector<FFPtr> renames_to_confirm(const std::vector<FFPtr>& entries, const SyncPlanOptions& options) {
    // Most trees hold no renamed pair: they are spared a planning pass.
    if (options.update != 0 || std::none_of(entries.begin(), entries.end(), [](const FFPtr& entry) {
            return entry && entry->renamed != 0 && entry->partner && !entry->isFolder();
        }))
        return {};
    Planner planner(entries, options);
    planner.plan();
    return planner.renamesNotConfirmed();
}

}  // namespace sync
