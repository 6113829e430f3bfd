#pragma once
// Runs one external command line without a window: empty standard input, its
// outputs collected or sent to NUL, a time-out and a cancel test. The program
// is found as find_program finds it, never in the current folder, which the
// child still gets as its working folder. The child
// and everything it starts run in a job that is ended with the run.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace proc {

enum class RunStatus : int32_t {
    ExitedZero = 0,
    ExitedNonZero = 1,
    TimedOut = 2,
    Cancelled = 3,
    NotRun = 4,
    // Standard output passed the file's bound, or the caller's test of what
    // the child writes elsewhere said it did; the child was killed.
    OutputLimit = 5,
};

// How often the time-out and the cancel test are looked at.
inline constexpr DWORD kWaitStepMs = 100;
// Captured standard error keeps this much; the rest is read and dropped.
inline constexpr size_t kStandardErrorLimit = size_t{64} * 1024;
// The exit code a killed child reports.
inline constexpr int32_t kKilledExitCode = 1;

struct Options {
    std::wstring commandLine;    // program and arguments, already quoted
    std::wstring workingFolder;  // empty: the caller's current folder
    int64_t timeoutMs = 0;
    std::function<bool()> cancelTest;  // may be empty; true stops the child
    bool captureStandardOutput = false;
    bool captureStandardError = false;
    // Not owned. When set, standard output is written into this file as it
    // arrives instead of being held in memory.
    HANDLE standardOutputFile = nullptr;
    // The most written into standardOutputFile; the child is ended once it
    // writes more, and the file holds exactly this many bytes.
    uint64_t standardOutputFileLimit = UINT64_MAX;
    // May be empty; true when what the child wrote elsewhere (a file it
    // makes itself) passed the caller's bound. Asked with the cancel test.
    std::function<bool()> overLimitTest;
    // Interrupts a reader thread still blocked in a read once the child and
    // its job are gone; empty: CancelSynchronousIo. Tests put in one that
    // cannot reach the read. Must not throw.
    std::function<void(HANDLE readerThread)> interruptReader;
};

struct Result {
    RunStatus status = RunStatus::NotRun;
    int32_t exitCode = 0;  // kKilledExitCode after a kill, 0 when never run
    std::string standardOutput;
    std::string standardError;  // at most kStandardErrorLimit bytes
    std::string errorText;      // why the child was not run
    // Writing standard output into the file failed; the pipe was drained
    // anyway so the child was not blocked.
    bool outputFileFailed = false;
    std::string outputFileError;
    // Captured standard output did not fit in memory; the rest was dropped.
    bool standardOutputTruncated = false;
};

// Blocks until the child has ended or was killed and its outputs are read.
// After a kill, an output that a process outside the job still holds is left
// to its reader after a bounded wait (what was read of it is kept), so no
// run waits longer than its time-out, or its cancel, and that wait.
// Throws only when a reader thread cannot be started.
Result run(const Options& options);

// One argument quoted for a command line, so that CommandLineToArgvW gives it
// back unchanged. Arguments holding cmd's special characters are quoted too,
// so a batch file never sees them bare.
std::wstring quote_arg(const std::wstring& argument);

}  // namespace proc
