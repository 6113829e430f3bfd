#include "sync/sync_plan.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "sync/path_case.h"
#include "util/str.h"

namespace sync {

namespace {

constexpr uint32_t kReparsePointAttribute = 0x400;
// Write times this close count as equal: FAT keeps them in 2-second steps.
constexpr uint64_t kWriteTimeTolerance = 20'000'000;

enum class PairState { Equal, Different, Unresolved };

bool is_reparse_point(const FF* entry) {
    return entry != nullptr && (entry->attributes & kReparsePointAttribute) != 0;
}

// The Skip of a reparse point covers everything below it: nothing else may
// reach into a linked tree, on either side, so a folder's partner counts too
// (a file new in the source would be written through the target's link).
bool below_reparse_point(const FF* entry) {
    for (const FF* folder = entry != nullptr ? entry->parent.get() : nullptr; folder != nullptr;
         folder = folder->parent.get())
        if (is_reparse_point(folder) || is_reparse_point(folder->partner.get()))
            return true;
    return false;
}

std::wstring relative_path(const FF& entry) {
    if (!entry.parent)
        return entry.name;
    const std::wstring& folder = entry.parent->relPath;
    return (folder.empty() ? relative_path(*entry.parent) : folder) + L"\\" + entry.name;
}

std::wstring_view final_name(std::wstring_view path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

size_t depth_of(const std::wstring& path) {
    return path.empty() ? 0 : 1 + static_cast<size_t>(std::count(path.begin(), path.end(), L'\\'));
}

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

// One element of the list as the planner sees it.
struct Element {
    const FF* source = nullptr;
    const FF* target = nullptr;
    bool targetOnly = false;
    bool renamed = false;
    bool belowLink = false;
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
        elements_.reserve(entries.size());
        for (const FFPtr& entry : entries)
            if (entry)
                elements_.push_back(classify(*entry));
        claimTargetsOfTheSameName();
    }

    std::vector<SyncAction> plan() {
        for (const Element& element : elements_) {
            if (element.belowLink || element.claimed)
                continue;
            if (element.targetOnly)
                planTargetOnly(*element.target);
            else
                planSourceEntry(element);
        }
        std::stable_sort(steps_.begin(), steps_.end(), [](const SyncAction& a, const SyncAction& b) {
            const int rankA = rank_of(a.kind);
            const int rankB = rank_of(b.kind);
            if (rankA != rankB)
                return rankA < rankB;
            if (a.kind == SyncActionKind::MkDir)
                return depth_of(a.target) < depth_of(b.target);
            if (a.kind == SyncActionKind::Delete)
                return depth_of(a.target) > depth_of(b.target);
            return false;
        });
        return std::move(steps_);
    }

private:
    Element classify(const FF& listed) const {
        Element element;
        const FF* partner = listed.partner.get();
        const uint8_t targetSide = options_.rightToLeft ? 0 : 1;
        element.renamed = listed.renamed != 0;
        if (partner == nullptr && listed.side == targetSide) {
            element.targetOnly = true;
            element.target = &listed;
            element.belowLink = below_reparse_point(&listed);
            return element;
        }
        element.source = options_.rightToLeft && partner != nullptr ? partner : &listed;
        element.target = !options_.rightToLeft ? partner : partner != nullptr ? &listed : nullptr;
        element.belowLink = below_reparse_point(element.source) || below_reparse_point(element.target);
        return element;
    }

    // A source entry whose path names, ignoring case, a target-only entry
    // is that entry: planning a copy onto it and a deletion of it would
    // delete the copy.
    void claimTargetsOfTheSameName() {
        std::unordered_map<std::wstring, size_t> targetOnly;
        for (size_t i = 0; i < elements_.size(); ++i)
            if (elements_[i].targetOnly && !elements_[i].belowLink)
                targetOnly.emplace(fold_case(relative_path(*elements_[i].target)), i);
        if (targetOnly.empty())
            return;
        for (Element& element : elements_) {
            if (element.targetOnly || element.belowLink || is_reparse_point(element.source) ||
                is_reparse_point(element.target))
                continue;
            const std::wstring key = fold_case(relative_path(*element.source));
            if (element.target != nullptr && fold_case(relative_path(*element.target)) == key)
                continue;
            const auto found = targetOnly.find(key);
            if (found == targetOnly.end() || elements_[found->second].claimed ||
                elements_[found->second].target->isFolder() != element.source->isFolder())
                continue;
            elements_[found->second].claimed = true;
            element.claim = static_cast<ptrdiff_t>(found->second);
        }
    }

    void planTargetOnly(const FF& target) {
        if (!mirror_)
            return;
        const std::wstring path = relative_path(target);
        if (is_reparse_point(&target))
            add(skip(L"", path, sync_note::ReparsePoint));
        else
            add(deletion(target, path));
    }

    void planSourceEntry(const Element& element) {
        const FF& source = *element.source;
        const std::wstring s = relative_path(source);
        if (is_reparse_point(&source) || is_reparse_point(element.target)) {
            add(skip(s, element.target != nullptr ? relative_path(*element.target) : s, sync_note::ReparsePoint));
            return;
        }
        if (element.claim >= 0) {
            const FF& claimed = *elements_[static_cast<size_t>(element.claim)].target;
            if (is_reparse_point(&claimed)) {
                add(skip(s, relative_path(claimed), sync_note::ReparsePoint));
                return;
            }
            planSameObject(source, claimed, s, false);
            // The entry it was paired with by rename detection has no
            // counterpart in the source any more.
            if (mirror_ && element.target != nullptr)
                add(deletion(*element.target, relative_path(*element.target)));
            return;
        }
        if (element.target == nullptr) {
            if (source.isFolder()) {
                add(make_folder(s));
            } else {
                SyncAction copy = copy_of(SyncActionKind::CopyNew, s, s, source);
                copy.expect = TargetExpectation::Absent;
                add(std::move(copy));
            }
            return;
        }
        const FF& target = *element.target;
        const std::wstring t = relative_path(target);
        if (fold_case(s) == fold_case(t)) {
            planSameObject(source, target, s, element.renamed);
            return;
        }
        if (source.isFolder()) {
            if (element.renamed) {
                add(make_folder(s));
                if (mirror_)
                    add(deletion(target, t));
            }
            return;
        }
        const PairState state = decide(source, target, options_.ignoreNameCase || element.renamed);
        if (state == PairState::Unresolved) {
            add(skip(s, t, sync_note::HashUnresolved));
        } else if (element.renamed && !mirror_) {
            SyncAction copy = copy_of(SyncActionKind::CopyNew, s, s, source);
            copy.expect = TargetExpectation::Absent;
            add(std::move(copy));
        } else if (element.renamed && state == PairState::Different) {
            SyncAction copy = copy_of(SyncActionKind::CopyChanged, s, s, source);
            copy.expect = TargetExpectation::Absent;
            add(std::move(copy));
            add(deletion(target, t));
        } else if (element.renamed) {
            add(rename(t, s));
        } else if (state == PairState::Different) {
            add(changed_copy(s, s, source, target));
        }
    }

    // Source and target name one object (their paths differ in case at
    // most): it is updated in place, and in mirror renamed first when the
    // spelling of its own name differs.
    void planSameObject(const FF& source, const FF& target, const std::wstring& s, bool renamed) {
        const std::wstring t = relative_path(target);
        const bool respell = mirror_ && final_name(s) != final_name(t);
        if (source.isFolder()) {
            if (respell && target.isFolder())
                add(rename(t, s));
            return;
        }
        if (target.isFolder()) {
            // A file against a folder of one name: the copy fails on the
            // folder and says so; nothing in the folder is touched.
            add(copy_of(SyncActionKind::CopyChanged, s, s, source));
            return;
        }
        // In mirror the spelling is put right by the rename, so only the
        // contents decide; update keeps the target's name as it is.
        const bool ignoreName = options_.ignoreNameCase || renamed || mirror_;
        const PairState state = decide(source, target, ignoreName);
        if (state == PairState::Unresolved) {
            add(skip(s, t, sync_note::HashUnresolved));
            return;
        }
        if (respell)
            add(rename(t, s));
        if (state == PairState::Different)
            add(changed_copy(s, mirror_ ? s : t, source, target));
    }

    PairState decide(const FF& source, const FF& target, bool ignoreName) const {
        if (options_.content) {
            if (source.size != target.size)
                return PairState::Different;
            if (source.size == 0)
                return PairState::Equal;
            if (source.contentHash.valid && target.contentHash.valid)
                return source.contentHash.value == target.contentHash.value ? PairState::Equal
                                                                            : PairState::Different;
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

    static SyncAction copy_of(SyncActionKind kind, std::wstring source, std::wstring target, const FF& file) {
        SyncAction step;
        step.kind = kind;
        step.source = std::move(source);
        step.target = std::move(target);
        step.bytes = file.size;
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
    }

    void add(SyncAction step) { steps_.push_back(std::move(step)); }

    const SyncPlanOptions& options_;
    const bool mirror_;
    std::vector<Element> elements_;
    std::vector<SyncAction> steps_;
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
    if (action.kind == SyncActionKind::CopyNew || action.kind == SyncActionKind::CopyChanged)
        line += fmt::format(" ({} bytes)", action.bytes);
    else if (action.kind == SyncActionKind::Skip)
        line += action.note == sync_note::ReparsePoint ? " (reparse point - not followed)"
                                                       : " (equal size, content hash unresolved)";
    return line;
}

}  // namespace sync
