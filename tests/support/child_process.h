#pragma once
// A program a test starts and waits for; it is ended if the test leaves first.
//
// A start that fails for reasons outside the test is tried again, up to
// kStartAttempts starts in all, and each retry is said on standard error:
// CreateProcessW failing, or the program dying in the loader before any of its
// own code ran (Wine does either now and then under load). A program that ran
// is never started again, however it ended.
#include <windows.h>

#include <filesystem>
#include <string>

#include "util/kernel_handle.h"

namespace testing_support {

class ChildProcess {
public:
    static constexpr int kStartAttempts = 3;

    // `commandLine` is the whole line, program first. An empty folder keeps
    // the test's current folder. With `captureOutput`, standard output and
    // error go to a pipe that `readOutput` drains.
    ChildProcess(std::wstring commandLine, const std::filesystem::path& folder = {}, bool captureOutput = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return static_cast<bool>(process_); }
    // The process of the current start; a retry gives a new one.
    DWORD id() const { return processId_; }
    // Everything written until the program closed its output.
    std::string readOutput();
    // The exit code, or STILL_ACTIVE when the program has not ended in time.
    DWORD waitForExit(DWORD milliseconds = 20000);

private:
    void start();
    bool createProcess();
    // Ends the current start if it still runs and closes its handles.
    void release();
    // Waits up to `milliseconds` for the current start to end; when it died
    // before it ran and starts are left, starts the program again.
    bool restartedAfterDyingUnstarted(DWORD milliseconds);

    std::wstring commandLine_;
    std::filesystem::path folder_;
    bool captureOutput_;
    int attempts_ = 0;
    KernelHandle process_;
    DWORD processId_ = 0;
    KernelHandle output_;  // the read end of the output pipe
};

}  // namespace testing_support
