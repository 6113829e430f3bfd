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
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "util/logging.h"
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

std::string fixed_stack() {
    return "0# frame\n";
}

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
    std::ostringstream out;
    logging::write_crash_report(out, 0xC0000005, "", logger_.get(), fixed_stack);

    const std::vector<std::string> lines = split_lines(out.str(), "\n");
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
    std::ostringstream out;
    logging::write_crash_report(out, 0xC0000094, "", logger_.get(), fixed_stack);
    EXPECT_EQ(out.str(),
              "Application crashed!\nException code: c0000094\nLast logs (size=0):\nStacktrace:\n0# frame\n");
}

TEST_F(CrashReportText, DetailFollowsTheCode) {
    std::ostringstream out;
    logging::write_crash_report(out, logging::kCxxExceptionCode, "Uncaught exception: disk on fire", logger_.get(),
                                fixed_stack);
    EXPECT_TRUE(out.str().starts_with(
        "Application crashed!\nException code: 20474343\nUncaught exception: disk on fire\nLast logs (size=0):\n"))
        << out.str();
}

TEST_F(CrashReportText, LeavesTheLinesOutWhenAnotherLoggerIsGiven) {
    auto other = std::make_shared<spdlog::logger>("other", logger_->sinks().front());
    other->info("not for the report");
    std::ostringstream out;
    logging::write_crash_report(out, 1, "", other.get(), fixed_stack);
    logging::write_crash_report(out, 1, "", nullptr, fixed_stack);
    EXPECT_EQ(out.str().find("Last logs"), std::string::npos) << out.str();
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

    std::ostringstream out;
    logging::write_crash_report(out, 0xC0000005, "", logger_.get(), fixed_stack, std::chrono::milliseconds(20));
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    changed.notify_all();
    holder.join();

    EXPECT_EQ(out.str(), "Application crashed!\nException code: c0000005\nStacktrace:\n0# frame\n");
}

// ---- The report file ----

class CrashReportFile : public InTempFolder {
protected:
    fs::path reportPath() const { return folder_ / logging::crash_report_name(GetCurrentProcessId()); }
};

TEST_F(CrashReportFile, IsNamedAfterTheProcessAndUsesCrLfThroughout) {
    EXPECT_EQ(logging::crash_report_name(4242), "corvanta_crash_report_4242.log");

    auto logger = logging::make_app_logger();
    logger->info("first");
    logger->warn("second");
    logging::write_crash_report_file(0xC0000094, "", logger.get(), [] { return std::string("0# a\n1# b\n"); });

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

TEST_F(CrashReportFile, AFailureWhileWritingAppendsTheFallbackLineAndKeepsWhatWasWritten) {
    {
        std::ofstream earlier(folder_ / "crash_report.log", std::ios::binary);
        earlier << "earlier\r\n";
    }
    auto logger = logging::make_app_logger();
    logger->info("before the crash");
    logging::write_crash_report_file(0xC0000005, "", logger.get(),
                                     []() -> std::string { throw std::runtime_error("no symbols"); });

    EXPECT_EQ(read_file(folder_ / "crash_report.log"),
              "earlier\r\nCrash handler failed while logging crash details.\r\n");
    const std::string report = read_file(reportPath());
    EXPECT_TRUE(report.starts_with("Application crashed!\r\nException code: c0000005\r\nLast logs (size=1):\r\n"))
        << report;
    EXPECT_NE(report.find("] before the crash\r\n"), std::string::npos) << report;
}

TEST_F(CrashReportFile, AReportThatCannotBeCreatedFailsQuietlyWithoutFallback) {
    // A folder in the report's place: the stream cannot open, nothing throws.
    fs::create_directory(reportPath());
    logging::write_crash_report_file(0xC0000005, "", nullptr, fixed_stack);
    EXPECT_TRUE(fs::is_directory(reportPath()));
    EXPECT_FALSE(fs::exists(folder_ / "crash_report.log"));
}

// ---- Real crashes in a child process ----

// A filter that waits for itself never ends; a crash ends well within this.
constexpr DWORD kCrashGuardMs = 60000;

struct ChildCrash {
    const char* mode;
    int lines;
    DWORD exitCode;
    const char* codeLine;
    const char* detail;  // the line after the code, or nullptr
    bool logsShown;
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

TEST_P(CrashingChild, LeavesACompleteReport) {
    const ChildCrash c = GetParam();
    const auto [exitCode, pid] = runChild(c);
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(exitCode, c.exitCode) << std::hex << exitCode;

    const fs::path reportPath = folder_ / logging::crash_report_name(pid);
    ASSERT_TRUE(fs::exists(reportPath)) << "no report from " << c.mode;
    EXPECT_FALSE(fs::exists(folder_ / "crash_report.log"));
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

    if (c.logsShown) {
        const int held = std::min(c.lines, 1000);
        std::ostringstream size;
        size << "Last logs (size=" << held << "):";
        ASSERT_GT(lines.size(), at + held) << text;
        EXPECT_EQ(lines[at++], size.str());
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
    EXPECT_EQ(lines[at], "Stacktrace:") << text;
    // Under Wine the frames may come without names, but they come, followed
    // by the image base that lets the debug file resolve them.
    EXPECT_GT(lines.size(), at + 2) << text;
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("Image base: 0x[0-9A-F]{16}"))) << text;
}

TEST(CrashReportStack, EndsWithTheImageBaseInSixteenHexDigits) {
    EXPECT_EQ(logging::image_base_line(reinterpret_cast<const void*>(0x140000000ull)),
              "Image base: 0x0000000140000000\n");
    const std::string stack = logging::current_stack_text();
    EXPECT_TRUE(stack.ends_with(logging::image_base_line(GetModuleHandleW(nullptr)))) << stack;
}

INSTANTIATE_TEST_SUITE_P(Modes, CrashingChild, testing::Values(
    ChildCrash{"divide", 3, EXCEPTION_INT_DIVIDE_BY_ZERO, "Exception code: c0000094", nullptr, true},
    ChildCrash{"divide", 0, EXCEPTION_INT_DIVIDE_BY_ZERO, "Exception code: c0000094", nullptr, true},
    ChildCrash{"divide", 1500, EXCEPTION_INT_DIVIDE_BY_ZERO, "Exception code: c0000094", nullptr, true},
    ChildCrash{"throw", 3, logging::kCxxExceptionCode, "Exception code: 20474343",
               "Uncaught exception: disk on fire", true},
    ChildCrash{"noexcept", 2, logging::kCxxExceptionCode, "Exception code: 20474343",
               "Uncaught exception: broken promise", true},
    // Dies inside a log call, holding the sink: the lines are left out.
    ChildCrash{"crash-in-log", 3, EXCEPTION_INT_DIVIDE_BY_ZERO, "Exception code: c0000094", nullptr, false}),
    [](const testing::TestParamInfo<ChildCrash>& info) {
        std::string name = std::string(info.param.mode) + "_" + std::to_string(info.param.lines);
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });

}  // namespace
