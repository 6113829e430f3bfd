/*
 * Times a comparison of two paths over several runs and reports the minimum and median of its
 * phases. A Plan settles the mode first, then bad paths and a foreign cache file are refused
 * before any timing starts. Each run analyses the pair afresh and, for two folders with content
 * on, adds a hashing pass. Every run appends one value to each vector of Series, while RunResult
 * keeps just the counts of the latest run. After the loop the series are reduced with min_median,
 * printed and logged, and may become one CSV row whose outcome decides the exit code.
 */
#include "bench/tree_bench.h"

#include <windows.h>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "bench/bench_console.h"
#include "bench/bench_exit.h"
#include "bench/bench_stats.h"
#include "bench/cache_file_check.h"
#include "bench/content_pairs.h"
#include "bench/csv_file.h"
#include "bench/replica_engine.h"
#include "bench/results_file_end.h"
#include "bench/timing_status_io.h"
#include "bgd/console_content_pass.h"
#include "bgd/hash_cache.h"
#include "compare/item_selection.h"
#include "settings/compare_settings.h"
#include "util/logging.h"
#include "util/program_version.h"
#include "util/str.h"
#include "util/win_error.h"

namespace bench {
namespace {

constexpr double kBytesPerDecimalMb = 1000000.0;
// The 17 names stand in the same order as the values formatted in append_csv; a column added here
// needs its value at the same place there.
constexpr char kCsvHeader[] =
    "label,mode,scenario,engine,repeat,entries,content_pairs,scan_left_med_ms,scan_right_med_ms,match_med_ms,"
    "content_med_ms,total_min_ms,total_med_ms,left,right,version,build";

// The vectors grow together, one value per finished run, so index i means the same run in all
// five.
struct Series {
    std::vector<double> scanLeft, scanRight, match, content, total;
};

// Overwritten by each run, so after the loop it describes the last one; the timings are summarised
// over the runs, these counts are not.
struct RunResult {
    long entries = 0;
    ContentPairs pairs;
};

// Uses the overload that reports through an error code, so a missing or unreadable path answers
// false instead of throwing.
bool is_folder(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(str::to_utf16(path), ignored);
}

// The size of a file in bytes; -1 when it cannot be read.
double file_bytes(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(str::to_utf16(path), error);
    // On failure file_size returns the largest uintmax_t, which would pass for a huge file once
    // converted to double, hence the separate -1.
    return error ? -1.0 : static_cast<double>(size);
}

// Ticks become milliseconds through the counter's frequency: at 10,000,000 ticks per second,
// 25,000 ticks give 2.5 ms.
double ms_between(int64_t from, int64_t to) {
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(performance_frequency());
}

// A median of 0 gives a rate of 0 rather than a division by zero. Example: an amount of 500 in 250
// ms is 500 / 0.25 = 2000 per second.
double per_second(double amount, double medianMs) {
    return medianMs > 0 ? amount / (medianMs / 1000.0) : 0.0;
}

// The defaults describe file mode; plan_for replaces them when both paths are folders. The strings
// are literals, so the pointers stay valid for the whole run.
struct Plan {
    bool tree = false;
    const char* scenario = "linediff";
    const char* engine = "-";
    // Attached in tree mode with --content on the queue, when --cache is set.
    bool useCache = false;
};

// A path that is not there is refused before anything runs, naming it and
// the system's reason; a wildcard mask is left to the analysis.
std::string missing_path_error(const char* side, const std::string& path) {
    const std::filesystem::path wide = str::to_utf16(path);
    // The wildcard test comes first, so a mask is not looked up as if it were a file name.
    if (hasWildcard(wide) || GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES)
        return {};
    // The reason is the thread's last error left by GetFileAttributesW, so no other system call
    // may be put between the lookup and this line.
    return fmt::format("{} path \"{}\" cannot be used: {}", side, path, WinError::fromLastError().text);
}

// Turns the options into one decision that the banner, the runs and the CSV row share. Two folders
// with content and replica set give scenario "content", engine "replica" and no cache; without
// replica the engine is "bgdqueue" and a named cache file is used.
Plan plan_for(const BenchOptions& options) {
    Plan plan;
    plan.tree = is_folder(options.left) && is_folder(options.right);
    if (plan.tree) {
        plan.scenario = options.content ? "content" : "quick";
        plan.engine = options.content ? (options.replica ? "replica" : "bgdqueue") : "-";
        plan.useCache = !options.cacheFile.empty() && options.content && !options.replica;
    }
    return plan;
}

int append_csv(const BenchOptions& options, const Plan& plan, const Series& series, const RunResult& last,
               BenchConsole& console) {
    const std::filesystem::path path = str::to_utf16(options.outFile);
    // When the system cannot say whether the file is there, no header: the
    // open below reports what is wrong.
    const bool isNew = csv::existence(path) == csv::Existence::Missing;
    csv::AppendFile file(path);
    if (!file.isOpen()) {
        console.err(fmt::format("could not open --out file: {}\n", options.outFile));
        return kExitFailed;
    }
    if (isNew)
        file.row(kCsvHeader);
    // Kept in a variable because the row needs both its minimum and its median; the other phases
    // contribute their median alone.
    const MinMedian total = min_median(series.total);
    file.row(fmt::sprintf(
        "%s,%s,%s,%s,%d,%ld,%zu,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%s,%s,%s,%s", csv::quoted_when_needed(options.label),
        plan.tree ? "tree" : "file", plan.scenario, plan.engine, options.repeat, last.entries, last.pairs.count,
        min_median(series.scanLeft).median, min_median(series.scanRight).median, min_median(series.match).median,
        min_median(series.content).median, total.min, total.median, csv::quoted(options.left),
        csv::quoted(options.right), program_version::kFull, program_version::kBuildId));
    // Closing is part of the result: its exit code is handed on, so the caller learns how the
    // write ended.
    return close_results_file(file, options.outFile, console);
}

}  // namespace

int run_tree_bench(const BenchOptions& options, BenchConsole& console) {
    // Works on unchecked paths too: a missing one makes the plan a file mode plan, and the loop
    // below then ends the call before the plan is used.
    const Plan plan = plan_for(options);

    // The left path is checked first, so when both are missing the message names the left one.
    for (const auto& [side, path] : {std::pair{"left", &options.left}, std::pair{"right", &options.right}}) {
        const std::string error = missing_path_error(side, *path);
        if (!error.empty()) {
            console.err(error + "\n");
            return kExitUsage;
        }
    }
    // Stays null unless the plan uses a cache, and later code tests the pointer to choose its
    // output. It lives outside the loop, so one cache serves all the runs.
    std::unique_ptr<HashCache> cache;
    if (plan.useCache) {
        // The file is classified before a HashCache is built on it further down, so a foreign file
        // leads to a usage error and is not opened as a cache.
        const CacheFileCheck check = classify_cache_file(str::to_utf16(options.cacheFile));
        if (check.kind == CacheFileKind::Foreign) {
            console.err(fmt::format("--cache {} is not a hash cache and is left as it is: {}\n", options.cacheFile,
                                    check.reason));
            return kExitUsage;
        }
    }

    console.out("Corvanta benchmark\n");
    console.out(fmt::sprintf("  version=%s build=%s\n", program_version::kFull, program_version::kBuildId));
    console.out(fmt::sprintf("  mode=%s scenario=%s engine=%s repeat=%d levels=%d\n", plan.tree ? "tree" : "file",
                             plan.scenario, plan.engine, options.repeat, options.levels));
    console.out(fmt::sprintf("  left =%s\n  right=%s\n", options.left, options.right));
    if (!options.cacheFile.empty()) {
        if (plan.useCache) {
            cache = std::make_unique<HashCache>(str::to_utf16(options.cacheFile));
            const uint64_t entries = cache->isOpen() ? cache->storedRowCount() : 0;
            console.out(fmt::sprintf("  cache=%s (open=%d, entries=%zu)\n", options.cacheFile, cache->isOpen() ? 1 : 0,
                                     static_cast<size_t>(entries)));
        } else {
            console.out(
                "  note: --cache ignored (needs a tree compare with --content on the real engine, not --replica)\n");
        }
    }

    // Read once ahead of the runs, which keeps the size lookups out of the timed part.
    const double fileModeBytes = plan.tree ? 0.0 : file_bytes(options.left) + file_bytes(options.right);

    Series series;
    RunResult last;
    for (int32_t run = 1; run <= options.repeat; ++run) {
        // Settings, selection and status are made anew in each run, so no rows or events of an
        // earlier run are carried into the next.
        CompareSettings settings;
        settings.dirFlags |= dir_flags::Recursive;
        settings.subDirLevel = options.levels;
        ItemSelection selection(settings);
        selection.setPaths(options.left, options.right, options.left, options.right);

        TimingStatusIO status;
        // Only the analysis stands between the two tick reads; anything added there would be
        // counted as comparison time.
        const int64_t start = performance_ticks();
        const bool analyzed = selection.analyze(status);
        const int64_t end = performance_ticks();
        // One failed run ends the benchmark: no summary is printed and no CSV row is written, even
        // if earlier runs succeeded.
        if (!analyzed) {
            const std::string& reason = selection.errorText();
            console.err(reason.empty() ? std::string("analyze failed (invalid path / file type?)\n")
                                       : fmt::format("analyze failed: {}\n", reason));
            return kExitFailed;
        }
        const AnalysisPhases phases = analysis_phases(status.events(), start, end, performance_frequency());

        double contentMs = 0;
        uint64_t hits = 0;
        uint64_t misses = 0;
        // Cleared so that runs without a content pass report zero pairs and zero bytes.
        last.pairs = {};
        if (plan.tree && options.content) {
            // Counting the pairs walks the selection, so it is done before the content clock
            // starts.
            last.pairs = count_content_pairs(selection);
            // The counters run on across repeats because the cache is shared. The difference taken
            // after the pass belongs to this run: 40 hits before and 100 after mean 60.
            const uint64_t hitsBefore = cache ? cache->hits() : 0;
            const uint64_t missesBefore = cache ? cache->misses() : 0;
            const int64_t contentStart = performance_ticks();
            if (options.replica)
                replica_hash_pairs(selection);
            else
                runConsoleContentPass(selection, cache.get(), 0);
            contentMs = ms_between(contentStart, performance_ticks());
            if (cache) {
                hits = cache->hits() - hitsBefore;
                misses = cache->misses() - missesBefore;
            }
        }
        last.entries = static_cast<long>(selection.table().rows.size());

        // The sum of the two timed stretches, not wall time from start to finish: 120 ms of
        // analysis and 80 ms of content give 200 ms, without the pair counting between them.
        const double totalMs = ms_between(start, end) + contentMs;
        series.scanLeft.push_back(phases.scanLeft);
        series.scanRight.push_back(phases.scanRight);
        series.match.push_back(phases.match);
        series.content.push_back(contentMs);
        series.total.push_back(totalMs);
        if (cache)
            console.out(fmt::sprintf(
                "  run %d/%d: scanL=%.1f scanR=%.1f match=%.1f content=%.1f  total=%.1f ms  (cache: %llu hits, "
                "%llu misses)\n",
                run, options.repeat, phases.scanLeft, phases.scanRight, phases.match, contentMs, totalMs, hits,
                misses));
        else
            console.out(fmt::sprintf("  run %d/%d: scanL=%.1f scanR=%.1f match=%.1f content=%.1f  total=%.1f ms\n", run,
                                     options.repeat, phases.scanLeft, phases.scanRight, phases.match, contentMs,
                                     totalMs));
    }

    const MinMedian scanLeft = min_median(series.scanLeft);
    const MinMedian scanRight = min_median(series.scanRight);
    const MinMedian match = min_median(series.match);
    const MinMedian content = min_median(series.content);
    const MinMedian total = min_median(series.total);
    console.out("\nresults (warmup dropped when repeat>2):\n");
    console.out(fmt::sprintf("  entries=%ld\n", last.entries));
    console.out(fmt::sprintf("  scan-left : min=%.1f  median=%.1f ms\n", scanLeft.min, scanLeft.median));
    console.out(fmt::sprintf("  scan-right: min=%.1f  median=%.1f ms\n", scanRight.min, scanRight.median));
    console.out(fmt::sprintf("  match     : min=%.1f  median=%.1f ms\n", match.min, match.median));
    if (plan.tree && options.content) {
        const double mb = static_cast<double>(last.pairs.bytes) / kBytesPerDecimalMb;
        // With a cache attached, some pairs may be answered without reading the files, so the
        // bytes are called candidates and no throughput is derived from them.
        if (cache)
            console.out(fmt::sprintf(
                "  content   : min=%.1f  median=%.1f ms  (%zu pairs, %.0f MB candidates; cache attached, MB/s "
                "omitted)\n",
                content.min, content.median, last.pairs.count, mb));
        else
            console.out(fmt::sprintf("  content   : min=%.1f  median=%.1f ms  (%zu pairs, %.0f MB hashed, %.0f MB/s)\n",
                                     content.min, content.median, last.pairs.count, mb,
                                     per_second(mb, content.median)));
    }
    if (plan.tree) {
        // The rate divides the table's row count by the median total: 1200 entries in 400 ms are
        // 3000 files/s.
        console.out(fmt::sprintf("  total     : min=%.1f  median=%.1f ms  (%.0f files/s)\n", total.min, total.median,
                                 per_second(static_cast<double>(last.entries), total.median)));
    } else {
        const double mb = fileModeBytes / kBytesPerDecimalMb;
        console.out(fmt::sprintf("  total     : min=%.1f  median=%.1f ms  (%.0f MB, %.1f MB/s)\n", total.min,
                                 total.median, mb, per_second(mb, total.median)));
    }
    // Logged before the CSV step, so the median is recorded even when the output file cannot be
    // opened.
    logging::info("benchmark {} {} {}: total median {:.1f} ms", plan.tree ? "tree" : "file", plan.scenario, plan.engine,
                  total.median);

    if (options.outFile.empty())
        return kExitSuccess;
    return append_csv(options, plan, series, last, console);
}

}  // namespace bench
