/*
 * Runs a child program for tests, optionally capturing its output through a pipe, and starts it
 * again when a start fails or the loader ends it before its own code ran. The constructor makes
 * the first start; readOutput and waitForExit both check for such an early death and restart
 * through the same helper. All starts of one object draw on a single count, attempts_, so the
 * retries are bounded. For a child with much output, call readOutput before waitForExit, because a
 * full pipe blocks the writer.
 */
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

// A failed start does not throw. It leaves process_ empty, which the other methods test for.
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
    KernelHandle writeEnd;
    if (captureOutput_) {
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        HANDLE readHandle = nullptr;
        HANDLE writeHandle = nullptr;
        if (CreatePipe(&readHandle, &writeHandle, &inherit, 0)) {
            output_.reset(readHandle);
            writeEnd.reset(writeHandle);
            // The security attributes make both ends inheritable. The child needs just the write
            // end, so the read end is taken out of inheritance.
            SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = writeEnd.get();
            startup.hStdError = writeEnd.get();
        }
    }
    // CreateProcessW may write to the line it is given.
    std::wstring commandLine = commandLine_;
    PROCESS_INFORMATION info{};
    const bool created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, static_cast<bool>(writeEnd), 0,
                                        nullptr, folder_.empty() ? nullptr : folder_.c_str(), &startup,
                                        &info) != FALSE;
    // Taken at once, because closing the handles below may change the last error. It is put back
    // before returning, since start() reads it to choose between retrying and giving up.
    const DWORD error = GetLastError();
    // Only the child may hold the write end, or reading would never see the end.
    writeEnd.reset();
    if (created) {
        const KernelHandle thread(info.hThread);  // not needed: closed at once
        process_.reset(info.hProcess);
        processId_ = info.dwProcessId;
    } else {
        output_.reset();
    }
    SetLastError(error);
    return created;
}

// Ends a child that is still running, with exit code 99. attempts_ is left as it is, so a restart
// does not get a fresh set of tries.
void ChildProcess::release() {
    output_.reset();
    if (!process_)
        return;
    if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT)
        TerminateProcess(process_.get(), 99);
    process_.reset();
    processId_ = 0;
}

// Returns true once another start was tried, even if that start failed. process_ is then empty, so
// the next call returns false and the callers' loops end.
bool ChildProcess::restartedAfterDyingUnstarted(DWORD milliseconds) {
    if (!process_ || WaitForSingleObject(process_.get(), milliseconds) != WAIT_OBJECT_0)
        return false;
    DWORD code = STILL_ACTIVE;
    if (!GetExitCodeProcess(process_.get(), &code) || !is_one_of(code, kLoaderFailures) ||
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
    // Each pass drops the text of a start that died early. Reading ends when the last write handle
    // closes, which can come shortly before the process itself ends, hence the further wait.
    do {
        output.clear();
        char buffer[4096];
        DWORD got = 0;
        while (output_ && ReadFile(output_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
    } while (restartedAfterDyingUnstarted(kEndAfterOutputMs));
    return output;
}

DWORD ChildProcess::waitForExit(DWORD milliseconds) {
    // Every start gets the full time, so the total wait can exceed milliseconds.
    while (restartedAfterDyingUnstarted(milliseconds)) {
    }
    // The waiting is done by now, so a check without delay is enough. STILL_ACTIVE stands for a
    // child that is still running as well as for one that could not be started.
    if (!process_ || WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

}  // namespace testing_support
