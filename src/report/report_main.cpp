#include "report/report_main.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "bgd/console_content_pass.h"
#include "compare/item_selection.h"
#include "file/long_path.h"
#include "file/output_path.h"
#include "item/directory_object.h"
#include "report/compared_path_check.h"
#include "report/report_file.h"
#include "report/report_log.h"
#include "report/report_model.h"
#include "report/report_notes.h"
#include "report/report_options.h"
#include "report/report_time.h"
#include "settings/command_line.h"
#include "settings/norvo_options.h"
#include "sync/roots_overlap.h"
#include "util/args.h"
#include "util/logging.h"
#include "util/program_version.h"
#include "util/status_io.h"
#include "util/str.h"

namespace report {
namespace {

constexpr char kLogFolderName[] = "report";
constexpr char kLogNamePattern[] = "%Y%m%d_%H%M%S";
constexpr char kCreatedPattern[] = "%Y-%m-%d %H:%M";

std::string_view format_name(ReportFormat format) {
    switch (format) {
    case ReportFormat::Html: return "html";
    case ReportFormat::Text: return "text";
    case ReportFormat::Json: return "json";
    }
    return "html";
}

std::string_view criterion_name(const ReportCliOptions& options) {
    if (options.reverify)
        return "content (reverify)";
    return options.content ? "content" : "quick";
}

// A log of the user's naming is only named here: it is made once it is known
// to lie outside the compared paths, and its lines wait until then. One
// whose spelling is refused is not even named.
void open_log(ReportLog& log, const ReportCliOptions& options, const OutputPath& given,
              const std::filesystem::path& settingsFolder) {
    if (!options.logPath.empty()) {
        if (given.refusal.empty())
            log.name(given.path);
        return;
    }
    const std::filesystem::path path =
        settingsFolder / kLogFolderName / ("report_" + local_time_text(kLogNamePattern) + ".log");
    // Runs started in the same second name the same log: none replaces another's.
    log.keepOtherLogs();
    log.open(path);
    ReportLog::pruneOldLogs(path.parent_path());
}

int invalid_arguments(ReportLog& log, const std::string& reason) {
    log.line("invalid arguments: " + reason);
    log.line(kUsage);
    return log.exit(kExitBadArguments);
}

// A report or log inside a compared folder would be compared itself (or
// replace a compared file there), and one naming a compared file would
// replace it: either is refused and never written.
std::string target_refusal(std::string_view option, const std::filesystem::path& target, const std::wstring& compared) {
    if (names_same_file(target, compared))
        return fmt::format("{} names a compared file", option);
    return fmt::format("{} lies inside a compared folder: \"{}\"", option, str::to_utf8(compared));
}

// A spelling that could write another file than the checks see, or none.
std::string spelling_refusal(std::string_view option, const std::string& given, const std::string& why) {
    return fmt::format("{} \"{}\" {}", option, given, why);
}

// A path none of whose folders opens may be a compared one under a name no
// check resolves: it is refused rather than written.
std::string unplaced_refusal(std::string_view option, const std::string& given) {
    return fmt::format(
        "{} \"{}\": none of its folders can be opened, so it cannot be shown to lie outside the "
        "compared paths",
        option, given);
}

int refuse_log(ReportLog& log, const std::filesystem::path& logPath, const std::wstring& compared) {
    log.abandon();
    return invalid_arguments(log, target_refusal("--log", logPath, compared));
}

int refuse_out(ReportLog& log, const std::filesystem::path& outPath, const std::wstring& compared) {
    return invalid_arguments(log, target_refusal("--out", outPath, compared));
}

// The compared root whose listing shows `target`'s folder under a second name
// (a drive letter, share or link); empty when neither does.
std::wstring listed_holder(ItemSelection& selection, const DirectoryObject& leftListing,
                           const std::filesystem::path& target) {
    const std::wstring folder = std::filesystem::path(toFullPath(target.wstring())).parent_path().wstring();
    for (uint8_t side = 0; side < 2; ++side) {
        std::wstring root = selection.sideFolder(side + 1).wstring();
        if (!selection.item(side).isArchive() &&
            sync::listing_holds(leftListing.combined().entries, side, root, folder))
            return root;
    }
    return {};
}

DirectoryObject* folder_listing(Item& item) {
    return dynamic_cast<DirectoryObject*>(item.baseItem());
}

std::string archive_format(Item& item) {
    const DirectoryObject* listing = folder_listing(item);
    return listing != nullptr ? listing->archiveFormat() : std::string();
}

ReportModel report_header() {
    ReportModel header;
    header.createdLocal = local_time_text(kCreatedPattern);
    header.createdUtc = utc_time_text();
    header.version = program_version::kShort;
    return header;
}

int finish(ReportLog& log, const ReportCliOptions& options, const std::string& error, uint64_t differences) {
    if (!error.empty()) {
        log.line("error: " + error);
        return log.exit(kExitNotWritten);
    }
    log.line(fmt::format("report written: \"{}\"", options.outPath));
    return log.exit(differences > 0 ? kExitDifferences : kExitNoDifferences);
}

int folder_report(ReportLog& log, const ReportCliOptions& options, const std::filesystem::path& outPath,
                  const NorvoOptions& settings, ItemSelection& selection, const DirectoryObject& leftListing) {
    if (options.content) {
        std::string cacheNotOpened;
        const std::optional<CacheCounts> counts =
            runConsoleContentPassBeside(selection, settings.iniPath, settings.hashCacheEnabled, options.reverify,
                                        settings.bgdThreads, cacheNotOpened);
        if (!cacheNotOpened.empty())
            log.line("note: " + cacheNotOpened + " - every file's contents were read");
        if (counts)
            log.line(fmt::format("content hashes resolved (cache: {} hits, {} misses)", counts->hits, counts->misses));
    }

    ReportModel header = report_header();
    header.title = "Folder Comparison";
    header.kind = "folder";
    header.leftRoot = str::path_to_utf8(selection.sideFolder(1));
    header.rightRoot = str::path_to_utf8(selection.sideFolder(2));
    header.leftArchive = selection.item(0).isArchive();
    header.rightArchive = selection.item(1).isArchive();
    header.leftArchiveFormat = archive_format(selection.item(0));
    header.rightArchiveFormat = archive_format(selection.item(1));
    header.notes = describe_options(settings.compare, true, options.includeEqual);
    if (!options.content)
        header.notes.emplace_back(
            "Contents not read: items of equal size are counted as not compared (use --content to verify them)");
    else if (options.reverify)
        header.notes.emplace_back("Contents read again: the hash cache was not used to decide (--reverify)");

    const FolderReport report =
        build_folder_report(leftListing.combined().entries, compare_options(settings.compare, !options.content),
                            options.includeEqual, std::move(header));
    log.line(fmt::format(
        "{} items: {} different, {} only left, {} only right, {} identical, {} unverified, {} not compared, "
        "{} renamed/moved, {} not entered",
        report.total, report.different, report.onlyLeft, report.onlyRight, report.identical, report.unverified,
        report.notCompared, report.renamed, report.notEntered));
    const std::string error = save_folder_report(outPath, report, options.format);
    // Rows that were not looked into are no difference, but the sides are
    // not known to agree either.
    const uint64_t differences =
        report.different + report.onlyLeft + report.onlyRight + report.unverified + report.renamed + report.notEntered;
    return finish(log, options, error, differences);
}

int file_report(ReportLog& log, const ReportCliOptions& options, const std::filesystem::path& outPath,
                const NorvoOptions& settings, ItemSelection& selection) {
    ReportModel header = report_header();
    header.title = "File Comparison";
    header.kind = "file";
    header.leftRoot = str::path_to_utf8(selection.leftPath().path());
    header.rightRoot = str::path_to_utf8(selection.rightPath().path());
    header.notes = describe_options(settings.compare, false, options.includeEqual);

    const LineReport report = build_line_report(
        selection.table().rows, [&selection](int32_t row, int32_t side) { return selection.lineText(row, side); },
        options.includeEqual, std::move(header));
    log.line(fmt::format("{} lines: {} changed, {} only left, {} only right, {} identical", report.total,
                         report.different, report.onlyLeft, report.onlyRight, report.identical));
    const std::string error =
        write_file_atomically(outPath, [&](std::ostream& out) { write_line_report(out, report, options.format); });
    return finish(log, options, error, report.different + report.onlyLeft + report.onlyRight);
}

int run_mode(ReportLog& log, bool& comparisonDone) {
    NorvoOptions settings;
    settings.getProfileInfo();
    const std::filesystem::path settingsFolder = std::filesystem::path(str::to_utf16(settings.iniPath)).parent_path();

    std::vector<std::string> arguments = args::utf8_process_arguments();
    const ReportCliOptions options = parse_options(arguments);
    // The log and the report are checked and written under one spelling each.
    const OutputPath givenLog = options.logPath.empty() ? OutputPath{} : output_path(str::to_utf16(options.logPath));
    open_log(log, options, givenLog, settingsFolder);

    log.line(fmt::format("Corvanta /report ({})", program_version::kShort));
    const std::filesystem::path logPath = givenLog.path;
    // Checked before anything else can end the run and write the log.
    if (!options.logPath.empty()) {
        if (!givenLog.refusal.empty()) {
            log.abandon();
            return invalid_arguments(log, spelling_refusal("--log", options.logPath, givenLog.refusal));
        }
        if (!sync::placeable(logPath.wstring())) {
            log.abandon();
            return invalid_arguments(log, unplaced_refusal("--log", options.logPath));
        }
        const std::vector<std::wstring> given = args::path_arguments(arguments);
        const std::wstring holder = sync::enclosing_path(logPath.wstring(), given);
        if (!holder.empty())
            return refuse_log(log, logPath, holder);
        // On another volume the log may lie in a tree under a second name,
        // which only the comparison's listing shows: a run that ends before
        // it never makes the log.
        if (!std::all_of(given.begin(), given.end(),
                         [&](const std::wstring& path) { return sync::on_one_volume(logPath.wstring(), path); }))
            log.makeOnlyWhenOpened();
    }
    if (!options.error.empty())
        return invalid_arguments(log, options.error);

    CommandLineOptions parsed;
    try {
        parsed = cli::parse_arguments(arguments, settings.compare);
    } catch (const std::exception& e) {
        log.line(fmt::format("invalid arguments: {}", e.what()));
        return log.exit(kExitBadArguments);
    }
    if (parsed.files.size() != 2) {
        log.line(fmt::format("expected exactly 2 path arguments, got {}", parsed.files.size()));
        return log.exit(kExitBadArguments);
    }
    // Each path is named once, as Windows opens it ("dir " opens "dir"): the
    // listing, the header and the log use that name.
    for (std::string& path : parsed.files) {
        // An empty path names nothing; compared, it would stand for an empty
        // side and call the other one's entries "only" there.
        if (path.empty()) {
            log.line("not a file or folder: \"\" (an empty path names nothing)");
            return log.exit(kExitBadArguments);
        }
        path = str::to_utf8(openedPath(str::to_utf16(path)));
    }
    // The report and the log replace their targets: neither may be a compared
    // file, and the log may not replace the report it describes.
    const OutputPath givenOut = output_path(str::to_utf16(options.outPath));
    if (!givenOut.refusal.empty())
        return invalid_arguments(log, spelling_refusal("--out", options.outPath, givenOut.refusal));
    const std::filesystem::path outPath = givenOut.path;
    if (!sync::placeable(outPath.wstring()))
        return invalid_arguments(log, unplaced_refusal("--out", options.outPath));
    std::vector<std::wstring> comparedPaths;
    for (const std::string& compared : parsed.files)
        comparedPaths.push_back(str::to_utf16(compared));
    if (const std::wstring holder = sync::enclosing_path(outPath.wstring(), comparedPaths); !holder.empty())
        return refuse_out(log, outPath, holder);
    for (const std::wstring& compared : comparedPaths) {
        if (names_same_file(outPath, compared))
            return refuse_out(log, outPath, compared);
        if (names_same_file(logPath, compared))
            return refuse_log(log, logPath, compared);
    }
    if (names_same_file(logPath, outPath)) {
        log.abandon();
        return invalid_arguments(log, "--out and --log name the same file");
    }

    if (options.content)
        parsed.compare.dirFlags |= dir_flags::IgnoreDate | dir_flags::IgnoreTime;
    settings.compare = parsed.compare;

    log.line(fmt::format("format={} include-equal={} criterion={}", format_name(options.format),
                         options.includeEqual ? "yes" : "no", criterion_name(options)));
    log.line(fmt::format("left =\"{}\"", parsed.files[0]));
    log.line(fmt::format("right=\"{}\"", parsed.files[1]));
    log.line(fmt::format("out  =\"{}\"", options.outPath));

    ItemSelection selection(settings.compare);
    selection.setPaths(parsed.files[0], parsed.files[1], parsed.files[0], parsed.files[1]);
    if (!selection.analyze(NullStatusIO::instance())) {
        const std::string& reason = selection.errorText();
        log.line(reason.empty() ? std::string("compare failed (unreadable file or folder?)")
                                : "compare failed: " + reason);
        return log.exit(kExitBadArguments);
    }
    const DirectoryObject* leftListing = folder_listing(selection.item(0));
    const bool folders = leftListing != nullptr && folder_listing(selection.item(1)) != nullptr;
    if (folders) {
        // A second name of a listed folder (a drive letter, share or link)
        // shows only in the listing.
        // The log first: a refused log is never made.
        if (!options.logPath.empty()) {
            if (const std::wstring holder = listed_holder(selection, *leftListing, logPath); !holder.empty())
                return refuse_log(log, logPath, holder);
        }
        if (const std::wstring holder = listed_holder(selection, *leftListing, outPath); !holder.empty())
            return refuse_out(log, outPath, holder);
    }
    log.open();
    comparisonDone = true;

    if (folders)
        return folder_report(log, options, outPath, settings, selection, *leftListing);
    return file_report(log, options, outPath, settings, selection);
}

}  // namespace

bool is_requested(int argc, char** argv) {
    return args::any_equals(argc, argv, {"/report", "--report", "-report"});
}

int run() {
    LogScope scope;
    ReportLog log;
    bool comparisonDone = false;
    try {
        return run_mode(log, comparisonDone);
    } catch (const std::exception& e) {
        log.line(fmt::format("error: {}", e.what()));
        return log.exit(comparisonDone ? kExitNotWritten : kExitBadArguments);
    }
}

}  // namespace report
