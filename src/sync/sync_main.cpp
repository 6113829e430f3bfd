#include "sync/sync_main.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bgd/console_content_pass.h"
#include "bgd/content_task_factory.h"
#include "bgd/hash_cache.h"
#include "bgd/hash_cache_file.h"
#include "compare/item_selection.h"
#include "file/held_root.h"
#include "file/long_path.h"
#include "file/output_path.h"
#include "item/directory_object.h"
#include "settings/command_line.h"
#include "settings/norvo_options.h"
#include "sync/hash_cache_writes.h"
#include "sync/rename_contents.h"
#include "sync/roots_overlap.h"
#include "sync/sync_executor.h"
#include "sync/sync_log.h"
#include "sync/sync_options.h"
#include "sync/sync_plan.h"
#include "util/args.h"
#include "util/logging.h"
#include "util/status_io.h"
#include "util/str.h"

namespace sync {

namespace {

namespace fs = std::filesystem;

// What scripts read from the exit code.
constexpr int kExitNothingToDo = 0;
constexpr int kExitDryRunOrDone = 1;
constexpr int kExitDoneWithErrors = 2;
constexpr int kExitUsageOrCompare = 3;

constexpr int kProgramMajor = 2;
constexpr int kProgramMinor = 0;
constexpr int32_t kSubfolderLevels = 64;
constexpr size_t kTimeStampCapacity = 64;
constexpr const char* kLogFolderName = "sync";

fs::path default_log_path(const fs::path& settingsFolder) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    char name[kTimeStampCapacity] = {};
    std::strftime(name, sizeof(name), "sync_%Y%m%d_%H%M%S.log", &local);
    return settingsFolder / kLogFolderName / name;
}

SyncPlanOptions plan_options(const SyncCliOptions& cli, const CompareSettings& settings) {
    SyncPlanOptions options;
    options.update = cli.mirror ? 0 : 1;
    options.content = cli.content;
    options.ignoreDate = (settings.dirFlags & dir_flags::IgnoreDate) != 0;
    options.ignoreTime = (settings.dirFlags & dir_flags::IgnoreTime) != 0;
    options.ignoreSize = (settings.dirFlags & dir_flags::IgnoreSize) != 0;
    options.ignoreNameCase = (settings.dirFlags & dir_flags::IgnoreNameCase) != 0;
    return options;
}

const char* criterion_text(const SyncCliOptions& cli) {
    return cli.reverify ? "content (reverify)" : cli.content ? "content" : "quick";
}

// A log inside a compared tree would replace a compared file, or be copied
// or deleted by the run it describes: it is never written.
int refuse_log(SyncLog& log, const std::string& given, const std::wstring& compared) {
    log.abandon();
    log.line(fmt::format("--log refused: \"{}\" is or lies inside \"{}\", which is compared (nothing was written)",
                         given, str::to_utf8(compared)));
    return log.exit(kExitUsageOrCompare);
}

// Runs the plan. The hash cache, when the settings keep one, learns of every
// file the run writes, renames or deletes, whatever the criterion: a copy
// keeps its source's size and time, so a row left for the file it replaced
// would vouch for the old bytes at the next comparison.
SyncResult execute_plan(SyncLog& log, const NorvoOptions& settings, const SyncCliOptions& cli, const std::string& left,
                        const std::string& right, const std::vector<SyncAction>& plan) {
    const std::wstring target = str::to_utf16(right);
    std::string notOpened;
    const std::unique_ptr<HashCache> cache =
        open_hash_cache_beside(settings.iniPath, settings.hashCacheEnabled, &notOpened);
    if (!notOpened.empty())
        log.line("note: " + notOpened +
                 " - what it holds of the files changed here is not updated (--reverify reads them again)");
    std::optional<HashCacheWrites> writes;
    if (cache) {
        writes.emplace(*cache, target);
        writes->forgetPlanned(plan);
    }
    SyncExecutorSettings run{cli.permanent, {}};
    run.writes = writes ? &*writes : nullptr;
    SyncExecutor executor(str::to_utf16(left), target, std::move(run));
    SyncResult result = executor.execute(plan);
    if (writes)
        writes->commit();
    return result;
}

// A pair found by rename detection is renamed only when both files' contents
// are equal, whatever the criterion: the pairs the plan would rename are
// hashed here, through the cache, and the log says how many were equal.
void confirm_renames(SyncLog& log, ItemSelection& selection, const std::vector<FFPtr>& entries,
                     const SyncPlanOptions& options, const NorvoOptions& settings, const SyncCliOptions& cli) {
    const std::vector<FFPtr> pairs = renames_to_confirm(entries, options);
    if (pairs.empty())
        return;
    {
        std::unique_ptr<HashCache> cache = open_hash_cache_beside(settings.iniPath, settings.hashCacheEnabled);
        if (cache && cli.reverify)
            cache->setReverify(true);
        hash_renamed_pairs(pairs, sideFolderOf(selection.item(0)), sideFolderOf(selection.item(1)), cache.get());
    }
    log.line(fmt::format("renamed/moved files compared by content: {} of {} found equal (only those are renamed)",
                         equal_contents(pairs), pairs.size()));
}

// A plan without a step to run. It is "nothing to do" only when nothing was
// skipped: what a skip leaves alone was not made to agree.
int end_without_work(SyncLog& log, const std::vector<SyncAction>& plan) {
    if (plan.empty()) {
        log.line("no differences - nothing to do");
        return log.exit(kExitNothingToDo);
    }
    log.line(fmt::format("nothing done - {} skipped entries were not compared: the folders may still differ",
                         skipped(plan)));
    return log.exit(kExitDryRunOrDone);
}

int run_body(SyncLog& log, bool& executionBegan) {
    NorvoOptions settings;
    settings.setDefaults();
    settings.getProfileInfo();
    const fs::path settingsFolder = fs::path(toFullPath(str::to_utf16(settings.iniPath))).parent_path();

    std::vector<std::string> arguments = args::utf8_process_arguments();
    const SyncCliOptions cli = parse_options(arguments);

    const bool logGiven = !cli.logFile.empty();
    // A given log is checked and written under one spelling.
    const OutputPath givenLog = logGiven ? output_path(str::to_utf16(cli.logFile)) : OutputPath{};
    const fs::path logPath = logGiven ? fs::path(givenLog.path) : default_log_path(settingsFolder);
    // A log of the user's naming is made once it is known to lie outside
    // the compared trees; its lines wait until then. The default folder is
    // pruned only where the log could be made: a settings folder that takes
    // no log folder stops nothing.
    if (logGiven) {
        if (givenLog.refusal.empty())
            log.name(logPath);
    } else {
        // Runs started in the same second name the same log: none replaces another's.
        log.keepOtherLogs();
        if (log.open(logPath))
            SyncLog::pruneOldLogs(logPath.parent_path());
    }

    log.line(fmt::format("Corvanta /sync ({}.{})", kProgramMajor, kProgramMinor));
    // Checked before anything else can end the run and write the log.
    if (logGiven) {
        if (!givenLog.refusal.empty()) {
            log.abandon();
            log.line(fmt::format("--log refused: \"{}\" {} (nothing was written)", cli.logFile, givenLog.refusal));
            return log.exit(kExitUsageOrCompare);
        }
        // A log whose folders cannot be opened may lie in a tree under a
        // name no check resolves.
        if (!placeable(logPath.wstring())) {
            log.abandon();
            log.line(
                fmt::format("--log refused: none of the folders of \"{}\" can be opened, so it cannot be shown "
                            "to lie outside the compared folders (nothing was written)",
                            cli.logFile));
            return log.exit(kExitUsageOrCompare);
        }
        const std::vector<std::wstring> given = args::path_arguments(arguments);
        const std::wstring holder = enclosing_path(logPath.wstring(), given);
        if (!holder.empty())
            return refuse_log(log, cli.logFile, holder);
        // On another volume the log may lie in a tree under a second name,
        // which only the comparison's listing shows: a run that ends before
        // it never makes the log.
        if (!std::all_of(given.begin(), given.end(),
                         [&](const std::wstring& path) { return on_one_volume(logPath.wstring(), path); }))
            log.makeOnlyWhenOpened();
    }
    if (!cli.error.empty()) {
        log.line(fmt::format("invalid arguments: {}", cli.error));
        log.line(kUsage);
        return log.exit(kExitUsageOrCompare);
    }

    settings.compare.dirFlags =
        static_cast<int16_t>(settings.compare.dirFlags & ~(dir_flags::IgnoreDate | dir_flags::IgnoreTime));
    CommandLineOptions parsed;
    try {
        parsed = cli::parse_arguments(arguments, settings.compare);
    } catch (const std::exception& e) {
        log.line(fmt::format("invalid arguments: {}", e.what()));
        return log.exit(kExitUsageOrCompare);
    }
    if (parsed.files.size() != 2) {
        log.line(fmt::format("expected exactly 2 folder arguments, got {}", parsed.files.size()));
        return log.exit(kExitUsageOrCompare);
    }
    // Each root is named once, as Windows opens it: "src " opens "src", and
    // "src \a.txt" would look inside another folder, while "src \" opens
    // "src " itself, named "\\?\...\src " from here on. The listing, every
    // step, the header and the log all use that name, and the root it opens
    // is held until the run ends, so that it stays the one listed.
    const std::string left = str::to_utf8(openedPath(str::to_utf16(parsed.files[0])));
    const std::string right = str::to_utf8(openedPath(str::to_utf16(parsed.files[1])));
    const HeldRoot heldLeft(str::to_utf16(left));
    const HeldRoot heldRight(str::to_utf16(right));
    for (size_t i = 0; i < 2; ++i) {
        if (!(i == 0 ? heldLeft : heldRight).isFolder()) {
            log.line(fmt::format("not a folder: \"{}\" (archives are view-only and cannot be a sync root)",
                                 parsed.files[i]));
            return log.exit(kExitUsageOrCompare);
        }
    }
    // Before anything is compared: a mirror into its own source, or out of
    // a folder into one inside it, would delete what it copies from.
    if (roots_overlap(str::to_utf16(left), str::to_utf16(right))) {
        log.line(roots_overlap_message(left, right));
        return log.exit(kExitUsageOrCompare);
    }
    parsed.compare.dirFlags = static_cast<int16_t>(parsed.compare.dirFlags | dir_flags::Recursive);
    parsed.compare.subDirLevel = kSubfolderLevels;
    if (cli.content)
        parsed.compare.dirFlags =
            static_cast<int16_t>(parsed.compare.dirFlags | dir_flags::IgnoreDate | dir_flags::IgnoreTime);
    settings.compare = parsed.compare;

    log.line(fmt::format("mode={} criterion={} execute={} permanent={}", cli.mirror ? "mirror" : "update",
                         criterion_text(cli), cli.execute ? "yes" : "no (dry-run)",
                         cli.permanent ? "yes" : "no (recycle bin)"));
    log.line(fmt::format("left =\"{}\"", left));
    log.line(fmt::format("right=\"{}\"", right));

    ItemSelection selection(settings.compare);
    selection.setPaths(left, right, left, right);
    if (!selection.analyze(NullStatusIO::instance())) {
        log.line(selection.errorText().empty() ? std::string("compare failed (unreadable folder?)")
                                               : fmt::format("compare failed: {}", selection.errorText()));
        return log.exit(kExitUsageOrCompare);
    }
    auto* listing = dynamic_cast<DirectoryObject*>(selection.item(0).baseItem());
    if (listing == nullptr || !selection.item(0).isFolder() || !selection.item(1).isFolder() ||
        selection.item(0).isArchive() || selection.item(1).isArchive()) {
        log.line("not a folder/folder comparison (archives are view-only)");
        return log.exit(kExitUsageOrCompare);
    }
    const std::vector<FFPtr>& entries = listing->combined().entries;
    // What no path shows, the listing does: a root (or the log's folder)
    // that is a folder of the other tree under a second name.
    const std::wstring leftRoot = str::to_utf16(left);
    const std::wstring rightRoot = str::to_utf16(right);
    if (listing_holds(entries, 0, leftRoot, rightRoot) || listing_holds(entries, 1, rightRoot, leftRoot)) {
        log.line(roots_overlap_message(left, right));
        return log.exit(kExitUsageOrCompare);
    }
    if (logGiven) {
        const std::wstring logFolder = logPath.parent_path().wstring();
        if (listing_holds(entries, 0, leftRoot, logFolder))
            return refuse_log(log, cli.logFile, leftRoot);
        if (listing_holds(entries, 1, rightRoot, logFolder))
            return refuse_log(log, cli.logFile, rightRoot);
        log.open();
    }
    if (cli.content) {
        std::string cacheNotOpened;
        const std::optional<CacheCounts> counts = runConsoleContentPassBeside(
            selection, settings.iniPath, settings.hashCacheEnabled, cli.reverify, settings.bgdThreads, cacheNotOpened);
        if (!cacheNotOpened.empty())
            log.line("note: " + cacheNotOpened + " - every file's contents were read");
        if (counts)
            log.line(fmt::format("content hashes resolved (cache: {} hits, {} misses)", counts->hits, counts->misses));
    }

    const SyncPlanOptions planOptions = plan_options(cli, settings.compare);
    confirm_renames(log, selection, entries, planOptions, settings, cli);
    const std::vector<SyncAction> plan = build_plan(entries, planOptions);
    log.writePlan(plan);
    const bool work =
        std::any_of(plan.begin(), plan.end(), [](const SyncAction& step) { return step.kind != SyncActionKind::Skip; });
    if (!work)
        return end_without_work(log, plan);
    if (!cli.execute) {
        log.line("dry-run: no changes were made (--execute to apply)");
        return log.exit(kExitDryRunOrDone);
    }
    executionBegan = true;
    const SyncResult result = execute_plan(log, settings, cli, left, right, plan);
    log.writeExecuted(result);
    return log.exit(result.errors.empty() ? kExitDryRunOrDone : kExitDoneWithErrors);
}

}  // namespace

bool is_requested(int argc, char** argv) {
    return args::any_equals(argc, argv, {"/sync", "--sync", "-sync"});
}

int run() {
    const LogScope scope;
    SyncLog log;
    bool executionBegan = false;
    try {
        return run_body(log, executionBegan);
    } catch (const std::exception& e) {
        log.line(fmt::format("error: {}", e.what()));
        return log.exit(executionBegan ? kExitDoneWithErrors : kExitUsageOrCompare);
    }
}

}  // namespace sync
