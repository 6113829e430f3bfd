#include "support/child_process.h"

#include <cstdio>
#include <utility>

#include "util/str.h"
#include "util/win_error.h"

namespace testing_support {
namespace {

// The exit codes the loader gives a process whose start-up failed before any
// of the program's own code ran.
constexpr DWORD kLoaderFailures[] = {STATUS_DLL_NOT_FOUND, STATUS_ORDINAL_NOT_FOUND, STATUS_ENTRYPOINT_NOT_FOUND,
                                     STATUS_DLL_INIT_FAILED};

// A program or folder that is missing does not appear by trying again.
constexpr DWORD kLastingStartErrors[] = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY,
                                         ERROR_BAD_EXE_FORMAT};

// How long a program that closed its output may take to end.
constexpr DWORD kEndAfterOutputMs = 5000;

template <size_t N>
bool is_one_of(DWORD value, const DWORD (&list)[N]) {
    for (const DWORD item : list)
        if (item == value)
            return true;
    return false;
}

}  // namespace

ChildProcess::ChildProcess(std::wstring commandLine, const std::filesystem::path& folder, bool captureOutput)
    : commandLine_(std::move(commandLine)), folder_(folder), captureOutput_(captureOutput) {
    start();
}

ChildProcess::~ChildProcess() {
    release();
}

void ChildProcess::start() {
    while (!createProcess()) {
        const WinError error = WinError::fromLastError();
        if (attempts_ >= kStartAttempts || is_one_of(error.code, kLastingStartErrors)) {
            std::fprintf(stderr, "ChildProcess: cannot start %s: %s\n", str::to_utf8(commandLine_).c_str(),
                         error.text.c_str());
            return;
        }
        std::fprintf(stderr, "ChildProcess: CreateProcessW failed for %s: %s; start %d of %d\n",
                     str::to_utf8(commandLine_).c_str(), error.text.c_str(), attempts_ + 1, kStartAttempts);
    }
}

bool ChildProcess::createProcess() {
    ++attempts_;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    HANDLE writeEnd = nullptr;
    if (captureOutput_) {
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        if (CreatePipe(&output_, &writeEnd, &inherit, 0)) {
            SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = writeEnd;
            startup.hStdError = writeEnd;
        }
    }
    // CreateProcessW may write to the line it is given.
    std::wstring commandLine = commandLine_;
    started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, writeEnd != nullptr, 0, nullptr,
                              folder_.empty() ? nullptr : folder_.c_str(), &startup, &info_) != FALSE;
    const DWORD error = GetLastError();
    if (writeEnd != nullptr)
        CloseHandle(writeEnd);
    if (started_) {
        CloseHandle(info_.hThread);
    } else {
        info_ = {};
        if (output_ != nullptr) {
            CloseHandle(output_);
            output_ = nullptr;
        }
    }
    SetLastError(error);
    return started_;
}

void ChildProcess::release() {
    if (output_ != nullptr) {
        CloseHandle(output_);
        output_ = nullptr;
    }
    if (!started_)
        return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
        TerminateProcess(info_.hProcess, 99);
    CloseHandle(info_.hProcess);
    info_ = {};
    started_ = false;
}

bool ChildProcess::restartedAfterDyingUnstarted(DWORD milliseconds) {
    if (!started_ || WaitForSingleObject(info_.hProcess, milliseconds) != WAIT_OBJECT_0)
        return false;
    DWORD code = STILL_ACTIVE;
    if (!GetExitCodeProcess(info_.hProcess, &code) || !is_one_of(code, kLoaderFailures) ||
        attempts_ >= kStartAttempts)
        return false;
    std::fprintf(stderr, "ChildProcess: %s died before it ran (exit code 0x%08lX); start %d of %d\n",
                 str::to_utf8(commandLine_).c_str(), static_cast<unsigned long>(code), attempts_ + 1,
                 kStartAttempts);
    release();
    start();
    return true;
}

std::string ChildProcess::readOutput() {
    std::string output;
    if (!captureOutput_)
        return output;
    do {
        output.clear();
        char buffer[4096];
        DWORD got = 0;
        while (output_ != nullptr && ReadFile(output_, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
    } while (restartedAfterDyingUnstarted(kEndAfterOutputMs));
    return output;
}

DWORD ChildProcess::waitForExit(DWORD milliseconds) {
    while (restartedAfterDyingUnstarted(milliseconds)) {
    }
    if (!started_ || WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

}  // namespace testing_support
