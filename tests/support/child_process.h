#pragma once
// A program a test starts and waits for; it is ended if the test leaves first.
#include <windows.h>

#include <filesystem>
#include <string>

namespace testing_support {

class ChildProcess {
public:
    // `commandLine` is the whole line, program first. An empty folder keeps
    // the test's current folder. With `captureOutput`, standard output and
    // error go to a pipe that `readOutput` drains.
    ChildProcess(std::wstring commandLine, const std::filesystem::path& folder = {}, bool captureOutput = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return started_; }
    DWORD id() const { return info_.dwProcessId; }
    HANDLE handle() const { return info_.hProcess; }
    // Everything written until the program closed its output.
    std::string readOutput();
    // The exit code, or STILL_ACTIVE when the program has not ended in time.
    DWORD waitForExit(DWORD milliseconds = 20000) const;

private:
    bool started_ = false;
    PROCESS_INFORMATION info_{};
    HANDLE output_ = nullptr;
};

}  // namespace testing_support
