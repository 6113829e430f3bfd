/*
 * Sends the text of a sync run to three places: a log file, the console and the program log. Each
 * line is made visible text once and then goes to the file if it is open, into a memory buffer if
 * the log is named but not yet made, and to the other two in either case. Opening the log flushes
 * that buffer first, so the file keeps the order in which lines were given. The state flags only
 * ever move one way: once abandoned, closed or failed to open, a log cannot be opened again. The
 * plan and result reports are built on the same line calls, and ending the run writes the exit
 * code before closing.
 */
#include "sync/sync_log.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "sync/sync_plan.h"
#include "util/console.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/visible_text.h"
#include "util/win_error.h"

namespace sync {

// An object destroyed without exit() still gives an open file its final name here, but without an
// "exit=" line.
SyncLog::~SyncLog() {
    close();
}

bool SyncLog::open(const std::filesystem::path& finalPath) {
    name(finalPath);
    return open();
}

void SyncLog::name(const std::filesystem::path& finalPath) {
    finalPath_ = finalPath;
}

bool SyncLog::open() {
    // A repeated call is harmless: it makes nothing and just tells whether the file is open.
    if (file_.isOpen() || abandoned_ || closed_ || unmade_ || finalPath_.empty())
        return file_.isOpen();
    // A failure to make the folder needs no report of its own, since creating the file in it then
    // fails and is reported below.
    std::error_code ignored;
    if (finalPath_.has_parent_path())
        std::filesystem::create_directories(finalPath_.parent_path(), ignored);
    const uint32_t error = file_.create(finalPath_);
    if (error != ERROR_SUCCESS) {
        // The run goes on without its file, but says so where it is watched,
        // once: the log is not tried again.
        unmade_ = true;
        const std::string text = fmt::format("the log \"{}\" cannot be written: {}", str::path_to_utf8(finalPath_),
                                             WinError::fromCode(error).message);
        console::write_line(text);
        logging::warn("[sync] {}", text);
    } else {
        writeFile(waiting_);
    }
    // Cleared on failure too: with unmade_ set, waits() is false and nothing would ever write
    // these lines.
    waiting_.clear();
    return file_.isOpen();
}

void SyncLog::writeFile(const std::string& bytes) {
    appender_.append(file_.handle(), bytes, finalPath_, "[sync]");
}

// The flag makes both open() and waits() refuse from now on, so no later line is buffered for a
// file that will never exist.
void SyncLog::abandon() {
    abandoned_ = true;
    waiting_.clear();
    file_.discard();
}

void SyncLog::line(const std::string& raw) {
    const std::string text = str::visible_text(raw);
    if (file_.isOpen()) {
        writeFile(text + "\n");
    } else if (waits()) {
        waiting_ += text;
        waiting_ += '\n';
    }
    console::write_line(text);
    logging::info("[sync] {}", text);
}

// Two buffers are built because the file takes "\n" and the console "\r\n". The program log still
// gets one entry per text.
void SyncLog::lines(const std::vector<std::string>& texts) {
    std::string fileBytes;
    std::string consoleBytes;
    std::vector<std::string> shown;
    shown.reserve(texts.size());
    for (const std::string& text : texts) {
        shown.push_back(str::visible_text(text));
        fileBytes += shown.back();
        fileBytes += '\n';
        consoleBytes += shown.back();
        consoleBytes += "\r\n";
    }
    if (file_.isOpen()) {
        writeFile(fileBytes);
    } else if (waits()) {
        waiting_ += fileBytes;
    }
    console::write_to(GetStdHandle(STD_OUTPUT_HANDLE), consoleBytes);
    for (const std::string& text : shown)
        logging::info("[sync] {}", text);
}

void SyncLog::close() {
    // Set even when no file was opened, so that lines after this are not buffered and a later
    // open() makes nothing.
    closed_ = true;
    waiting_.clear();
    if (!file_.isOpen())
        return;
    const uint32_t error = file_.takeName(finalPath_.filename().native(), clash_);
    if (error != ERROR_SUCCESS) {
        logging::warn("cannot rename sync log '{}' -> '{}': {}", str::path_to_utf8(file_.temporaryPath()),
                      str::path_to_utf8(finalPath_), WinError::fromCode(error).message);
        // Said where it is watched: a read-only file of the name stays.
        console::write_line(fmt::format("the log \"{}\" could not take its name ({}): its lines are in \"{}\"",
                                        str::path_to_utf8(finalPath_), WinError::fromCode(error).message,
                                        str::path_to_utf8(file_.temporaryPath())));
        // The console message has just sent the reader to the temporary file, so it has to stay on
        // disk.
        file_.keep();
    }
}

void SyncLog::writePlan(const std::vector<SyncAction>& plan) {
    // Indexed by the numeric value of the action kind, and printed by position below: the order of
    // the enumerators must match the order of the labels. A kind beyond the six is left out of the
    // counts rather than written past the array.
    uint64_t counts[6] = {};
    uint64_t bytes = 0;
    for (const SyncAction& step : plan) {
        const auto kind = static_cast<size_t>(step.kind);
        if (kind < std::size(counts))
            ++counts[kind];
        // Only copies move data: new files of 100 and 50 bytes plus a deletion of 70 report 150
        // bytes to copy.
        if (step.kind == SyncActionKind::CopyNew || step.kind == SyncActionKind::CopyChanged)
            bytes += step.bytes;
    }
    line(fmt::format("plan: {} mkdir, {} rename, {} copy-new, {} copy-changed, {} delete, {} skip ({} bytes to copy)",
                     counts[0], counts[1], counts[2], counts[3], counts[4], counts[5], bytes));
    const NotEnteredCounts notEntered = folders_not_entered(plan);
    if (notEntered.hiddenOrSystem != 0)
        line(fmt::format("{} folders not entered (hidden or system): skipped, their contents not compared",
                         notEntered.hiddenOrSystem));
    if (notEntered.atLevelLimit != 0)
        line(fmt::format("{} folders not entered (folder level limit reached): skipped, their contents not compared",
                         notEntered.atLevelLimit));
    if (notEntered.links != 0)
        line(fmt::format("{} folders not entered (links not followed): skipped, their contents not compared",
                         notEntered.links));
    // The step lines go out in one write each to the file and the console:
    // a write per line costs a round trip to the Wine server apiece.
    const size_t shown = std::min(plan.size(), kDetailCap);
    std::vector<std::string> details;
    details.reserve(shown);
    for (size_t i = 0; i < shown; ++i)
        details.push_back("  " + describe_action(plan[i]));
    lines(details);
    // The summary counts above cover the whole plan, and only the details are cut: with 10003
    // steps, 10000 are listed and this line says 3 more.
    if (plan.size() > kDetailCap)
        line(fmt::format("  ... and {} more actions (detail capped at {})", plan.size() - kDetailCap, kDetailCap));
}

void SyncLog::writeExecuted(const SyncResult& result) {
    if (result.deletionsPermanentOnNetwork)
        line("note: right root is a network path - no recycle bin, deletions were permanent");
    line(
        fmt::format("executed: {} dirs created, {} files copied ({} bytes), {} renamed, {} deleted, {} skipped, {} "
                    "errors",
                    result.dirsCreated, result.filesCopied, result.bytesCopied, result.renamed, result.deleted,
                    result.skipped, result.errors.size()));
    // Unlike the plan's step lines, these lists have no cap: each note, vanished path, skip and
    // error gets its own line.
    for (const SyncNote& note : result.notes)
        line(fmt::format("note: \"{}\": {}", str::to_utf8(note.path), note.text));
    if (result.alreadyGone != 0)
        line(fmt::format("{} already gone: deleted before this run came to them (by another program or run), not "
                         "counted as deleted",
                         result.alreadyGone));
    for (const std::wstring& path : result.gone)
        line(fmt::format("already gone: \"{}\"", str::to_utf8(path)));
    for (const SyncSkip& skip : result.skips)
        line(fmt::format("skipped: \"{}\": {}", str::to_utf8(skip.path), skip.reason));
    for (const SyncError& error : result.errors)
        line(fmt::format("error: \"{}\": {}", str::to_utf8(error.path), error.message));
}

int SyncLog::exit(int code) {
    // Made first, so that a log that cannot be made is said before the last line.
    if (madeAtExit_)
        open();
    line(fmt::format("exit={}", code));
    close();
    return code;
}

void SyncLog::pruneOldLogs(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> candidates;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::wstring name = entry.path().filename().wstring();
        const std::wstring extension = entry.path().extension().wstring();
        // Temporary files left by runs that never finished count towards the limit together with
        // the finished logs.
        if (name.rfind(L"sync_", 0) == 0 && (extension == L".log" || extension == L".tmp"))
            candidates.push_back(entry.path());
    }
    if (candidates.size() <= kLogsKept)
        return;
    // All paths share one folder, so sorting them compares the names, and the time stamp in these
    // puts the oldest first.
    std::sort(candidates.begin(), candidates.end());
    // Adding to i avoids an unsigned subtraction. With 33 candidates, indexes 0 to 2 are removed
    // and the last 30 stay.
    for (size_t i = 0; i + kLogsKept < candidates.size(); ++i) {
        std::error_code ignored;
        // A log that cannot be removed is passed over, and the loop goes on to the next.
        std::filesystem::remove(candidates[i], ignored);
    }
}

}  // namespace sync
