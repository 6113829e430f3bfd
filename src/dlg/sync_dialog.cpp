/*
 * Previews a one-way folder synchronization made from a finished comparison and runs it on
 * request. A click on a mode or direction button leads to rebuildPlan, which fills plan_, and on
 * to showPlan, which lists it, sums it up and sets whether Execute is enabled. execute runs that
 * same plan_ behind a StatusDialog, shows the outcome and closes the dialog with 1 when the
 * folders may have changed. The settings, the entries and the cache are held by pointer, so they
 * must outlive the dialog.
 */
#include "dlg/sync_dialog.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "dlg/status_dialog.h"
#include "gui/message_box.h"
#include "sync/hash_cache_writes.h"
#include "sync/roots_overlap.h"
#include "sync/sync_executor.h"
#include "sync/sync_plan.h"
#include "util/str.h"
#include "view/info_text.h"

namespace {

using SyncDialogClass = DialogClass<SyncDialog>;
constexpr char kCaption[] = "Synchronize Folders";

// False for an empty plan and also for one made of skips alone; showPlan words these two cases
// differently.
bool has_work(const std::vector<SyncAction>& plan) {
    return std::any_of(plan.begin(), plan.end(), [](const SyncAction& a) { return a.kind != SyncActionKind::Skip; });
}

size_t count_of(const std::vector<SyncAction>& plan, SyncActionKind kind) {
    return static_cast<size_t>(
        std::count_if(plan.begin(), plan.end(), [kind](const SyncAction& a) { return a.kind == kind; }));
}

// Notes, skips and errors each appear as a count with the first entry only, so the message stays
// short however many there are. The counts are kept after a cancel, since actions may have run
// before it.
std::string result_text(const sync::SyncResult& result) {
    // Deletions another program or run made first are not this run's.
    const std::string gone = result.alreadyGone != 0 ? fmt::format(", {} already gone", result.alreadyGone) : "";
    std::string text = fmt::format("{} folders created, {} files copied ({}), {} renamed, {} deleted{}, {} skipped.",
                                   result.dirsCreated, result.filesCopied, formatSize(result.bytesCopied),
                                   result.renamed, result.deleted, gone, result.skipped);
    if (result.aborted)
        text = "Canceled - the remaining actions were not run.\n\n" + text;
    if (result.deletionsPermanentOnNetwork)
        text += "\n\nNote: the target is a network path - deletions were permanent (no recycle bin there).";
    if (!result.notes.empty())
        text += fmt::format("\n\n{} done after their contents were read, first: \"{}\": {}", result.notes.size(),
                            str::to_utf8(result.notes.front().path), result.notes.front().text);
    if (!result.skips.empty())
        text += fmt::format("\n\n{} skipped while running, first: \"{}\": {}", result.skips.size(),
                            str::to_utf8(result.skips.front().path), result.skips.front().reason);
    if (!result.errors.empty())
        text += fmt::format("\n\n{} error(s), first: \"{}\": {}", result.errors.size(),
                            str::to_utf8(result.errors.front().path), result.errors.front().message);
    return text;
}

}  // namespace

// The three flags are worked out once, as nothing in the dialog changes what they depend on.
// rootsOverlap_ reads the root members because the parameters have been moved from by then, so the
// roots must be declared before it in the class.
SyncDialog::SyncDialog(StatusOwner owner, const CompareSettings& settings, const std::vector<FFPtr>& entries,
                       std::wstring leftRoot, std::wstring rightRoot, HashCache* cache)
    : Dialog(kTemplateId, &owner.window, &SyncDialogClass::procedure),
      statusOwner_(owner),
      settings_(&settings),
      entries_(&entries),
      leftRoot_(std::move(leftRoot)),
      rightRoot_(std::move(rightRoot)),
      cache_(cache),
      executeBlocked_((settings.dirFlags & dir_flags::Recursive) == 0 || settings.subDirLevel < kFullDepth),
      rootsOverlap_(sync::compared_roots_overlap(entries, leftRoot_, rightRoot_)),
      viewFiltered_((settings.dirFlags & (dir_flags::NoSingles | dir_flags::NoSubfolderRows)) != 0) {
    // Remembers the dialog that was live before, so that the destructor can make it the live one
    // again.
    previousLive_ = std::exchange(SyncDialogClass::live(), this);
}

SyncDialog::~SyncDialog() {
    if (SyncDialogClass::live() == this)
        SyncDialogClass::live() = previousLive_;
}

bool SyncDialog::checked(int id) {
    return IsDlgButtonChecked(hwnd(), id) == BST_CHECKED;
}

int SyncDialog::onInitDialog() {
    // Mirror and left to right are the starting choice. The buttons are set before showRoots and
    // rebuildPlan because both read them, and setting them from code sends no click that would
    // call these.
    CheckDlgButton(hwnd(), kMirrorId, BST_CHECKED);
    CheckDlgButton(hwnd(), kUpdateId, BST_UNCHECKED);
    CheckDlgButton(hwnd(), kLeftToRightId, BST_CHECKED);
    CheckDlgButton(hwnd(), kRightToLeftId, BST_UNCHECKED);
    CheckDlgButton(hwnd(), kPermanentId, BST_UNCHECKED);
    showRoots();
    rebuildPlan();
    return 1;
}

int SyncDialog::onCommand(int id, int notifyCode) {
    switch (id) {
    // Ends with 0, against the 1 that execute gives after a run that may have changed something.
    case IDCANCEL: EndDialog(hwnd(), 0); return 1;
    case kMirrorId:
    case kUpdateId:
    case kLeftToRightId:
    case kRightToLeftId:
        // Buttons can send other notifications than clicks, and those must not rebuild the plan.
        // The permanent option is not among these cases because the plan does not depend on it;
        // execute reads it when it starts.
        if (notifyCode != BN_CLICKED)
            return 0;
        showRoots();
        rebuildPlan();
        return 1;
    case kExecuteId:
        if (notifyCode != BN_CLICKED)
            return 0;
        execute();
        return 1;
    default: return 0;
    }
}

void SyncDialog::showRoots() {
    // Only the display is swapped: leftRoot_ and rightRoot_ keep their sides, and each user of
    // them applies the direction itself.
    const bool reverse = checked(kRightToLeftId);
    SetDlgItemTextW(hwnd(), kFromId, (reverse ? rightRoot_ : leftRoot_).c_str());
    SetDlgItemTextW(hwnd(), kToId, (reverse ? leftRoot_ : rightRoot_).c_str());
}

SyncPlanOptions SyncDialog::planOptions(const CompareSettings& settings, bool update, bool rightToLeft) {
    SyncPlanOptions options;
    options.update = update ? 1 : 0;
    // Fixed here whatever the comparison used, unlike the ignore options below, which are copied
    // from its flags.
    options.content = false;
    options.ignoreDate = (settings.dirFlags & dir_flags::IgnoreDate) != 0;
    options.ignoreTime = (settings.dirFlags & dir_flags::IgnoreTime) != 0;
    options.ignoreSize = (settings.dirFlags & dir_flags::IgnoreSize) != 0;
    options.ignoreNameCase = (settings.dirFlags & dir_flags::IgnoreNameCase) != 0;
    options.rightToLeft = rightToLeft;
    options.skipUnresolved = true;
    return options;
}

void SyncDialog::rebuildPlan() {
    // The plan is replaced as a whole and shown straight away, so what execute runs is what the
    // list was last filled from.
    plan_ = sync::build_plan(*entries_, planOptions(*settings_, checked(kUpdateId), checked(kRightToLeftId)));
    showPlan();
}

void SyncDialog::showPlan() {
    HWND list = GetDlgItem(hwnd(), kPlanListId);
    // Drawing is off while the list is refilled, to avoid a repaint for each line. It must be
    // switched on again below, and the list invalidated, for the new lines to appear.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const auto addLine = [list](const std::string& line) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(str::to_utf16(line).c_str()));
    };
    for (size_t i = 0; i < plan_.size(); ++i) {
        // With kPreviewCap + 5 actions, the first kPreviewCap are listed and one last line tells
        // of 5 more. With exactly kPreviewCap the loop ends before this test can hold. The cap
        // limits the preview only; the summary and execute use the whole plan.
        if (i == kPreviewCap) {
            addLine(
                fmt::format("... and {} more actions (preview capped at {})", plan_.size() - kPreviewCap, kPreviewCap));
            break;
        }
        addLine(sync::describe_action(plan_[i]));
    }
    // A list box does not measure its lines, so the width it can scroll to has to be set.
    SendMessageW(list, LB_SETHORIZONTALEXTENT, kListExtentPixels, 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);

    // The order of the cases below matters: reasons that block Execute come before any statement
    // about the plan, and the empty plan comes before the one without work, because an empty plan
    // has no work either.
    const bool work = has_work(plan_);
    std::string summary;
    if (rootsOverlap_) {
        summary =
            "Execute is disabled: the two folders are one folder, or one lies inside the other (perhaps under "
            "another name: a drive letter, share or link). Synchronizing would change the source while copying it.";
    } else if (executeBlocked_) {
        summary =
            "Execute is disabled: the comparison did not scan all subfolder levels. Enable Look in Subfolders "
            "(max level 64) in Options > Directory Comparison and refresh.";
    } else if (plan_.empty()) {
        summary = "No differences - nothing to do.";
    } else if (!work) {
        // What was skipped was not made to agree: never "nothing to do".
        summary =
            fmt::format("Nothing can be done, but {} skipped items were not compared: the folders may still differ.",
                        sync::skipped(plan_));
    } else {
        uint64_t bytes = 0;
        for (const SyncAction& action : plan_) {
            // Only copies move data: a new file of 1000 bytes, a changed one of 500 and a deletion
            // of 300 make 1500.
            if (action.kind == SyncActionKind::CopyNew || action.kind == SyncActionKind::CopyChanged)
                bytes += action.bytes;
        }
        summary = fmt::format("To do: {} folders, {} copies ({}), {} renames, {} deletions, {} skipped.",
                              count_of(plan_, SyncActionKind::MkDir),
                              count_of(plan_, SyncActionKind::CopyNew) + count_of(plan_, SyncActionKind::CopyChanged),
                              formatSize(bytes), count_of(plan_, SyncActionKind::Rename),
                              count_of(plan_, SyncActionKind::Delete), count_of(plan_, SyncActionKind::Skip));
    }
    // These lines are added to whichever summary was chosen, so folders left out of the comparison
    // are named even when Execute is disabled.
    const sync::NotEnteredCounts notEntered = sync::folders_not_entered(plan_);
    if (notEntered.hiddenOrSystem != 0)
        summary += fmt::format("\n{} hidden or system folders not entered: skipped, contents not compared.",
                               notEntered.hiddenOrSystem);
    if (notEntered.atLevelLimit != 0)
        summary += fmt::format("\n{} folders at the folder level limit not entered: skipped, contents not compared.",
                               notEntered.atLevelLimit);
    if (notEntered.links != 0)
        summary +=
            fmt::format("\n{} links not followed, not entered: skipped, contents not compared.", notEntered.links);
    // Left out when Execute is blocked, as no sync could then run that the view filters might be
    // thought to limit.
    if (!executeBlocked_ && !rootsOverlap_ && viewFiltered_)
        summary +=
            "\nNote: the Single files / Subdirectories view filters do not limit the sync - the plan covers the full "
            "tree.";
    SetDlgItemTextW(hwnd(), kSummaryId, str::to_utf16(summary).c_str());
    EnableWindow(GetDlgItem(hwnd(), kExecuteId), !executeBlocked_ && !rootsOverlap_ && work);
}

void SyncDialog::execute() {
    // The conditions that disable the button are tested again, so a command that arrives some
    // other way starts nothing.
    if (executeBlocked_ || rootsOverlap_ || !has_work(plan_))
        return;
    const bool permanent = checked(kPermanentId);
    const size_t deletions = count_of(plan_, SyncActionKind::Delete);
    // Asked before anything is disabled or opened, so declining leaves the dialog and its plan as
    // they were. Permanent mode without deletions needs no question.
    if (permanent && deletions > 0 &&
        win::message_box(
            hwnd(), fmt::format("{} item(s) will be deleted permanently (no recycle bin).\n\nContinue?", deletions),
            kCaption, MB_ICONWARNING | MB_OKCANCEL) != IDOK)
        return;

    const bool reverse = checked(kRightToLeftId);
    // StatusDialog disables only the window of its owner, not this one. Since its progress calls
    // pump messages, this dialog could otherwise take another click on Execute during the run.
    EnableWindow(hwnd(), FALSE);
    // Declared outside the block because the message box needs it after the block has ended, when
    // the progress window is gone and this window is enabled again to own the box.
    sync::SyncResult result;
    {
        auto status = std::make_unique<StatusDialog>(statusOwner_, 1);
        status->setStep("Synchronizing...");
        auto lastText = std::chrono::steady_clock::time_point{};
        sync::SyncExecutorSettings settings;
        settings.permanent = permanent;
        // The callback refers to status and lastText, so the executor that holds it must be gone
        // before they are.
        settings.progress = [&status, &lastText](uint64_t index, uint64_t count, const SyncAction& action) {
            const auto now = std::chrono::steady_clock::now();
            // The text changes at the first and last action and otherwise at most once per
            // interval, while the bar is told of each call.
            if (index == 0 || index + 1 == count || now - lastText >= kProgressTextInterval) {
                status->setMessage(fmt::format("{} of {}: {}", index + 1, count, sync::describe_action(action)));
                lastText = now;
            }
            // The bar counts finished actions and the text the current one: index 50 of 200 reads
            // "51 of 200" with the step at 250 of 1000. Both values are capped because progress
            // takes int. The answer is inverted, as progress returns true after a cancel and the
            // callback then returns false.
            return !status->progress(static_cast<int>(std::min<uint64_t>(count, INT32_MAX)),
                                     static_cast<int>(std::min<uint64_t>(index, INT32_MAX)));
        };
        // Whatever happens, the dialog comes back and the progress window goes.
        struct Enable {
            HWND window;
            ~Enable() { EnableWindow(window, TRUE); }
        } enable{hwnd()};
        // The side that is written to; the other root is the source.
        const std::wstring& target = reverse ? leftRoot_ : rightRoot_;
        // The comparison that follows a run must not take the old files'
        // hashes for the new ones.
        std::optional<sync::HashCacheWrites> writes;
        if (cache_ != nullptr) {
            // Made for the target root only. The planned entries are forgotten before the executor
            // exists, thus before the first action runs.
            writes.emplace(*cache_, target);
            writes->forgetPlanned(plan_);
            settings.writes = &*writes;
        }
        // The settings are moved into the executor and must not be used after this. They carry a
        // pointer to writes, which is declared earlier and so outlives the executor even when an
        // exception unwinds.
        auto executor =
            std::make_unique<sync::SyncExecutor>(reverse ? rightRoot_ : leftRoot_, target, std::move(settings));
        result = executor->execute(plan_);
        // The executor goes first, so that nothing holds writes or the progress callback any more
        // when the commit runs and the progress window closes. A canceled run that returns here
        // commits as well; an exception skips the commit.
        executor.reset();
        if (writes)
            writes->commit();
        status.reset();
    }
    // A cancel counts as a change even with all counts at zero. A run with 3 errors and nothing
    // done does not, so the dialog stays open with its plan.
    changed_ = result.dirsCreated + result.filesCopied + result.renamed + result.deleted != 0 || result.aborted;
    win::message_box(hwnd(), result_text(result), kCaption,
                     result.errors.empty() ? MB_ICONINFORMATION : MB_ICONWARNING);
    if (changed_)
        EndDialog(hwnd(), 1);
}
