// The built program as a whole process: exit codes and console output.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct ProgramRun {
    DWORD exitCode = 0;
    std::string output;
};

// Starts corvanta.exe with the arguments, its standard output in a pipe.
ProgramRun run_program(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    std::wstring commandLine = L"\"" + std::wstring(CORVANTA_EXE) + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    ProgramRun run;
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    CloseHandle(writeEnd);
    EXPECT_TRUE(started);
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            run.output.append(buffer, got);
        WaitForSingleObject(process.hProcess, 30000);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return run;
}

TEST(Program, ConsoleModesNotYetAvailableSayAndExitWithThree) {
    for (const wchar_t* mode : {L"/sync a b --mirror", L"/report a b --out r.html", L"/benchmark a b",
                                L"--hashbench", L"/apply-update"}) {
        const ProgramRun run = run_program(mode);
        EXPECT_EQ(run.exitCode, 3u);
        EXPECT_NE(run.output.find("is not available in this build\r\n"), std::string::npos) << run.output;
    }
}

}  // namespace
