/*
 * Runs UpdateChecker against a local HTTPS test server and checks how a check reports back. A test
 * points the feed variable at a server path, calls startCheck, waits on its own message queue for
 * the result message and only then calls takeResult, which hands the result out once. The fixture
 * supplies the server, the receiving window and the log lines. The feed location is a process-wide
 * environment variable, so a test sets it before startCheck and clears it when its scope ends.
 */
#include "win/update_checker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app/command_ids.h"
#include "support/log_lines.h"
#include "update/feed_location.h"
#include "update/https_test_server.h"
#include "update/product_host.h"
#include "util/str.h"

namespace {

using namespace std::chrono_literals;
using testing_support::HttpsTestServer;
using testing_support::LogLines;

// Longer than the fetch's deadline of 20 s, so a slow fetch shows up as a failed result and not as
// a missing message.
constexpr auto kCheckLimit = 30s;
// Well past the fetch's deadline (20 s), short of a wait without end.
constexpr auto kSilentServerReportedWithin = 25s;

// The page is on the product's host because a feed naming another site is refused. There is no
// latest line, which leaves the parser to fill in that field.
const std::string kFeed = std::string("version=2.1.0\nurl=https://") + product_site::kHost + "/download\n";

// A message-only window of the test's thread that receives the posted result.
class ResultWindow {
public:
    // The window belongs to the thread that creates it, so waitForResult must run on that same
    // thread to see its messages.
    ResultWindow() : hwnd_(CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
    ~ResultWindow() { DestroyWindow(hwnd_); }
    HWND get() const { return hwnd_; }

    // The next result message within the time, taken off the queue.
    std::optional<MSG> waitForResult(std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            MSG msg{};
            // The queue is looked at before the time is, so a message already waiting is returned
            // even when no time is left. PM_REMOVE makes a later wait see only a later post.
            if (PeekMessageW(&msg, hwnd_, WM_APP_UPDATE_RESULT, WM_APP_UPDATE_RESULT, PM_REMOVE))
                return msg;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= 0ms)
                return std::nullopt;
            // Waits in slices of at most 50 ms. MsgWaitForMultipleObjects wakes for input that
            // arrived since the queue was last examined, so the slice bounds the delay if a
            // wake-up is missed.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min<std::chrono::nanoseconds>(left, 50ms));
            // The cast cuts off fractions: 0.4 ms left becomes 0, and the added 1 turns that into
            // a short sleep where the loop would otherwise spin.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait.count()) + 1, QS_POSTMESSAGE);
        }
    }

private:
    HWND hwnd_;
};

// Sets the feed location for one scope. The destructor removes the variable and does not bring
// back an earlier value, so two overrides must not be nested.
class FeedOverride {
public:
    explicit FeedOverride(const std::wstring& value) { SetEnvironmentVariableW(kName, value.c_str()); }
    ~FeedOverride() { SetEnvironmentVariableW(kName, nullptr); }

private:
    static constexpr const wchar_t* kName = L"NORVO_UPDATE_FEED_URL";
};

class UpdateCheck : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the server and
    // the window without checking them again.
    void SetUp() override { ASSERT_TRUE(server.ready()); ASSERT_NE(window.get(), nullptr); }

    // Checkers are locals of the test bodies and are destroyed before these members, so the server
    // and the window still exist while a running check is shut down.
    HttpsTestServer server;
    ResultWindow window;
    LogLines log;
};

// The manual and the automatic check go through the same pointer, so the second round also shows
// that a finished check whose result was taken does not block the next one.
TEST_F(UpdateCheck, PostsOnceAndTheResultIsTakenOnce) {
    server.serveFile("version.txt", kFeed);
    const FeedOverride feed(server.url("/files/version.txt"));
    std::unique_ptr<UpdateChecker> checker;
    for (const bool manual : {true, false}) {
        ASSERT_TRUE(UpdateChecker::startCheck(checker, window.get(), manual));
        const auto message = window.waitForResult(kCheckLimit);
        ASSERT_TRUE(message.has_value());
        // The message carries only the manual flag, in wParam; the result itself has to be fetched
        // from the checker.
        EXPECT_EQ(message->wParam, manual ? 1u : 0u);
        EXPECT_EQ(message->lParam, 0);
        const auto result = checker->takeResult();
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->feedOk);
        EXPECT_EQ(result->manual, manual);
        EXPECT_EQ(result->record.version, "2.1.0");
        // The feed gives no latest line, so this value is the one copied from version.
        EXPECT_EQ(result->record.latest, "2.1.0");
        EXPECT_FALSE(checker->takeResult().has_value());
        // A short extra wait, to catch a second post for the same check.
        EXPECT_FALSE(window.waitForResult(300ms).has_value());
    }
    EXPECT_EQ(log.count("update check:"), 0);
}

// Relies on the first check still being under way: the second start is then refused, and there is
// no result to take yet.
TEST_F(UpdateCheck, OneCheckAtATime) {
    const FeedOverride feed(server.url("/trickle-body"));
    std::unique_ptr<UpdateChecker> checker;
    ASSERT_TRUE(UpdateChecker::startCheck(checker, window.get(), true));
    EXPECT_FALSE(UpdateChecker::startCheck(checker, window.get(), false));
    EXPECT_FALSE(checker->takeResult().has_value());
}

// A feed that fails still posts its message. The result then holds an empty record, and exactly
// one log line gives the cause.
TEST_F(UpdateCheck, UnusableFeedsEndAsAFailedResult) {
    struct Case {
        std::wstring url;
        std::string line;
    };
    server.serveFile("empty.txt", "");
    server.serveFile("http.txt", "version=2.1.0\nurl=http://example.com/\n");
    const Case cases[] = {
        {server.closedPortUrl("/files/version.txt"), "update check: feed not reachable (offline?)"},
        {server.url("/files/empty.txt"), "update check: feed did not parse (0 bytes)"},
        {server.url("/files/http.txt"), "update check: feed did not parse (38 bytes)"},
    };
    for (const Case& c : cases) {
        // A separate log for each case, because the fixture's log would also count the lines of
        // the cases before it.
        LogLines caseLog;
        const FeedOverride feed(c.url);
        std::unique_ptr<UpdateChecker> checker;
        ASSERT_TRUE(UpdateChecker::startCheck(checker, window.get(), true));
        ASSERT_TRUE(window.waitForResult(kCheckLimit).has_value()) << str::to_utf8(c.url);
        const auto result = checker->takeResult();
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->feedOk);
        EXPECT_EQ(result->record, FeedRecord{});
        EXPECT_EQ(caseLog.count(c.line), 1) << str::to_utf8(c.url);
        EXPECT_EQ(caseLog.count("update check:"), 1) << str::to_utf8(c.url);
    }
}

// A feed that was received but refused says so, and why; only a feed that
// could not be reached leaves the reason empty (the box then speaks of being
// offline).
TEST_F(UpdateCheck, ARefusedFeedSaysWhy) {
    struct Case {
        std::wstring url;
        std::string refusal;
    };
    server.serveFile("elsewhere.txt", "version=2.1.0\nurl=https://elsewhere.example/download\n");
    server.serveFile("noversion.txt", std::string("url=https://") + product_site::kHost + "/download\n");
    // The redirect case matches only the end of the message, so the text before the bracket is
    // left unchecked.
    const Case cases[] = {
        {server.url("/files/elsewhere.txt"),
         "its download page \"https://elsewhere.example/download\" is not on the product's web site"},
        {server.url("/files/noversion.txt"), "it names no version"},
        {server.url("/redirect"), "), which is not followed"},
        {server.url("/files/missing.txt"), "the server answered HTTP 404"},
        {server.closedPortUrl("/files/version.txt"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str::to_utf8(c.url));
        const FeedOverride feed(c.url);
        std::unique_ptr<UpdateChecker> checker;
        ASSERT_TRUE(UpdateChecker::startCheck(checker, window.get(), true));
        ASSERT_TRUE(window.waitForResult(kCheckLimit).has_value());
        const auto result = checker->takeResult();
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->feedOk);
        // An empty refusal is compared exactly, because searching for an empty string succeeds in
        // any text and would prove nothing.
        if (c.refusal.empty())
            EXPECT_EQ(result->refusal, "");
        else
            EXPECT_NE(result->refusal.find(c.refusal), std::string::npos) << result->refusal;
    }
}

TEST_F(UpdateCheck, LongestOverrideIsUsed) {
    server.serveFile("version.txt", kFeed);
    // The question mark turns the padding into a query, so the URL can grow to the limit while the
    // file asked for stays version.txt.
    std::wstring url = server.url("/files/version.txt?");
    url.resize(update::kFeedOverrideMaxChars, L'a');
    const FeedOverride feed(url);
    EXPECT_EQ(update::feed_location(), url);
    std::unique_ptr<UpdateChecker> checker;
    ASSERT_TRUE(UpdateChecker::startCheck(checker, window.get(), true));
    ASSERT_TRUE(window.waitForResult(kCheckLimit).has_value());
    const auto result = checker->takeResult();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->feedOk);
    const std::string utf8 = str::to_utf8(url);
    const std::string path = utf8.substr(utf8.find("/files/"));
    // Counts requests that begin with the full padded path. The space after the path makes a
    // shortened or lengthened URL fail to match.
    int asked = 0;
    for (const std::string& request : server.requests())
        asked += request.rfind("main " + path + " ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(asked, 1);
}

// An override beyond the limit is ignored as a whole and not cut: 511 characters are used, while
// 512 give the built-in location.
TEST(UpdateFeedLocation, OverrideOfOneTo511Characters) {
    const std::wstring builtin = str::to_utf16(std::string("https://") + product_site::kHost + "/norvo/version.txt");
    EXPECT_EQ(update::builtin_feed_location(), builtin);
    EXPECT_EQ(update::feed_location(), builtin);
    struct Case {
        std::wstring value;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"x", L"x"},
        {std::wstring(511, L'b'), std::wstring(511, L'b')},
        {std::wstring(512, L'b'), builtin},
        {std::wstring(4000, L'b'), builtin},
    };
    for (const Case& c : cases) {
        const FeedOverride feed(c.value);
        EXPECT_EQ(update::feed_location(), c.expected) << c.value.size();
    }
    // A variable that is set but empty counts as no override.
    SetEnvironmentVariableW(L"NORVO_UPDATE_FEED_URL", L"");
    EXPECT_EQ(update::feed_location(), builtin);
    SetEnvironmentVariableW(L"NORVO_UPDATE_FEED_URL", nullptr);
}

TEST_F(UpdateCheck, ClosingDoesNotWaitForAStuckServer) {
    const FeedOverride feed(server.url("/trickle-header"));
    std::unique_ptr<UpdateChecker> checker;
    ASSERT_TRUE(UpdateChecker::startCheck(checker, window.get(), true));
    // Gives the check time to get into its request, so that closing meets a fetch in progress.
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    checker.reset();
    // Far below the fetch's 20 s deadline, so a destructor that sat out the fetch would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    // An abandoned check must stay silent: no message to the window afterwards, and nothing in the
    // log.
    EXPECT_FALSE(window.waitForResult(3s).has_value());
    EXPECT_EQ(log.count("update check:"), 0);
    EXPECT_EQ(log.count("http"), 0);
}

// A server that takes the request and never answers ends the check within
// the fetch's deadline, as a feed not reached, and the next check starts.
TEST_F(UpdateCheck, ASilentServerEndsTheCheckInTimeAndAnotherCanStart) {
    const FeedOverride feed(server.url("/silent"));
    std::unique_ptr<UpdateChecker> checker;
    ASSERT_TRUE(UpdateChecker::startCheck(checker, window.get(), true));
    ASSERT_TRUE(window.waitForResult(kSilentServerReportedWithin).has_value());
    const auto result = checker->takeResult();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->feedOk);
    EXPECT_EQ(result->refusal, "");
    EXPECT_EQ(log.count("update check: feed not reachable (offline?)"), 1);
    // Only the start matters here; the second check is abandoned when the checker goes out of
    // scope.
    EXPECT_TRUE(UpdateChecker::startCheck(checker, window.get(), true));
}

// The exception from the starter reaches the caller, and the failed attempt must not count as a
// running check, or the next startCheck would return false.
TEST_F(UpdateCheck, AThreadThatCannotStartLeavesLaterChecksPossible) {
    server.serveFile("version.txt", kFeed);
    const FeedOverride feed(server.url("/files/version.txt"));
    std::unique_ptr<UpdateChecker> checker;
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void.
    const UpdateChecker::ThreadStarter failing = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_THROW(UpdateChecker::startCheck(checker, window.get(), true, failing), std::system_error);
    ASSERT_TRUE(UpdateChecker::startCheck(checker, window.get(), true));
    ASSERT_TRUE(window.waitForResult(kCheckLimit).has_value());
    const auto result = checker->takeResult();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->feedOk);
}

}  // namespace
