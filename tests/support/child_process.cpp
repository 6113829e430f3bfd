#include "support/child_process.h"

namespace testing_support {

ChildProcess::ChildProcess(std::wstring commandLine, const std::filesystem::path& folder, bool captureOutput) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    HANDLE writeEnd = nullptr;
    if (captureOutput) {
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        if (CreatePipe(&output_, &writeEnd, &inherit, 0)) {
            SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = writeEnd;
            startup.hStdError = writeEnd;
        }
    }
    started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, writeEnd != nullptr, 0, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &startup, &info_) != FALSE;
    if (writeEnd != nullptr)
        CloseHandle(writeEnd);
    if (started_)
        CloseHandle(info_.hThread);
}

ChildProcess::~ChildProcess() {
    if (output_ != nullptr)
        CloseHandle(output_);
    if (!started_)
        return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
        TerminateProcess(info_.hProcess, 99);
    CloseHandle(info_.hProcess);
}

std::string ChildProcess::readOutput() {
    std::string output;
    char buffer[4096];
    DWORD got = 0;
    while (output_ != nullptr && ReadFile(output_, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    return output;
}

DWORD ChildProcess::waitForExit(DWORD milliseconds) const {
    if (!started_ || WaitForSingleObject(info_.hProcess, milliseconds) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

}  // namespace testing_support
