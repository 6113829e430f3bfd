#pragma once
// The log of the /sync mode. Every line goes to the log file, to standard
// output and to the program log, as str::visible_text shows it: a name's
// control character never splits a line or reaches a terminal. The file is
// made new under a temporary name no one can foresee and gets its final name
// only when the mode ends through exit(), so a run that died leaves a ".tmp"
// file that later prunes remove, and no file that was there before is ever
// written through. A default log never replaces another run's log of the
// same name: it takes the next free numbered name. A log can be named
// before it is made: its lines then wait in memory until it opens, and a log
// refused is never written at all. A write the volume refuses, or takes only
// in part, ends the file's lines there, said once on the console and in the
// program log.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sync/sync_action.h"
#include "sync/sync_executor.h"
#include "file/new_file.h"
#include "util/log_file_appender.h"

namespace sync {

class SyncLog {
public:
    static constexpr size_t kDetailCap = 10000;  // step lines written per plan
    static constexpr size_t kLogsKept = 30;      // in the default log folder

    SyncLog() = default;
    // Writes the file through `write` (tests stand in for the volume).
    explicit SyncLog(FileWriteCall write) : appender_(std::move(write)) {}
    ~SyncLog();
    SyncLog(const SyncLog&) = delete;
    SyncLog& operator=(const SyncLog&) = delete;

    // Makes the folder and opens the temporary file; false when it cannot be
    // opened (the mode goes on without a file).
    bool open(const std::filesystem::path& finalPath);
    // Names the log without making anything; open() or exit() makes it.
    void name(const std::filesystem::path& finalPath);
    // A log already under the final name stays: this one takes the next free
    // "<stem>_NN.log" (the default logs, named by the second a run started).
    void keepOtherLogs() { clash_ = NameClash::KeepExisting; }
    // From now on only open() makes the named log: a run that ends before
    // it writes the console alone.
    void makeOnlyWhenOpened() { madeAtExit_ = false; }
    // Opens the named log and writes the lines that waited for it. A log
    // that cannot be made is said once and not tried again.
    bool open();
    // The named log is never written: the lines so far are dropped and the
    // later ones reach the console and the program log only.
    void abandon();

    void line(const std::string& text);
    // Many lines as line() writes them, in one write per destination.
    void lines(const std::vector<std::string>& texts);
    // Closes the file and gives it its final name (replacing an older log
    // unless other logs are kept).
    // Lines after it reach the console and the program log only.
    void close();

    void writePlan(const std::vector<SyncAction>& plan);
    void writeExecuted(const SyncResult& result);
    // The last line; opens a log that is named, not abandoned and made at
    // the exit, closes it and returns the code.
    int exit(int code);

    // Keeps the 30 newest "sync_*.log" and "sync_*.tmp" files of the folder
    // (newest by the time stamp in their names). Throws a file-system error
    // when the folder cannot be read.
    static void pruneOldLogs(const std::filesystem::path& folder);

    const std::filesystem::path& temporaryPath() const { return file_.temporaryPath(); }
    // The name the log took when it closed; empty before.
    const std::filesystem::path& writtenPath() const { return file_.finalPath(); }

private:
    // Lines are kept for a log named, not made yet, and still to be made.
    bool waits() const { return !abandoned_ && !closed_ && !unmade_ && !finalPath_.empty(); }
    // Appends to the open file, until a write fails.
    void writeFile(const std::string& bytes);

    LogFileAppender appender_;
    NewFile file_;
    NameClash clash_ = NameClash::Replace;
    std::filesystem::path finalPath_;
    std::string waiting_;  // the lines of a named log not opened yet
    bool abandoned_ = false;
    bool closed_ = false;  // a closed log is never made again
    bool unmade_ = false;  // making it failed, and was said
    bool madeAtExit_ = true;
};

}  // namespace sync
