#pragma once
// The log of one /report run. Each line goes to the log file, the standard
// output and the program log, as str::visible_text shows it. The file is made
// new under a temporary name no one can foresee and takes its final name when
// the run ends, so a run that died leaves only a ".tmp" file, which later runs
// prune, and no file that was there before is ever written through. A default
// log never replaces another run's log of the same name: it takes the next
// free numbered name. A log can be named before it is made:
// its lines wait in memory until it opens, and a log abandoned before then is
// never written at all. A write the volume refuses, or takes only in part,
// ends the file's lines there, said once on the console and in the program
// log.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

#include "file/new_file.h"
#include "util/log_file_appender.h"

class ReportLog {
public:
    // Default logs kept in the log folder, the running one included.
    static constexpr size_t kKeptLogs = 30;

    ReportLog() = default;
    // Writes the file through `write` (tests stand in for the volume).
    explicit ReportLog(FileWriteCall write) : appender_(std::move(write)) {}
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    // Makes "<finalPath>.<random digits>.tmp"; without it the run goes on
    // writing to the console alone, which is told why.
    void open(const std::filesystem::path& finalPath);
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
    void open();
    bool isOpen() const { return file_.isOpen(); }
    const std::filesystem::path& finalPath() const { return finalPath_; }
    const std::filesystem::path& temporaryPath() const { return file_.temporaryPath(); }
    // The name the log took when it closed; empty before.
    const std::filesystem::path& writtenPath() const { return file_.finalPath(); }

    void line(const std::string& text);
    // Closes the file and moves it to its final name; a failed move is logged
    // and leaves the temporary file.
    void close();
    // "exit=<code>", open a named log made at the exit, close, and the code.
    int exit(int code);
    // Closes and deletes the temporary file, or drops the lines of a log not
    // made yet: the final name is never written. Later lines reach the
    // console and the program log only.
    void abandon();

    // Keeps the 30 newest "report_*.log" and "report_*.tmp" files of the
    // folder (by the time stamp in their names). A folder that cannot be
    // listed is left alone; a failure while listing throws.
    static void pruneOldLogs(const std::filesystem::path& folder);

private:
    // Appends to the open file, until a write fails.
    void write(const std::string& bytes);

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
