/*
 * Keeps the log of a run in a temporary file that takes its final name only on close. Lines that
 * come after the log is named but before it is opened wait in memory and are written first once
 * the file exists. Closing, abandoning or failing to create the file is final: the flags stop
 * later lines from being collected and the file from being opened again, while console and logger
 * still get each line.
 */
#include "report/report_log.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "util/console.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/visible_text.h"
#include "util/win_error.h"

namespace {

constexpr std::wstring_view kLogPrefix = L"report_";

// A ".tmp" counts as well, since close leaves the temporary file behind when the rename fails.
bool is_prune_candidate(const std::filesystem::path& path) {
    const std::wstring name = path.filename().native();
    if (!name.starts_with(kLogPrefix))
        return false;
    const std::wstring extension = path.extension().native();
    return extension == L".log" || extension == L".tmp";
}

}  // namespace

void ReportLog::open(const std::filesystem::path& finalPath) {
    name(finalPath);
    open();
}

void ReportLog::name(const std::filesystem::path& finalPath) {
    finalPath_ = finalPath;
}

// Does nothing when the file is already open, the log has ended or no name is set, so it may be
// called repeatedly.
void ReportLog::open() {
    if (file_.isOpen() || abandoned_ || closed_ || unmade_ || finalPath_.empty())
        return;
    if (finalPath_.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(finalPath_.parent_path(), ignored);
    }
    const uint32_t error = file_.create(finalPath_);
    if (error != ERROR_SUCCESS) {
        // The run goes on without its file, but says so where it is watched,
        // once: the log is not tried again.
        unmade_ = true;
        const std::string text =
            "the log \"" + str::path_to_utf8(finalPath_) + "\" cannot be written: " + WinError::fromCode(error).message;
        console::write_line(text);
        logging::warn("[report] {}", text);
    } else {
        write(waiting_);
    }
    waiting_.clear();
}

void ReportLog::write(const std::string& bytes) {
    appender_.append(file_.handle(), bytes, finalPath_, "[report]");
}

void ReportLog::line(const std::string& raw) {
    const std::string text = str::visible_text(raw);
    if (file_.isOpen()) {
        write(text + "\n");
    } else if (!abandoned_ && !closed_ && !unmade_ && !finalPath_.empty()) {
        waiting_ += text;
        waiting_ += '\n';
    }
    console::write_line(text);
    logging::info("[report] {}", text);
}

void ReportLog::close() {
    // Set even when no file was opened, so that a later open cannot create one.
    closed_ = true;
    waiting_.clear();
    if (!file_.isOpen())
        return;
    const uint32_t error = file_.takeName(finalPath_.filename().native(), clash_);
    if (error != ERROR_SUCCESS) {
        logging::warn("cannot rename report log '{}' -> '{}': {}", str::path_to_utf8(file_.temporaryPath()),
                      str::path_to_utf8(finalPath_), WinError::fromCode(error).message);
        // Said where it is watched: a read-only file of the name stays.
        console::write_line(fmt::format("the log \"{}\" could not take its name ({}): its lines are in \"{}\"",
                                        str::path_to_utf8(finalPath_), WinError::fromCode(error).message,
                                        str::path_to_utf8(file_.temporaryPath())));
        // The message above sends the reader to the temporary file, so it has to outlive this
        // object.
        file_.keep();
    }
}

void ReportLog::abandon() {
    abandoned_ = true;
    waiting_.clear();
    file_.discard();
}

// Hands the code back, so that a caller can log and return in one statement.
int ReportLog::exit(int code) {
    // Made first, so that a log that cannot be made is said before the last line.
    if (madeAtExit_)
        open();
    line("exit=" + std::to_string(code));
    close();
    return code;
}

void ReportLog::pruneOldLogs(const std::filesystem::path& folder) {
    std::error_code listError;
    std::filesystem::directory_iterator it(folder, listError);
    if (listError)
        return;
    std::vector<std::filesystem::path> candidates;
    for (; it != std::filesystem::directory_iterator(); it.increment(listError)) {
        if (listError)
            throw std::filesystem::filesystem_error("cannot list report logs", folder, listError);
        if (is_prune_candidate(it->path()))
            candidates.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if the
    // listing were complete. This check keeps a partial list from being pruned.
    if (listError)
        throw std::filesystem::filesystem_error("cannot list report logs", folder, listError);
    if (candidates.size() <= kKeptLogs)
        return;
    // Path order decides what goes: the first are removed and the last kKeptLogs stay, so the
    // newest survive only if names sort by age.
    std::sort(candidates.begin(), candidates.end());
    // Adding on the left avoids an unsigned subtraction. If kKeptLogs were 10, 12 candidates would
    // lose indexes 0 and 1. A file that cannot be removed is skipped.
    for (size_t i = 0; i + kKeptLogs < candidates.size(); ++i) {
        std::error_code ignored;
        std::filesystem::remove(candidates[i], ignored);
    }
}
