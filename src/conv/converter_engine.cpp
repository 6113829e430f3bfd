/*
 * Converts a file to text by running a rule's command, and reuses earlier output for the same
 * content and command. convert hashes the source, looks in the cache, refuses paths that cmd would
 * alter, runs the command into a file of its own, and renames that file into the cache. Files
 * handed out from the cache are remembered under a mutex, and pruneCache passes their names on so
 * that they are spared. The converters namespace holds the published rules, engine and view switch
 * in atomics, which own nothing.
 */
#include "conv/converter_engine.h"

#include <windows.h>

#include <fmt/format.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "conv/cmd_expansion.h"
#include "conv/command_template.h"
#include "conv/converter_cache.h"
#include "file/base_file.h"
#include "util/logging.h"
#include "util/process_runner.h"
#include "util/status_io.h"
#include "util/str.h"
#include "util/system_temp_folder.h"

namespace {

// How much of a failed converter's standard error its message shows.
constexpr size_t kShownErrorBytes = 400;
constexpr uint64_t kBytesPerMiB = uint64_t{1024} * 1024;
constexpr int64_t kMillisecondsPerSecond = 1000;

// Cuts to the limit first and then trims the end, so output of white space alone gives an empty
// string and adds no line to the message.
std::string shown_error_output(const std::string& standardError) {
    std::string shown = standardError.substr(0, kShownErrorBytes);
    const size_t end = shown.find_last_not_of("\r\n \t");
    shown.erase(end == std::string::npos ? 0 : end + 1);
    return shown;
}

// The bound as a person reads it: whole GiB or MiB where it is one.
std::string shown_bound(uint64_t bytes) {
    // Zero divides evenly by both units and would read "0 GiB", hence the tests for it. 2^31 gives
    // "2 GiB", 1536 MiB stays "1536 MiB", and 1000 gives "1000 bytes".
    constexpr uint64_t kBytesPerGiB = kBytesPerMiB * 1024;
    if (bytes != 0 && bytes % kBytesPerGiB == 0)
        return fmt::format("{} GiB", bytes / kBytesPerGiB);
    if (bytes != 0 && bytes % kBytesPerMiB == 0)
        return fmt::format("{} MiB", bytes / kBytesPerMiB);
    return fmt::format("{} bytes", bytes);
}

// The result is ignored: a converter that failed may never have made the file.
void discard(const std::filesystem::path& output) {
    DeleteFileW(output.c_str());
}

// The error_code overload does not throw for a path that cannot be examined; such a path counts as
// not there.
bool is_file_there(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// A file the converter writes itself, past `limit` bytes.
bool file_passes(const std::filesystem::path& path, uint64_t limit) {
    // A file that does not exist yet is not past the limit, so this can be asked before the
    // converter has created its output.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    const uint64_t size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return size > limit;
}

// Marks a cache hit as recently used; pruning goes by last-write time.
void touch(const std::filesystem::path& path) {
    // Opened for its attributes alone and with full sharing, so a side reading the file is not
    // disturbed. If this fails, the file merely keeps its older time and is pruned sooner.
    FileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SetFileTime(file.get(), nullptr, nullptr, &now);
}

}  // namespace

ConverterEngine::ConverterEngine(std::filesystem::path cacheFolder, uint64_t capBytes, size_t recentKept,
                                 uint64_t outputLimit)
    : cacheFolder_(std::move(cacheFolder)),
      capBytes_(capBytes),
      recentKept_(std::max<size_t>(recentKept, 1)),
      outputLimit_(outputLimit) {}

// Widened before multiplying: 4096 MiB is 2^32 bytes, which 32 bits cannot hold.
uint64_t converter_cache_cap(int32_t megabytes) {
    return static_cast<uint64_t>(std::max(megabytes, 0)) * kBytesPerMiB;
}

// A settings path without a folder gives the relative path "convcache".
std::filesystem::path converter_cache_folder_beside(const std::string& settingsPath) {
    return std::filesystem::path(str::to_utf16(settingsPath)).parent_path() / L"convcache";
}

// poll() comes first so that it runs at each test; aborted() is asked only when it returns false.
bool ConverterEngine::cancelTest(StatusIO& status) {
    return status.poll() || status.aborted();
}

ConversionResult ConverterEngine::convert(const std::filesystem::path& source, const ConverterRule& rule,
                                          StatusIO& status) {
    // The status starts as Failed, so an early return below needs only an errorText.
    ConversionResult result;
    const std::string label = rule.name.empty() ? rule.mask : rule.name;
    const std::wstring commandTemplate = str::to_utf16(rule.command);
    // Without the source in its command every file would convert to the same
    // text and so compare equal.
    if (!conv::has_placeholder(commandTemplate, conv::kSourcePlaceholder)) {
        result.errorText =
            fmt::format("Converter '{}' has no %src% in its command, so it cannot tell one file from another.", label);
        logging::warn("ConverterEngine: {}", result.errorText);
        return result;
    }

    BaseFile sourceFile;
    if (!sourceFile.computeContentHash(source) || !sourceFile.contentHashValid()) {
        result.errorText = "Converter source could not be read: " + str::path_to_utf8(source);
        return result;
    }
    // The template is hashed before the paths are filled in, so a copy of the file under another
    // name finds the same output. The rule's name, mask and time-out are not part of the key:
    // changing them keeps cached output valid, while any change to the command converts again.
    const uint64_t commandHash = XXH3_64bits(rule.command.data(), rule.command.size());
    const std::wstring key = conv::cache_file_name(sourceFile.contentHash(), commandHash);

    // An error here needs no handling, as the is_directory test that follows decides whether the
    // cache can be used.
    std::error_code ignored;
    if (!cacheFolder_.empty())
        std::filesystem::create_directories(cacheFolder_, ignored);
    const bool cacheUsable = !cacheFolder_.empty() && std::filesystem::is_directory(cacheFolder_, ignored);
    const std::filesystem::path cacheFile = cacheFolder_ / key;
    if (cacheUsable && is_file_there(cacheFile)) {
        // The time protects the file from later prunings by age, and remembering it protects it
        // outright while it is among the recent ones. Nothing is pruned on a hit, since the folder
        // has not grown.
        touch(cacheFile);
        rememberOutput(cacheFile);
        result.status = ConversionStatus::Converted;
        result.output = cacheFile;
        result.inCache = true;
        result.fromCache = true;
        return result;
    }

    if (status.isLive())
        status.setStepString("converting " + str::path_to_utf8(source.filename()) + " ");

    std::filesystem::path stem;
    if (cacheUsable) {
        // The file is written in the cache folder itself so that storing it is a rename within one
        // volume; MoveFileExW without flags does not copy to another.
        stem = cacheFile;
        stem += conv::kPartMarker;
    } else {
        std::error_code tempError;
        const std::wstring temp = win::system_temp_folder(tempError);
        if (temp.empty()) {
            result.errorText = "No usable converter cache/temp directory.";
            return result;
        }
        stem = std::filesystem::path(temp) / key;
        stem += conv::kTempMarker;
    }

    // Decides who writes the output: the converter, under the name given for %out%, or this
    // process, which passes its open file as standard output.
    const bool writesOutFile = conv::has_placeholder(commandTemplate, conv::kOutputPlaceholder);
    // cmd expands '%' even inside quotes, so such a path would reach the
    // converter as some other text.
    if (conv::runs_through_cmd(commandTemplate)) {
        const bool sourceHasPercent = source.native().find(L'%') != std::wstring::npos;
        // The output path matters only when the command names it. The stem is tested before the
        // file is created, so a refusal leaves nothing to delete.
        const bool outputHasPercent = writesOutFile && stem.native().find(L'%') != std::wstring::npos;
        if (sourceHasPercent || outputHasPercent) {
            result.errorText = fmt::format(
                "Converter '{}' runs through cmd, which would change the '%' in the path '{}'; the file is not "
                "converted.",
                label, str::path_to_utf8(sourceHasPercent ? source : stem));
            logging::warn("ConverterEngine: {}", result.errorText);
            return result;
        }
    }
    // With delayed expansion cmd turns "!NAME!" into NAME's value, quoted or not.
    if (conv::expands_exclamation_marks(commandTemplate)) {
        const bool sourceHasMark = source.native().find(L'!') != std::wstring::npos;
        const bool outputHasMark = writesOutFile && stem.native().find(L'!') != std::wstring::npos;
        if (sourceHasMark || outputHasMark) {
            result.errorText = fmt::format(
                "Converter '{}' runs through cmd with delayed expansion, which would change the '!' in the path "
                "'{}'; the file is not converted.",
                label, str::path_to_utf8(sourceHasMark ? source : stem));
            logging::warn("ConverterEngine: {}", result.errorText);
            return result;
        }
    }

    std::filesystem::path output;
    FileHandle outputFile = conv::create_output_file(stem, output);
    if (!outputFile) {
        result.errorText = "Converter output could not be written to " + str::path_to_utf8(stem);
        return result;
    }
    if (writesOutFile) {
        // The converter makes the file itself; the name stays this run's own,
        // as no other conversion ever picks it.
        outputFile.reset();
        // With the file gone, finding one after the run shows that the converter made it.
        discard(output);
    }

    proc::Options options;
    options.commandLine = conv::expand_command_template(commandTemplate, source, output);
    // Clamped here too, as a rule need not have come from parseConverterRule: 0 becomes 1000 ms
    // and 5000 becomes 3,600,000 ms.
    options.timeoutMs = static_cast<int64_t>(std::clamp(rule.timeout, kMinConverterTimeout, kMaxConverterTimeout)) *
                        kMillisecondsPerSecond;
    // This test and the one for the limit hold references to `status` and to the local `output`,
    // so `options` must not outlive this call.
    options.cancelTest = [&status] { return cancelTest(status); };
    options.captureStandardError = true;
    // Standard output goes straight into the file, never all into memory.
    options.standardOutputFile = writesOutFile ? nullptr : outputFile.get();
    // A converter that writes without end would fill the disk before its
    // time-out: it is ended once it passes the bound. The %out% file is
    // looked at each time the cancel test is.
    options.standardOutputFileLimit = outputLimit_;
    if (writesOutFile)
        options.overLimitTest = [&output, this] { return file_passes(output, outputLimit_); };
    proc::Result run = proc::run(options);
    // A converter can pass the bound and exit between two looks at its file, so the finished file
    // is measured once more.
    if (run.status == proc::RunStatus::ExitedZero && writesOutFile && file_passes(output, outputLimit_))
        run.status = proc::RunStatus::OutputLimit;
    // Closed before the file is discarded, renamed or handed to the caller.
    outputFile.reset();

    // A failed write of the output is the program's, not the converter's.
    bool logged = true;
    // From here an empty errorText means success: the cases that fail fill it in, and the test
    // after the switch goes by it.
    switch (run.status) {
    case proc::RunStatus::ExitedZero:
        if (writesOutFile && !is_file_there(output))
            result.errorText =
                fmt::format("Converter '{}' exited successfully but did not create the %out% file.", label);
        else if (run.outputFileFailed) {
            logged = false;
            result.errorText = fmt::format("Converter output could not be written to {}: {}", str::path_to_utf8(output),
                                           run.outputFileError);
        }
        break;
    case proc::RunStatus::ExitedNonZero: {
        // The code is shown unsigned, so -1 reads as 4294967295.
        result.errorText =
            fmt::format("Converter '{}' failed (exit code {}).", label, static_cast<uint32_t>(run.exitCode));
        const std::string shown = shown_error_output(run.standardError);
        if (!shown.empty())
            result.errorText += "\n" + shown;
        break;
    }
    case proc::RunStatus::TimedOut:
        result.errorText = fmt::format("Converter '{}' timed out after {} s.", label,
                                       std::clamp(rule.timeout, kMinConverterTimeout, kMaxConverterTimeout));
        break;
    case proc::RunStatus::OutputLimit:
        result.errorText =
            fmt::format("Converter '{}' was ended: it wrote more than {}.", label, shown_bound(outputLimit_));
        break;
    case proc::RunStatus::Cancelled:
        // Returns at once, because with no errorText the code after the switch would take a
        // cancelled run for a success.
        discard(output);
        result.status = ConversionStatus::Cancelled;
        return result;
    default:
        result.errorText =
            fmt::format("Converter '{}' could not be started: {}\nCommand: {}", label, run.errorText, rule.command);
        break;
    }
    if (!result.errorText.empty()) {
        if (logged)
            logging::warn("ConverterEngine: {}", result.errorText);
        discard(output);
        return result;
    }

    result.status = ConversionStatus::Converted;
    if (!cacheUsable) {
        // inCache stays false, which leaves the file to the caller.
        result.output = output;
        return result;
    }
    // Never over a cache file already there: another conversion stored the
    // same content first, and a side may be showing it.
    if (!MoveFileExW(output.c_str(), cacheFile.c_str(), 0)) {
        if (!is_file_there(cacheFile)) {
            // Kept where it is, as this side's own file.
            result.output = output;
            return result;
        }
        // The stored file has the same key, so this run's copy is not needed and the side gets the
        // stored one.
        discard(output);
    }
    result.output = cacheFile;
    result.inCache = true;
    // Must come before pruning: with a cap smaller than this file, pruning would otherwise delete
    // the output about to be returned.
    rememberOutput(cacheFile);
    pruneCache();
    return result;
}

void ConverterEngine::rememberOutput(const std::filesystem::path& cacheFile) {
    const std::lock_guard lock(recentMutex_);
    // Only the file name is kept, as pruning compares names within the one folder. With room for
    // 16, the 17th name pushes out the first.
    recentOutputs_.push_back(cacheFile.filename().native());
    if (recentOutputs_.size() > recentKept_)
        recentOutputs_.pop_front();
}

void ConverterEngine::pruneCache() {
    std::vector<std::wstring> kept;
    {
        // The names are copied so that the lock is not held while the folder is listed and files
        // are deleted; other conversions can go on remembering theirs.
        const std::lock_guard lock(recentMutex_);
        kept.assign(recentOutputs_.begin(), recentOutputs_.end());
    }
    conv::prune_converter_cache(cacheFolder_, capBytes_, kept);
}

namespace converters {
namespace {

std::atomic<const std::vector<ConverterRule>*> rules{nullptr};
std::atomic<IConverterEngine*> engine{nullptr};
std::atomic<bool> unconverted{false};

}  // namespace

void publish(const std::vector<ConverterRule>* newRules, IConverterEngine* newEngine) {
    // These are two separate stores. A reader between them would pair the new rules with the old
    // engine, which is why no analysis may be running.
    rules = newRules;
    engine = newEngine;
}

const std::vector<ConverterRule>* publishedRules() {
    return rules;
}

IConverterEngine* publishedEngine() {
    return engine;
}

void setUnconvertedView(bool on) {
    unconverted = on;
}

bool unconvertedView() {
    return unconverted;
}

}  // namespace converters
