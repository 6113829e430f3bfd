// The process runner with real child processes: exit codes, both outputs at
// once, NUL, missing programs, time-out and cancel, children that leave
// processes behind, and what a child inherits.
#include "util/process_runner.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "conv/conv_helper_path.h"
#include "support/current_folder.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/str.h"

namespace {

using conv_testing::helper_command;
using conv_testing::helper_exe;
using conv_testing::pattern_bytes;
using namespace std::chrono_literals;

// Far longer than a run may take when it ends by time-out or cancel; a
// runner that waits for the sleeping process takes a minute.
constexpr auto kWellBeforeChildEnds = 30s;
constexpr int64_t kLongTimeoutMs = 120000;

proc::Options helper_run(const std::wstring& arguments, int64_t timeoutMs = kLongTimeoutMs) {
    proc::Options options;
    options.commandLine = helper_command(arguments);
    options.timeoutMs = timeoutMs;
    options.captureStandardOutput = true;
    options.captureStandardError = true;
    return options;
}

// True when the process has ended (or is gone) within the wait.
bool process_ended(DWORD id, DWORD waitMs = 10000) {
    KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    if (!process)
        return true;
    return WaitForSingleObject(process.get(), waitMs) == WAIT_OBJECT_0;
}

std::wstring path_variable() {
    std::wstring value(GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
    value.resize(GetEnvironmentVariableW(L"PATH", value.data(), static_cast<DWORD>(value.size())));
    return value;
}

DWORD printed_id(const std::string& output) {
    return static_cast<DWORD>(std::stoul(output));
}

TEST(ProcessRunner, ExitCodesGiveTheirStatus) {
    struct Case {
        const wchar_t* arguments;
        proc::RunStatus status;
        int32_t exitCode;
    };
    for (const Case& c : {Case{L"exit 0", proc::RunStatus::ExitedZero, 0},
                          Case{L"exit 3", proc::RunStatus::ExitedNonZero, 3},
                          Case{L"exit 255", proc::RunStatus::ExitedNonZero, 255}}) {
        SCOPED_TRACE(str::to_utf8(c.arguments));
        const proc::Result result = proc::run(helper_run(c.arguments));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.errorText, "");
    }
}

TEST(ProcessRunner, DrainsBothOutputsAtOnceByteForByte) {
    constexpr uint64_t kBytes = 8 * 1024 * 1024;
    const proc::Result result = proc::run(helper_run(L"spew 8388608 8388608"));
    ASSERT_EQ(result.status, proc::RunStatus::ExitedZero) << result.exitCode;
    EXPECT_EQ(result.standardOutput.size(), kBytes);
    EXPECT_TRUE(result.standardOutput == pattern_bytes(kBytes));
    // Standard error keeps its first bytes only, the rest is read and dropped.
    EXPECT_EQ(result.standardError, pattern_bytes(proc::kStandardErrorLimit));
}

TEST(ProcessRunner, OutputsNotCapturedGoToNul) {
    struct Case {
        bool captureOut;
        bool captureErr;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "out " << c.captureOut << " err " << c.captureErr);
        proc::Options options = helper_run(L"spew 50000 50000");
        options.captureStandardOutput = c.captureOut;
        options.captureStandardError = c.captureErr;
        const proc::Result result = proc::run(options);
        // The helper exits 5 when a write fails: every write found a reader.
        EXPECT_EQ(result.status, proc::RunStatus::ExitedZero) << result.exitCode;
        EXPECT_EQ(result.standardOutput.size(), c.captureOut ? 50000u : 0u);
        EXPECT_EQ(result.standardError.size(), c.captureErr ? 50000u : 0u);
    }
}

// Standard output written into a file as it arrives; a file that cannot be
// written fails the run's output but the pipe is still drained, so the child
// is never blocked.
TEST(ProcessRunner, StandardOutputGoesIntoTheFile) {
    constexpr uint64_t kBytes = 3 * 1024 * 1024 + 17;
    struct Case {
        const char* name;
        DWORD access;
        bool fails;
    };
    for (const Case& c : {Case{"writable", GENERIC_WRITE, false}, Case{"read-only handle", GENERIC_READ, true}}) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        const std::filesystem::path path = folder.path() / L"out.txt";
        testing_support::write_file(path, "");
        {
            FileHandle file(CreateFileW(path.c_str(), c.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(file);
            proc::Options options = helper_run(L"spew " + std::to_wstring(kBytes) + L" 0");
            options.standardOutputFile = file.get();
            const proc::Result result = proc::run(options);
            // The helper exits 5 when a write of its own fails.
            EXPECT_EQ(result.status, proc::RunStatus::ExitedZero) << result.exitCode;
            EXPECT_EQ(result.outputFileFailed, c.fails);
            EXPECT_EQ(result.outputFileError.empty(), !c.fails);
            EXPECT_EQ(result.standardOutput, "");
        }
        const std::string written = testing_support::read_file(path);
        EXPECT_TRUE(c.fails ? written.empty() : written == pattern_bytes(kBytes));
    }
}

TEST(ProcessRunner, MissingProgramIsNotRunAndSaysWhy) {
    testing_support::LogLines log;
    proc::Options options;
    options.commandLine = L"Z:\\no\\such\\converter.exe --x";
    options.timeoutMs = kLongTimeoutMs;
    options.captureStandardOutput = true;
    const proc::Result result = proc::run(options);
    EXPECT_EQ(result.status, proc::RunStatus::NotRun);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_TRUE(result.errorText.starts_with("Error (2)")) << result.errorText;
    EXPECT_EQ(log.count("ProcessRunner: launch failed: Z:\\no\\such\\converter.exe --x (" + result.errorText + ")"), 1);

    options.commandLine.clear();
    EXPECT_EQ(proc::run(options).errorText, "empty command line");
}

// A program lying in the current folder under a name a rule gives bare (a
// system program's, or any other) is never run in its place: bare names are
// found in the system folders and on PATH only. The child still works in
// the current folder.
TEST(ProcessRunner, AProgramPlantedInTheCurrentFolderIsNotRun) {
    testing_support::TempFolder planted;
    std::filesystem::copy_file(helper_exe(), planted.path() / L"cmd.exe");
    std::filesystem::copy_file(helper_exe(), planted.path() / L"probe.exe");
    const testing_support::CurrentFolder current(planted.path());

    proc::Options system;
    system.commandLine = L"cmd /c exit 3";
    system.timeoutMs = kLongTimeoutMs;
    const proc::Result ran = proc::run(system);
    EXPECT_EQ(ran.status, proc::RunStatus::ExitedNonZero) << ran.errorText;
    EXPECT_EQ(ran.exitCode, 3) << "the system's cmd ran";
    EXPECT_FALSE(std::filesystem::exists(planted.path() / L"cmd-ran"));

    proc::Options bare = system;
    bare.commandLine = L"probe --x";
    const proc::Result notRun = proc::run(bare);
    EXPECT_EQ(notRun.status, proc::RunStatus::NotRun);
    EXPECT_TRUE(notRun.errorText.starts_with("Error (2)")) << notRun.errorText;
    EXPECT_NE(notRun.errorText.find("the current folder is not searched"), std::string::npos) << notRun.errorText;
    EXPECT_FALSE(std::filesystem::exists(planted.path() / L"probe-ran"));

    // A path the rule spells relative to the current folder is the user's own choice.
    bare.commandLine = L".\\probe --x";
    EXPECT_EQ(proc::run(bare).status, proc::RunStatus::ExitedZero);
    EXPECT_TRUE(std::filesystem::exists(planted.path() / L"probe-ran"));

    proc::Options where = helper_run(L"cwd");
    const proc::Result inside = proc::run(where);
    ASSERT_EQ(inside.status, proc::RunStatus::ExitedZero) << inside.errorText;
    EXPECT_TRUE(str::equals_as_file_names(str::to_utf16(inside.standardOutput), planted.path().native()))
        << inside.standardOutput;
}

// A bare name is found in PATH's folders, never through an entry that names
// the current folder (".").
TEST(ProcessRunner, ABareNameIsFoundOnPath) {
    testing_support::TempFolder onPath;
    testing_support::TempFolder current;
    std::filesystem::copy_file(helper_exe(), onPath.path() / L"probe.exe");
    std::filesystem::copy_file(helper_exe(), current.path() / L"probe.exe");
    const testing_support::CurrentFolder inCurrent(current.path());
    const std::wstring previous = path_variable();
    proc::Options options;
    options.commandLine = L"probe";
    options.timeoutMs = kLongTimeoutMs;

    SetEnvironmentVariableW(L"PATH", (L".;" + previous).c_str());
    EXPECT_EQ(proc::run(options).status, proc::RunStatus::NotRun);
    SetEnvironmentVariableW(L"PATH", (L".;\"" + onPath.path().native() + L"\";" + previous).c_str());
    const proc::Result result = proc::run(options);
    SetEnvironmentVariableW(L"PATH", previous.c_str());

    EXPECT_EQ(result.status, proc::RunStatus::ExitedZero) << result.errorText;
    EXPECT_TRUE(std::filesystem::exists(onPath.path() / L"probe-ran"));
    EXPECT_FALSE(std::filesystem::exists(current.path() / L"probe-ran"));
}

// A batch file is run by cmd, which reads the command line's first word
// again: a bare name would be looked up anew, the current folder first. The
// one found on PATH runs, with its arguments as given, never a batch file of
// the same name in the current folder.
TEST(ProcessRunner, ABareBatchFileRunsAsFoundOnPath) {
    for (const wchar_t* extension : {L".bat", L".cmd"}) {
        SCOPED_TRACE(str::to_utf8(extension));
        testing_support::TempFolder onPath;
        testing_support::TempFolder current;
        const std::filesystem::path ranOnPath = onPath.path() / L"ran.txt";
        const std::filesystem::path ranInCurrent = current.path() / L"ran.txt";
        for (const std::filesystem::path& marker : {ranOnPath, ranInCurrent})
            testing_support::write_file(marker.parent_path() / (std::wstring(L"conv") + extension),
                                        "@echo %~1>\"" + str::path_to_utf8(marker) + "\"\r\n");
        const testing_support::CurrentFolder inCurrent(current.path());
        const std::wstring previous = path_variable();
        SetEnvironmentVariableW(L"PATH", (onPath.path().native() + L";" + previous).c_str());
        proc::Options options;
        options.commandLine = std::wstring(L"conv") + extension + L" \"two words\"";
        options.timeoutMs = kLongTimeoutMs;
        const proc::Result result = proc::run(options);
        SetEnvironmentVariableW(L"PATH", previous.c_str());

        EXPECT_EQ(result.status, proc::RunStatus::ExitedZero) << result.errorText;
        EXPECT_FALSE(std::filesystem::exists(ranInCurrent)) << "the current folder's batch file ran";
        ASSERT_TRUE(std::filesystem::exists(ranOnPath));
        EXPECT_EQ(testing_support::read_file(ranOnPath), "two words\r\n");
    }
}

// cmd expands '%' in the path of the batch file it runs, quoted or not, and
// would run another file: such a batch file is not run.
TEST(ProcessRunner, ABatchFileWhosePathHoldsAPercentIsNotRun) {
    testing_support::TempFolder folder;
    const std::filesystem::path odd = folder.path() / L"a%OS%b";
    std::filesystem::create_directory(odd);
    testing_support::write_file(odd / L"conv.bat", "@echo ran>\"%~dp0ran.txt\"\r\n");
    proc::Options options;
    options.commandLine = proc::quote_arg((odd / L"conv.bat").native()) + L" x";
    options.timeoutMs = kLongTimeoutMs;
    const proc::Result result = proc::run(options);
    EXPECT_EQ(result.status, proc::RunStatus::NotRun);
    EXPECT_NE(result.errorText.find("holds '%', which cmd would change"), std::string::npos) << result.errorText;
    EXPECT_FALSE(std::filesystem::exists(odd / L"ran.txt"));
}

// Standard output past the file's bound ends the child: the file holds the
// bound's bytes, exactly. Output within it, or a child that ends once past
// it, is told apart too; the caller's own test of another file counts alike.
TEST(ProcessRunner, OutputPastItsBoundEndsTheChild) {
    constexpr uint64_t kBound = 1024 * 1024;
    struct Case {
        const char* name;
        std::wstring arguments;
        bool elsewhereOver;
        proc::RunStatus status;
        uint64_t written;
    };
    const Case cases[] = {
        {"within", L"spew 1000 0", false, proc::RunStatus::ExitedZero, 1000},
        {"at the bound", L"spew 1048576 0", false, proc::RunStatus::ExitedZero, kBound},
        {"past it, then sleeping", L"spew 8388608 0", false, proc::RunStatus::OutputLimit, kBound},
        {"past it elsewhere", L"sleep 60000", true, proc::RunStatus::OutputLimit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        const std::filesystem::path path = folder.path() / L"out.txt";
        FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        proc::Options options = helper_run(c.arguments);
        options.standardOutputFile = file.get();
        options.standardOutputFileLimit = kBound;
        if (c.elsewhereOver)
            options.overLimitTest = [] { return true; };
        const proc::Result result = proc::run(options);
        file.reset();
        EXPECT_EQ(result.status, c.status) << result.exitCode;
        EXPECT_EQ(std::filesystem::file_size(path), c.written);
    }
}

TEST(ProcessRunner, TimeOutAndCancelKillTheChild) {
    struct Case {
        const char* name;
        int64_t timeoutMs;
        int cancelAfterTests;  // -1: never
        proc::RunStatus status;
    };
    for (const Case& c : {Case{"time-out", 1000, -1, proc::RunStatus::TimedOut},
                          Case{"cancel", kLongTimeoutMs, 3, proc::RunStatus::Cancelled},
                          // Both apply at the first check: cancel wins.
                          Case{"both at once", 0, 0, proc::RunStatus::Cancelled}}) {
        SCOPED_TRACE(c.name);
        proc::Options options = helper_run(L"sleep 60000", c.timeoutMs);
        int tests = 0;
        if (c.cancelAfterTests >= 0)
            options.cancelTest = [&] { return tests++ >= c.cancelAfterTests; };
        const auto start = std::chrono::steady_clock::now();
        const proc::Result result = proc::run(options);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kWellBeforeChildEnds);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.exitCode, proc::kKilledExitCode);
    }
}

// A converter that exits but leaves a process holding its output: the run
// ends at the time-out or on cancel, and the process left behind is ended.
TEST(ProcessRunner, GrandchildHoldingOutputEndsWithTheRun) {
    struct Case {
        const char* name;
        int64_t timeoutMs;
        bool cancel;
        proc::RunStatus status;
    };
    for (const Case& c : {Case{"time-out", 2000, false, proc::RunStatus::TimedOut},
                          Case{"cancel", kLongTimeoutMs, true, proc::RunStatus::Cancelled}}) {
        SCOPED_TRACE(c.name);
        proc::Options options = helper_run(L"grandchild 1 60000", c.timeoutMs);
        int tests = 0;
        if (c.cancel)
            options.cancelTest = [&] { return ++tests > 20; };
        const auto start = std::chrono::steady_clock::now();
        const proc::Result result = proc::run(options);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kWellBeforeChildEnds);
        EXPECT_EQ(result.status, c.status);
        ASSERT_FALSE(result.standardOutput.empty());
        EXPECT_TRUE(process_ended(printed_id(result.standardOutput)));
    }
}

TEST(ProcessRunner, GrandchildWithoutOutputsDoesNotHoldTheRunAndEndsWithTheJob) {
    const auto start = std::chrono::steady_clock::now();
    const proc::Result result = proc::run(helper_run(L"grandchild 0 60000"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWellBeforeChildEnds);
    EXPECT_EQ(result.status, proc::RunStatus::ExitedZero);
    ASSERT_FALSE(result.standardOutput.empty());
    EXPECT_TRUE(process_ended(printed_id(result.standardOutput)));
}

// Writes into an output held here until the write finds no reader: true
// once the runner's reader has let go of its pipe, within a generous bound.
bool reader_let_go(HANDLE heldOutput) {
    const auto deadline = std::chrono::steady_clock::now() + kWellBeforeChildEnds;
    while (std::chrono::steady_clock::now() < deadline) {
        DWORD written = 0;
        if (!WriteFile(heldOutput, "x", 1, &written, nullptr)) {
            const DWORD error = GetLastError();
            EXPECT_TRUE(error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
                << error;
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A process outside the job that holds the outputs (here the test itself,
// handed them by the child) keeps the readers from reading their end once
// the child is killed. Where their reads can be interrupted they end at once;
// where they cannot, the run leaves them behind after a bounded wait. Either
// way the run keeps what they read and lets go of the output file, and a
// reader left behind stores nothing more and ends at the next thing it reads.
TEST(ProcessRunner, OutputsHeldOutsideTheJobDoNotHoldTheRun) {
    struct Case {
        const char* name;
        bool interruptible;
        bool intoFile;
    };
    for (const Case& c : {Case{"interruptible", true, false}, Case{"not interruptible, in memory", false, false},
                          Case{"not interruptible, into a file", false, true}}) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        const std::filesystem::path handed = folder.path() / L"handed";
        const std::filesystem::path outPath = folder.path() / L"out.txt";
        testing_support::write_file(outPath, "");
        FileHandle outFile(CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(outFile);
        proc::Options options = helper_run(L"hand-outputs " + std::to_wstring(GetCurrentProcessId()) + L" " +
                                           proc::quote_arg(handed.wstring()) + L" 60000");
        if (c.intoFile)
            options.standardOutputFile = outFile.get();
        if (!c.interruptible)
            options.interruptReader = [](HANDLE) {};
        // Cancelled once this process holds the outputs.
        options.cancelTest = [&] {
            std::error_code error;
            return std::filesystem::exists(handed, error);
        };
        testing_support::LogLines log;
        const auto start = std::chrono::steady_clock::now();
        const proc::Result result = proc::run(options);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kWellBeforeChildEnds);
        EXPECT_EQ(result.status, proc::RunStatus::Cancelled);
        EXPECT_EQ(log.count("is still held open by a process outside the run"), c.interruptible ? 0 : 2);

        // No handle of the run's is left on the file: it opens unshared.
        outFile.reset();
        EXPECT_TRUE(FileHandle(CreateFileW(outPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr)))
            << GetLastError();
        const std::string read = c.intoFile ? testing_support::read_file(outPath) : result.standardOutput;
        uintptr_t heldOutput = 0;
        uintptr_t heldError = 0;
        std::istringstream values(read);
        ASSERT_TRUE(values >> heldOutput >> heldError) << "what the reader read before the kill: " << read;
        const FileHandle held[] = {FileHandle(reinterpret_cast<HANDLE>(heldOutput)),
                                   FileHandle(reinterpret_cast<HANDLE>(heldError))};
        for (const FileHandle& output : held)
            EXPECT_TRUE(reader_let_go(output.get()));
        if (c.intoFile) {
            EXPECT_EQ(testing_support::read_file(outPath), read) << "the reader stored what it read after the run";
        }
    }
}

// A child gets its three standard handles and nothing else: a pipe that is
// inheritable in this process (another run's, say) is not held by it.
TEST(ProcessRunner, ChildInheritsOnlyItsStandardHandles) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
    FileHandle readEnd(read);
    FileHandle writeEnd(write);

    proc::Options options = helper_run(L"sleep 60000");
    bool checked = false;
    DWORD peekError = 0;
    options.cancelTest = [&] {
        // The child runs now; with our write end closed, nobody else may hold it.
        writeEnd.reset();
        DWORD available = 0;
        checked = true;
        if (!PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &available, nullptr))
            peekError = GetLastError();
        return true;
    };
    const proc::Result result = proc::run(options);
    EXPECT_EQ(result.status, proc::RunStatus::Cancelled);
    ASSERT_TRUE(checked);
    EXPECT_EQ(peekError, static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

std::vector<std::wstring> split_command_line(const std::wstring& commandLine) {
    int count = 0;
    LPWSTR* parts = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> result;
    if (parts == nullptr)
        return result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(parts[i]);
    LocalFree(parts);
    return result;
}

const std::vector<std::wstring>& awkward_arguments() {
    static const std::vector<std::wstring> arguments{
        L"",
        L"C:\\data\\file.txt",
        L"C:\\my files\\",
        L"a b  c",
        L"say \"hi\"",
        L"back\\\\\"slash",
        L"tail\\",
        L"ends \\\\",
        L"tab\there",
        L"a&b",
        L"x|y<z>w^v",
        L"(p);q,r=s",
        L"100%",
        L"bang!",
        L"\u00e4\u00f6\u00fc \u65e5\u672c.pdf",
        L"\"",
        L"\\\"",
    };
    return arguments;
}

TEST(QuoteArg, LeavesPlainArgumentsAndQuotesTheRest) {
    EXPECT_EQ(proc::quote_arg(L"C:\\data\\file.txt"), L"C:\\data\\file.txt");
    EXPECT_EQ(proc::quote_arg(L"C:\\my files\\"), L"\"C:\\my files\\\\\"");
    EXPECT_EQ(proc::quote_arg(L"say \"hi\""), L"\"say \\\"hi\\\"\"");
    EXPECT_EQ(proc::quote_arg(L""), L"\"\"");
    // cmd would start a second command at a bare '&'.
    EXPECT_EQ(proc::quote_arg(L"a&b"), L"\"a&b\"");
}

TEST(QuoteArg, RoundTripsThroughCommandLineToArgvAndTheChildsArgv) {
    std::wstring commandLine = L"prog";
    std::wstring helperArguments = L"args";
    for (const std::wstring& argument : awkward_arguments()) {
        commandLine += L" " + proc::quote_arg(argument);
        helperArguments += L" " + proc::quote_arg(argument);
    }
    const std::vector<std::wstring> parsed = split_command_line(commandLine);
    ASSERT_EQ(parsed.size(), awkward_arguments().size() + 1);
    for (size_t i = 0; i < awkward_arguments().size(); ++i)
        EXPECT_EQ(parsed[i + 1], awkward_arguments()[i]) << i;

    const proc::Result result = proc::run(helper_run(helperArguments));
    ASSERT_EQ(result.status, proc::RunStatus::ExitedZero);
    std::string expected;
    for (const std::wstring& argument : awkward_arguments())
        expected += str::to_utf8(argument) + '\0';
    EXPECT_EQ(result.standardOutput, expected);
}

}  // namespace
