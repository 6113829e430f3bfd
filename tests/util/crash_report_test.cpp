#include "util/crash_report.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "util/crash_stack.h"
#include "util/exit_codes.h"
#include "util/logging.h"
#include "util/memory_allowance.h"
#include "util/ringbuffer_sink.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> split_lines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + end.size();
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// A fresh folder that is the current folder while the test runs.
class InTempFolder : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder_ = fs::path(temp) / ("corvanta-crash-" + std::to_string(GetCurrentProcessId()) + "-" +
                                    std::to_string(GetTickCount64()));
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    fs::path previous_;
};

// The report's text, gathered where the test can read it.
class StringOutput final : public logging::CrashOutput {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

class FixedStack final : public logging::StackPart {
public:
    explicit FixedStack(std::string text = "0# frame\n") : text_(std::move(text)) {}
    void write(logging::CrashOutput& out) const override { out.write(text_); }

private:
    std::string text_;
};

const FixedStack fixed_stack;

// ---- The report written in this process ----

class CrashReportText : public testing::Test {
protected:
    std::shared_ptr<spdlog::logger> logger_ = logging::make_app_logger();
    logging::ringbuffer_sink_mt& sink() {
        return *std::static_pointer_cast<logging::ringbuffer_sink_mt>(logger_->sinks().front());
    }
};

TEST_F(CrashReportText, HoldsTheLastThousandLinesOldestFirstWithTheCountInDecimal) {
    for (int i = 0; i < 1500; ++i)
        logger_->info("line {}", i);
    StringOutput out;
    logging::write_crash_report(out, 0xC0000005, "", logger_.get(), fixed_stack);

    const std::vector<std::string> lines = split_lines(out.text, "\n");
    ASSERT_EQ(lines.size(), 2u + 1u + 1000u + 2u);
    EXPECT_EQ(lines[0], "Application crashed!");
    EXPECT_EQ(lines[1], "Exception code: c0000005");
    EXPECT_EQ(lines[2], "Last logs (size=1000):");
    EXPECT_TRUE(lines[3].ends_with("] line 500")) << lines[3];
    EXPECT_TRUE(lines[1002].ends_with("] line 1499")) << lines[1002];
    EXPECT_EQ(lines[1003], "Stacktrace:");
    EXPECT_EQ(lines[1004], "0# frame");
}

TEST_F(CrashReportText, EmptyLogGivesSizeZeroAndNoLines) {
    StringOutput out;
    logging::write_crash_report(out, 0xC0000094, "", logger_.get(), fixed_stack);
    EXPECT_EQ(out.text,
              "Application crashed!\nException code: c0000094\nLast logs (size=0):\nStacktrace:\n0# frame\n");
}

TEST_F(CrashReportText, DetailFollowsTheCode) {
    StringOutput out;
    logging::write_crash_report(out, logging::kCxxExceptionCode, "Uncaught exception: disk on fire", logger_.get(),
                                fixed_stack);
    EXPECT_TRUE(out.text.starts_with(
        "Application crashed!\nException code: 20474343\nUncaught exception: disk on fire\nLast logs (size=0):\n"))
        << out.text;
}

TEST_F(CrashReportText, LeavesTheLinesOutWhenAnotherLoggerIsGiven) {
    auto other = std::make_shared<spdlog::logger>("other", logger_->sinks().front());
    other->info("not for the report");
    StringOutput out;
    logging::write_crash_report(out, 1, "", other.get(), fixed_stack);
    logging::write_crash_report(out, 1, "", nullptr, fixed_stack);
    EXPECT_EQ(out.text.find("Last logs"), std::string::npos) << out.text;
}

// A crash while another thread is stuck inside a log call: the report goes on
// without the lines instead of waiting for the sink.
TEST_F(CrashReportText, LeavesTheLinesOutWhileAnotherThreadHoldsTheSink) {
    logger_->info("held back");
    std::mutex gate;
    std::condition_variable changed;
    bool locked = false;
    bool release = false;
    std::thread holder([&] {
        std::lock_guard<std::mutex> sinkLock(sink().mutex());
        std::unique_lock<std::mutex> lock(gate);
        locked = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(gate);
        changed.wait(lock, [&] { return locked; });
    }

    StringOutput out;
    logging::write_crash_report(out, 0xC0000005, "", logger_.get(), fixed_stack, std::chrono::milliseconds(20));
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    changed.notify_all();
    holder.join();

    EXPECT_EQ(out.text, "Application crashed!\nException code: c0000005\nStacktrace:\n0# frame\n");
}

// ---- The report file ----

class CrashReportFile : public InTempFolder {
protected:
    fs::path reportPath() const {
        return folder_ / std::string(logging::CrashReportName(GetCurrentProcessId()).text());
    }
};

TEST_F(CrashReportFile, IsNamedAfterTheProcessAndUsesCrLfThroughout) {
    EXPECT_EQ(logging::CrashReportName(4242).text(), "corvanta_crash_report_4242.log");
    EXPECT_EQ(logging::CrashReportName(4294967295u).text(), "corvanta_crash_report_4294967295.log");

    auto logger = logging::make_app_logger();
    logger->info("first");
    logger->warn("second");
    logging::write_crash_report_file(0xC0000094, "", logger.get(), FixedStack("0# a\n1# b\n"));

    const std::string text = read_file(reportPath());
    EXPECT_EQ(text.find("\r\r"), std::string::npos);
    const std::vector<std::string> lines = split_lines(text, "\r\n");
    ASSERT_EQ(lines.size(), 8u) << text;
    EXPECT_EQ(lines[2], "Last logs (size=2):");
    EXPECT_TRUE(lines[3].ends_with("] first")) << lines[3];
    EXPECT_TRUE(lines[4].ends_with("] second")) << lines[4];
    EXPECT_EQ(lines[5], "Stacktrace:");
    EXPECT_EQ(lines[6], "0# a");
    EXPECT_EQ(lines[7], "1# b");
    EXPECT_FALSE(fs::exists(folder_ / "crash_report.log"));
}

// The report is written from a heap the crash may have damaged: it takes
// nothing from it, not even with a full log and the stack walked for real.
TEST_F(CrashReportFile, TakesNoHeapMemory) {
    auto logger = logging::make_app_logger();
    for (int i = 0; i < 1500; ++i)
        logger->info("line {}", i);
    CONTEXT context{};
    RtlCaptureContext(&context);

    MemoryAllowance allowance(MemoryAllowance::kUncounted);
    {
        MemoryAllowanceScope scope(allowance);
        logging::write_crash_report_file(0xC0000005, "detail", logger.get(), logging::ContextStack(context));
    }
    EXPECT_EQ(allowance.taken(), 0u);

    const std::vector<std::string> lines = split_lines(read_file(reportPath()), "\r\n");
    ASSERT_GT(lines.size(), 1006u);
    EXPECT_EQ(lines[3], "Last logs (size=1000):");
    EXPECT_TRUE(lines[1003].ends_with("] line 1499")) << lines[1003];
    EXPECT_EQ(lines[1004], "Stacktrace:");
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("Image base: 0x[0-9A-F]{16}"))) << lines.back();
}

TEST_F(CrashReportFile, AReportThatCannotBeCreatedFailsQuietlyWithoutFallback) {
    // A folder in the report's place: the stream cannot open, nothing throws.
    fs::create_directory(reportPath());
    logging::write_crash_report_file(0xC0000005, "", nullptr, fixed_stack);
    EXPECT_TRUE(fs::is_directory(reportPath()));
    EXPECT_FALSE(fs::exists(folder_ / "crash_report.log"));
}

// ---- The call stack ----

TEST(CrashReportStack, WalksOutFromTheRegistersAndEndsWithTheImageBase) {
    StringOutput base;
    logging::write_image_base(base, reinterpret_cast<const void*>(0x140000000ull));
    EXPECT_EQ(base.text, "Image base: 0x0000000140000000\n");

    CONTEXT context{};
    RtlCaptureContext(&context);
    StringOutput out;
    logging::write_stack(out, context, GetModuleHandleW(nullptr));
    const std::vector<std::string> lines = split_lines(out.text, "\n");
    // This test's frame, the test framework's and the program's start at least.
    ASSERT_GT(lines.size(), 4u) << out.text;
    const std::regex frame(R"( ?(\d+)# 0x([0-9A-F]{16}))");
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, frame)) << lines[i];
        EXPECT_EQ(std::stoul(match[1].str()), i);
        EXPECT_EQ(lines[i].size(), 22u) << lines[i];
    }
    StringOutput imageBase;
    logging::write_image_base(imageBase, GetModuleHandleW(nullptr));
    EXPECT_EQ(lines.back() + "\n", imageBase.text);
}

// Registers that point the stack outside the thread's own: the walk stops
// after the frame it was given instead of reading there.
TEST(CrashReportStack, StopsAtAStackPointerOutsideTheThreadsStack) {
    for (const DWORD64 stackPointer : {DWORD64{0}, DWORD64{0x10}, ~DWORD64{0}}) {
        CONTEXT context{};
        context.Rip = 0x140001234;
        context.Rsp = stackPointer;
        StringOutput out;
        logging::write_stack(out, context, reinterpret_cast<const void*>(0x140000000ull));
        EXPECT_EQ(out.text, " 0# 0x0000000140001234\nImage base: 0x0000000140000000\n") << stackPointer;
    }
}

// ---- Real crashes in a child process ----

// A crash ends within seconds; a handler that waits for itself or faults
// without end would not end at all, and this bounds the wait for it.
constexpr DWORD kCrashGuardMs = 60000;

enum class Logs { Shown, LeftOut };
constexpr const char* kAbortDetail = "abort() was called (a failed assertion or a library giving up)";
enum class Handler { Finishes, Faults };

struct ChildCrash {
    const char* mode;
    int lines;
    const char* codeLine;
    const char* detail;  // the line after the code, or nullptr
    Logs logs;
    Handler handler = Handler::Finishes;
};

class CrashingChild : public InTempFolder, public testing::WithParamInterface<ChildCrash> {
protected:
    // Runs the child in the temporary folder; returns its exit code and pid.
    std::pair<DWORD, DWORD> runChild(const ChildCrash& c) {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const fs::path program = fs::path(self).parent_path() / L"crash_child.exe";
        testing_support::ChildProcess child(L"\"" + program.wstring() + L"\" " + fs::path(c.mode).wstring() + L" " +
                                                std::to_wstring(c.lines),
                                            folder_);
        if (!child.started()) {
            ADD_FAILURE() << "cannot start " << program;
            return {0, 0};
        }
        const DWORD exitCode = child.waitForExit(kCrashGuardMs);
        if (exitCode == STILL_ACTIVE)
            ADD_FAILURE() << "the crashing child hung";
        return {exitCode, child.id()};
    }
};

TEST_P(CrashingChild, EndsWithExitCodeFiveAndAReport) {
    const ChildCrash c = GetParam();
    // What an earlier failure left there stays.
    const std::string earlierFailure = "earlier\r\n";
    if (c.handler == Handler::Faults)
        std::ofstream(folder_ / "crash_report.log", std::ios::binary) << earlierFailure;
    const auto [exitCode, pid] = runChild(c);
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(exitCode, static_cast<DWORD>(exit_code::Crashed)) << std::hex << exitCode;

    const fs::path reportPath = folder_ / std::string(logging::CrashReportName(pid).text());
    ASSERT_TRUE(fs::exists(reportPath)) << "no report from " << c.mode;
    const std::string text = read_file(reportPath);
    EXPECT_EQ(text.find("\r\r"), std::string::npos);
    const std::vector<std::string> lines = split_lines(text, "\r\n");

    size_t at = 0;
    ASSERT_GE(lines.size(), 3u) << text;
    EXPECT_EQ(lines[at++], "Application crashed!");
    EXPECT_EQ(lines[at++], c.codeLine);
    if (c.detail != nullptr) {
        EXPECT_EQ(lines[at++], c.detail);
    }
    const int held = std::min(c.lines, 1000);
    const std::string sizeLine = "Last logs (size=" + std::to_string(held) + "):";

    if (c.handler == Handler::Faults) {
        // What was written before the fault stays; the rest is missing, and
        // the failure is said beside it.
        EXPECT_EQ(lines[at], sizeLine) << text;
        EXPECT_EQ(text.find("Stacktrace:"), std::string::npos) << text;
        EXPECT_EQ(read_file(folder_ / "crash_report.log"),
                  earlierFailure + "Crash handler failed while logging crash details.\r\n");
        return;
    }
    EXPECT_FALSE(fs::exists(folder_ / "crash_report.log"));

    if (c.logs == Logs::Shown) {
        ASSERT_GT(lines.size(), at + held) << text;
        EXPECT_EQ(lines[at++], sizeLine);
        const std::regex logLine(
            R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[info \]\[[0-9A-F]{5,}:child::emit_lines\] line (\d+))");
        for (int i = c.lines - held; i < c.lines; ++i, ++at) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(lines[at], match, logLine)) << lines[at];
            EXPECT_EQ(std::stoi(match[1].str()), i);
        }
    } else {
        for (const std::string& line : lines)
            EXPECT_FALSE(line.starts_with("Last logs")) << text;
    }
    ASSERT_LT(at, lines.size()) << text;
    EXPECT_EQ(lines[at++], "Stacktrace:") << text;
    // The frames from where the thread faulted outwards, then the image base
    // that lets the debug file resolve them.
    ASSERT_GT(lines.size(), at + 2) << text;
    for (; at + 1 < lines.size(); ++at)
        EXPECT_TRUE(std::regex_match(lines[at], std::regex(R"( ?\d+# 0x[0-9A-F]{16})"))) << lines[at];
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("Image base: 0x[0-9A-F]{16}"))) << text;
}

INSTANTIATE_TEST_SUITE_P(Modes, CrashingChild, testing::Values(
    ChildCrash{"divide", 3, "Exception code: c0000094", nullptr, Logs::Shown},
    ChildCrash{"divide", 0, "Exception code: c0000094", nullptr, Logs::Shown},
    ChildCrash{"divide", 1500, "Exception code: c0000094", nullptr, Logs::Shown},
    ChildCrash{"throw", 3, "Exception code: 20474343", "Uncaught exception: disk on fire", Logs::Shown},
    ChildCrash{"noexcept", 2, "Exception code: 20474343", "Uncaught exception: broken promise", Logs::Shown},
    // Dies inside a log call, holding the sink: the lines are left out.
    ChildCrash{"crash-in-log", 3, "Exception code: c0000094", nullptr, Logs::LeftOut},
    // Faults after a write past its blocks damaged the allocator's lists:
    // the report takes nothing from the heap.
    ChildCrash{"damaged-heap", 3, "Exception code: c0000005", nullptr, Logs::Shown},
    // Runs out of stack, on the first thread and on one it started: the
    // handler runs in the stack each thread keeps in reserve.
    ChildCrash{"recursion", 3, "Exception code: c00000fd", nullptr, Logs::Shown},
    ChildCrash{"recursion-on-thread", 3, "Exception code: c00000fd", nullptr, Logs::Shown},
    // abort(), and a failed assertion in a window program, which the C
    // runtime would show in a box and then end with 3.
    ChildCrash{"abort", 3, "Exception code: 40000015", kAbortDetail, Logs::Shown},
    ChildCrash{"assert-in-window-program", 3, "Exception code: 40000015", kAbortDetail, Logs::Shown},
    // A buffered line's memory is unreadable: the handler faults reading it.
    ChildCrash{"fault-in-handler", 3, "Exception code: c0000005", nullptr, Logs::Shown, Handler::Faults}),
    [](const testing::TestParamInfo<ChildCrash>& info) {
        std::string name = std::string(info.param.mode) + "_" + std::to_string(info.param.lines);
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });

}  // namespace
