/*
 * Checks the application logger from its parts up to real call sites. The thread id formatter and
 * the function name parser are tested alone, then whole lines are read back from the ring buffer
 * sink, which is the first sink of each app logger. Later tests install such a logger as spdlog's
 * default, because the logging functions and LogScope write there, and compare lines stripped of
 * time and thread. The last test adds a failing sink to show that an exception inside a scope's
 * destructor does not escape.
 */
#include "util/logging.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/ringbuffer_sink.h"

namespace {

// The cast is unchecked: the ring buffer has to stay the first sink, so a test that adds a sink
// must append it.
std::shared_ptr<logging::ringbuffer_sink_mt> ring_of(const std::shared_ptr<spdlog::logger>& logger) {
    return std::static_pointer_cast<logging::ringbuffer_sink_mt>(logger->sinks().front());
}

// ---- Thread id field ----

struct ThreadIdCase {
    size_t id;
    const char* text;
};

class ThreadIdField : public testing::TestWithParam<ThreadIdCase> {};

TEST_P(ThreadIdField, IsUpperCaseHexOfAtLeastFiveDigits) {
    spdlog::details::log_msg msg(spdlog::source_loc{}, "app_logger", spdlog::level::info, "x");
    // Overwrites the id of the running thread, which the message gets when it is built. Five
    // digits are a minimum: 0x7 is padded to "00007", while 0x12345A keeps its six.
    msg.thread_id = GetParam().id;
    spdlog::memory_buf_t out;
    logging::ThreadIdHexFormatter().format(msg, std::tm{}, out);
    EXPECT_EQ(std::string(out.data(), out.size()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadIdField, testing::Values(
    ThreadIdCase{0x7, "00007"},
    ThreadIdCase{0x1A2C, "01A2C"},
    ThreadIdCase{0xABCDE, "ABCDE"},
    ThreadIdCase{0x12345A, "12345A"}));

// ---- Function names of call sites ----

struct NameCase {
    const char* signature;
    const char* name;
};

class FunctionNameOf : public testing::TestWithParam<NameCase> {};

TEST_P(FunctionNameOf, KeepsClassAndFunction) {
    EXPECT_EQ(logging::function_name_of(GetParam().signature), GetParam().name);
}

// The return type, the parameters, the "[with T = ...]" part and a lambda suffix are cut. Blanks
// and commas inside the angle brackets of a return type must not be taken for the start of the
// name, and the signs in "operator<" and "operator()" belong to it. Text without a parameter list
// comes back unchanged.
INSTANTIATE_TEST_SUITE_P(Table, FunctionNameOf, testing::Values(
    NameCase{"int16_t DiffMain::init()", "DiffMain::init"},
    NameCase{"DiffMain::DiffMain()", "DiffMain::DiffMain"},
    NameCase{"static void sync::Executor::run(int, const char*) const", "sync::Executor::run"},
    NameCase{"std::vector<std::pair<int, int> > {anonymous}::match(const Table&)", "{anonymous}::match"},
    NameCase{"void BgdQueue::post(T) [with T = std::basic_string<char>]", "BgdQueue::post"},
    NameCase{"ItemSelection::analyze()::<lambda(int)>", "ItemSelection::analyze"},
    NameCase{"bool FF::operator<(const FF&) const", "FF::operator<"},
    NameCase{"void Task::operator()()", "Task::operator()"},
    NameCase{"int main(int, char**)", "main"},
    NameCase{"not a signature", "not a signature"}));

// ---- The logger ----

TEST(AppLogger, FormatsLinesWithLocalTimeLevelThreadAndFunction) {
    auto logger = logging::make_app_logger();
    EXPECT_EQ(logger->name(), "app_logger");
    // The location is given by hand, so the expected function name is known. File and line number
    // do not appear in the output.
    logger->log(spdlog::source_loc{"file.cpp", 12, "DiffMain::init"}, spdlog::level::info, "Entry: {}",
                "Application startup");
    logger->log(spdlog::source_loc{"file.cpp", 13, "Item::load"}, spdlog::level::warn, "slow '{}'", "a.txt");
    logger->log(spdlog::source_loc{"file.cpp", 14, "Item::load"}, spdlog::level::err, "failed");

    const std::vector<std::string> lines = ring_of(logger)->lines();
    ASSERT_EQ(lines.size(), 3u);
    char thread[16];
    // The same form as the thread id field: upper-case hex, padded to five digits.
    snprintf(thread, sizeof(thread), "%05lX", GetCurrentThreadId());
    const std::string prefix = R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
    // The level is padded to five characters, so "info" gets a blank, while "warning" is longer
    // and stays whole.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(prefix + R"(\[info \]\[)" + thread +
                                                      R"(:DiffMain::init\] Entry: Application startup\r\n)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(prefix + R"(\[warning\]\[)" + thread +
                                                      R"(:Item::load\] slow 'a.txt'\r\n)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(prefix + R"(\[error\]\[[0-9A-F]+:Item::load\] failed\r\n)")))
        << lines[2];
}

TEST(AppLogger, UsesTheLocalClock) {
    auto logger = logging::make_app_logger();
    SYSTEMTIME before, after;
    // The minute may change during the log call, so the line may match the time before or after
    // it. A clock in UTC would match neither where the local zone differs from it.
    GetLocalTime(&before);
    logger->info("now");
    GetLocalTime(&after);
    const std::string line = ring_of(logger)->lines().at(0);
    char early[32], late[32];
    snprintf(early, sizeof(early), "%04u-%02u-%02u %02u:%02u", before.wYear, before.wMonth, before.wDay, before.wHour,
             before.wMinute);
    snprintf(late, sizeof(late), "%04u-%02u-%02u %02u:%02u", after.wYear, after.wMonth, after.wDay, after.wHour,
             after.wMinute);
    EXPECT_TRUE(line.starts_with(early) || line.starts_with(late)) << line << " vs " << early;
}

TEST(AppLogger, LogsFromInfoUpAndFlushesOnError) {
    auto logger = logging::make_app_logger();
    EXPECT_EQ(logger->level(), spdlog::level::info);
    EXPECT_EQ(logger->flush_level(), spdlog::level::err);
    // Below the logger's level, so it never reaches the sink and one line is left.
    logger->debug("dropped");
    logger->info("kept");
    EXPECT_EQ(ring_of(logger)->lines().size(), 1u);
}

TEST(AppLogger, AFailureInsideLoggingReachesTheCaller) {
    auto logger = logging::make_app_logger();
    // fmt::runtime puts off the format check until the call, where the second placeholder has no
    // argument. spdlog hands such a failure to the logger's error handler, which has to throw for
    // the caller to see it.
    EXPECT_THROW(logger->info(fmt::runtime("{} and {}"), 1), std::runtime_error);
    // Formatting fails before a sink is given the message, so no partial line is kept.
    EXPECT_TRUE(ring_of(logger)->lines().empty());
}

// ---- The ring buffer ----

struct RingCase {
    int pushed;
    size_t held;
    size_t overrun;
    int oldest;
};

class RingBuffer : public testing::TestWithParam<RingCase> {};

TEST_P(RingBuffer, KeepsTheNewestThousandLines) {
    const RingCase c = GetParam();
    auto logger = logging::make_app_logger();
    for (int i = 0; i < c.pushed; ++i)
        logger->info("line {}", i);
    auto sink = ring_of(logger);
    const std::vector<std::string> lines = sink->lines();
    ASSERT_EQ(lines.size(), c.held);
    EXPECT_EQ(sink->overrunCount(), c.overrun);
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(lines[i].ends_with("] line " + std::to_string(c.oldest + static_cast<int>(i)) + "\r\n"))
            << i << ": " << lines[i];
}

INSTANTIATE_TEST_SUITE_P(Table, RingBuffer, testing::Values(
    RingCase{0, 0, 0, 0},
    RingCase{999, 999, 0, 0},
    RingCase{1000, 1000, 0, 0},
    RingCase{1001, 1000, 1, 1},
    RingCase{1500, 1000, 500, 500},
    RingCase{2500, 1000, 1500, 1500}));

// ---- Logging through the default logger ----

// Puts a fresh app logger in place as spdlog's default for one test.
class DefaultAppLogger : public testing::Test {
protected:
    void SetUp() override {
        // Saved before the default is replaced, so that TearDown can restore it for the tests that
        // follow.
        previous_ = spdlog::default_logger();
        logger_ = logging::make_app_logger();
        spdlog::set_default_logger(logger_);
    }
    void TearDown() override { spdlog::set_default_logger(previous_); }

    // The lines without time and thread: "[level]function] text".
    std::vector<std::string> tails() {
        std::vector<std::string> result;
        for (const std::string& line : ring_of(logger_)->lines()) {
            const size_t level = line.find('[');
            // The search starts behind "][", past the colons of the time, and so finds the one
            // between thread id and function name. "[info ][01A2C:Item::load] x" becomes "[info
            // ]Item::load] x".
            const size_t colon = line.find(':', line.find("][") + 2);
            result.push_back(line.substr(level, line.find("][") + 1 - level) + line.substr(colon + 1));
            if (result.back().ends_with("\r\n"))
                result.back().resize(result.back().size() - 2);
        }
        return result;
    }

    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace

namespace traced {

// Stands outside the unnamed namespace, so its functions are logged as "traced::Worker::run"
// without an "{anonymous}" part.
struct Worker {
    void run(int count) {
        // Logs "Entry: actions=3" now and "Exit" when it is destroyed. As the first local it
        // outlives the calls below, which puts "Exit" last.
        LogScope scope("actions={}", count);
        logging::info("progress {}", 1);
        logging::warn("slow");
        logging::error("failed: {}", "disk full");
    }
    void plain() { LogScope scope; }
    void failing() {
        LogScope scope("Application startup");
        // Unwinding destroys the scope, so "Exit" is logged while this exception is on its way to
        // the caller.
        throw std::runtime_error("no window");
    }
};

}  // namespace traced

namespace {

TEST_F(DefaultAppLogger, CallsCarryTheirFunctionAndLevel) {
    traced::Worker().run(3);
    EXPECT_EQ(tails(), (std::vector<std::string>{
                           "[info ]traced::Worker::run] Entry: actions=3",
                           "[info ]traced::Worker::run] progress 1",
                           "[warning]traced::Worker::run] slow",
                           "[error]traced::Worker::run] failed: disk full",
                           "[info ]traced::Worker::run] Exit",
                       }));
}

TEST_F(DefaultAppLogger, ScopeLogsExitAlsoWhenAnExceptionLeaves) {
    traced::Worker().plain();
    EXPECT_THROW(traced::Worker().failing(), std::runtime_error);
    EXPECT_EQ(tails(), (std::vector<std::string>{
                           "[info ]traced::Worker::plain] Entry",
                           "[info ]traced::Worker::plain] Exit",
                           "[info ]traced::Worker::failing] Entry: Application startup",
                           "[info ]traced::Worker::failing] Exit",
                       }));
}

// A second sink that fails on "Exit" lines: the logger's error handler turns
// that into an exception of the log call made by the scope's destructor.
class FailOnExitSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The payload is the bare message without time, level or line end, so the whole text can
        // be compared.
        if (std::string_view(msg.payload.data(), msg.payload.size()) == "Exit")
            throw std::runtime_error("disk full");
    }
    void flush_() override {}
};

TEST_F(DefaultAppLogger, AFailingExitLineNeverEndsTheProgram) {
    // Appended behind the ring buffer, which therefore stores each line before this sink throws
    // and is still the one ring_of finds.
    logger_->sinks().push_back(std::make_shared<FailOnExitSink>());
    EXPECT_THROW(logging::info("Exit"), std::runtime_error) << "the sink does fail";

    // Two ways to fail: here the destructor runs on a normal return, in the next call during
    // unwinding. An exception leaving it would end the program in both, as destructors are
    // noexcept by default.
    traced::Worker().plain();
    EXPECT_THROW(traced::Worker().failing(), std::runtime_error);
    // Reaching this line means neither destructor called std::terminate.
    const std::vector<std::string> lines = tails();
    // The line was stored although the second sink failed on it.
    EXPECT_EQ(lines.back(), "[info ]traced::Worker::failing] Exit");
}

}  // namespace
