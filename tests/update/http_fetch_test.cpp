/*
 * Runs the text fetch and the file download against local HTTPS servers and checks three things:
 * the returned result, the file left on disk and the warnings logged. The fixture gives each test
 * its own server object, temporary folder and log capture. Tests that loop over cases open a
 * further capture per case, so that counts do not add up across cases. Timing tests measure around
 * the call and compare with the client's own time-out constants.
 */
#include "platform/windows/http_fetch_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/log_lines.h"
#include "support/temp_folder.h"
#include "update/https_test_server.h"
#include "util/program_version.h"
#include "util/str.h"

namespace {

using testing_support::HttpsTestServer;
using testing_support::LogLines;
using testing_support::TempFolder;
using testing_support::pattern_bytes;

class HttpFetch : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with URLs
    // built from missing ports.
    void SetUp() override { ASSERT_TRUE(server.ready()); }

    std::wstring target(const std::string& name) const { return (folder.path() / name).wstring(); }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder.path() / name); }

    HttpsTestServer server;
    TempFolder folder;
    LogLines log;
};

TEST_F(HttpFetch, TextOfA200AnswerAndTheUserAgentSent) {
    server.serveFile("feed.txt", "version=2.1.0\r\nurl=https://example/\r\n");
    const auto text = net::http_get_text(server.url("/files/feed.txt"));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "version=2.1.0\r\nurl=https://example/\r\n");
    const auto requests = server.requests();
    // requests() returns the whole log, so this holds only if nothing was asked before. It also
    // shows that the fetch asked once, without a retry.
    ASSERT_EQ(requests.size(), 1u);
    // The test prefix is set to Windows 10.
    EXPECT_EQ(requests[0], std::string("main /files/feed.txt Corvanta/") + program_version::kFull +
                               " (Windows 10; x64)");
    EXPECT_EQ(str::to_utf8(net::user_agent()), std::string("Corvanta/") + program_version::kFull +
                                                   " (Windows 10; x64)");
}

TEST_F(HttpFetch, TextIsCutAtTheLimitAndAnEmptyBodyIsText) {
    // Text over the limit is still a success: the caller gets the first kTextLimit bytes and no
    // sign that more followed.
    const auto big = net::http_get_text(server.url("/bytes/70000"));
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(*big, pattern_bytes(net::kTextLimit));
    const auto empty = net::http_get_text(server.url("/bytes/0"));
    // An empty body gives an optional that holds an empty string, which callers can tell from the
    // nullopt of a failure.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, "");
    const auto unannounced = net::http_get_text(server.url("/bytes/1000?nolength"));
    ASSERT_TRUE(unannounced.has_value());
    EXPECT_EQ(*unannounced, pattern_bytes(1000));
}

TEST_F(HttpFetch, FailuresGiveNoTextAfterOneWarning) {
    struct Case {
        std::wstring url;
        std::string warning;
    };
    // The two connection cases match only up to "error=", so the error code itself is left open.
    // The last case fails while the URL is being split, before any connection.
    const Case cases[] = {
        {server.url("/status/404"), "http: HTTP status 404"},
        {server.url("/status/500"), "http: HTTP status 500"},
        {server.untrustedUrl("/bytes/10"), "http: request failed, error="},
        {server.closedPortUrl("/bytes/10"), "http: request failed, error="},
        {L"not a url", "http: WinHttpCrackUrl failed, error="},
    };
    for (const Case& c : cases) {
        LogLines caseLog;
        EXPECT_FALSE(net::http_get_text(c.url).has_value()) << str::to_utf8(c.url);
        EXPECT_EQ(caseLog.count(c.warning), 1) << str::to_utf8(c.url);
        // Together with the count above, this rules out a second warning with other wording.
        EXPECT_EQ(caseLog.count("[warning]"), 1) << str::to_utf8(c.url);
    }
}

TEST_F(HttpFetch, RedirectsAreNotFollowed) {
    EXPECT_FALSE(net::http_get_text(server.url("/redirect")).has_value());
    EXPECT_EQ(log.count("http: HTTP status 302"), 1);

    net::DownloadProgress progress;
    EXPECT_EQ(net::http_download_file(server.url("/redirect"), target("r.bin"), progress),
              net::DownloadResult::Failed);
    EXPECT_FALSE(exists("r.bin"));
    // The fixture's log covers the whole test, so the download's warning brings the count from 1
    // to 2.
    EXPECT_EQ(log.count("http: HTTP status 302"), 2);

    // rfind from position 0 can match only at the start of the line, where the log names the
    // server that was asked.
    for (const std::string& request : server.requests())
        EXPECT_EQ(request.rfind("main ", 0), 0u) << "the redirect's target was asked: " << request;
}

TEST_F(HttpFetch, TricklingTextEndsAtItsDeadline) {
    const auto start = std::chrono::steady_clock::now();
    const auto text = net::http_get_text(server.url("/trickle-body"), {std::chrono::seconds(2), nullptr});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(text.has_value());
    // Leaves one phase time-out of slack beyond the 2 second deadline.
    EXPECT_LT(elapsed, std::chrono::seconds(2) + std::chrono::milliseconds(net::kTextPhaseTimeoutMs));
    EXPECT_EQ(log.count("[warning]"), 1);
    EXPECT_EQ(log.count("http: no whole answer within 2000 ms"), 1);
}

// The deadline holds from the connection to the last byte, wherever the
// server falls silent: before the handshake, after the request, or sending
// the head of its answer a byte a second, which no time-out of WinHTTP's
// ends. The fetch ends at the deadline, before any such time-out could.
TEST_F(HttpFetch, ASilentServerEndsAtTheDeadline) {
    struct Case {
        const char* name;
        std::wstring url;
    };
    const Case cases[] = {
        {"no handshake", server.silentPortUrl("/files/feed.txt")},
        {"no answer", server.url("/silent")},
        {"a head that trickles", server.url("/trickle-header")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines caseLog;
        const auto start = std::chrono::steady_clock::now();
        const auto text = net::http_get_text(c.url, {std::chrono::seconds(2), nullptr});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The dereference is evaluated only when the expectation fails, which is when text holds a
        // value.
        EXPECT_FALSE(text.has_value()) << *text;
        // A tighter bound than in the trickling body test: ending before a single phase time-out
        // shows that the deadline stopped the fetch.
        EXPECT_LT(elapsed, std::chrono::milliseconds(net::kTextPhaseTimeoutMs));
        EXPECT_EQ(caseLog.count("http: no whole answer within 2000 ms"), 1);
        EXPECT_EQ(caseLog.count("[warning]"), 1);
    }
}

TEST_F(HttpFetch, AbandonedFetchStopsSilently) {
    // The flag is raised after 800 ms, far ahead of the 30 second deadline. The missing warning
    // then tells the two endings apart, since a passed deadline logs one.
    std::atomic<bool> abandoned{false};
    std::thread giveUp([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        abandoned.store(true);
    });
    const auto text = net::http_get_text(server.url("/trickle-body"), {std::chrono::seconds(30), &abandoned});
    // Joined before the checks because the thread refers to a local flag, and destroying a
    // joinable std::thread terminates the program.
    giveUp.join();
    EXPECT_FALSE(text.has_value());
    EXPECT_EQ(log.count("[warning]"), 0);
}

TEST_F(HttpFetch, DownloadWritesTheWholeBody) {
    constexpr size_t kSize = 300000;
    net::DownloadProgress progress;
    ASSERT_EQ(net::http_download_file(server.url("/bytes/300000"), target("a.bin"), progress),
              net::DownloadResult::Ok);
    EXPECT_EQ(testing_support::read_file(folder.path() / "a.bin"), pattern_bytes(kSize));
    EXPECT_EQ(progress.bytesDone.load(), kSize);
    EXPECT_EQ(progress.bytesTotal.load(), kSize);
    EXPECT_EQ(log.count("[warning]"), 0);
}

TEST_F(HttpFetch, DownloadWithoutALengthTakesWhatArrives) {
    net::DownloadProgress progress;
    ASSERT_EQ(net::http_download_file(server.url("/bytes/5000?nolength"), target("n.bin"), progress),
              net::DownloadResult::Ok);
    EXPECT_EQ(testing_support::read_file(folder.path() / "n.bin"), pattern_bytes(5000));
    EXPECT_EQ(progress.bytesDone.load(), 5000u);
    // The total stays 0 when no length was announced, so a reader of the progress must take 0 as
    // unknown and not divide by it.
    EXPECT_EQ(progress.bytesTotal.load(), 0u);
}

TEST_F(HttpFetch, FailedDownloadsLeaveNoFile) {
    struct Case {
        std::string path;
        net::DownloadResult expected;
        std::string warning;
    };
    // 67108865 is one byte over the limit of 67108864 (64 MiB). The first case is refused on its
    // announced length; the second announces none, so the excess shows only in the bytes received.
    // The third ends short of its announced 100 bytes.
    const Case cases[] = {
        {"/short/67108865/0", net::DownloadResult::TooLarge, "http_download_file: announced 67108865 bytes, limit 67108864"},
        {"/bytes/67108865?nolength", net::DownloadResult::TooLarge, ""},
        {"/short/100/10", net::DownloadResult::Failed, ""},
        {"/status/404", net::DownloadResult::Failed, "http: HTTP status 404"},
    };
    int index = 0;
    for (const Case& c : cases) {
        LogLines caseLog;
        // Each case needs a fresh name, because an existing target would itself make the download
        // fail.
        const std::string name = "f" + std::to_string(index++) + ".bin";
        net::DownloadProgress progress;
        EXPECT_EQ(net::http_download_file(server.url(c.path), target(name), progress), c.expected) << c.path;
        EXPECT_FALSE(exists(name)) << c.path;
        // Cases without a warning text leave the wording open; the limit of one warning below
        // still applies to them.
        if (!c.warning.empty()) {
            EXPECT_EQ(caseLog.count(c.warning), 1) << c.path;
        }
        EXPECT_LE(caseLog.count("[warning]"), 1) << c.path;
    }
}

TEST_F(HttpFetch, ExistingTargetIsNeverTouched) {
    testing_support::write_file(folder.path() / "kept.bin", "mine");
    net::DownloadProgress progress;
    EXPECT_EQ(net::http_download_file(server.url("/bytes/100"), target("kept.bin"), progress),
              net::DownloadResult::Failed);
    EXPECT_EQ(testing_support::read_file(folder.path() / "kept.bin"), "mine");
    // Error 80 is ERROR_FILE_EXISTS: creating the file was refused, so the old contents were never
    // opened for writing.
    EXPECT_EQ(log.count("http_download_file: cannot create the target, error=80"), 1);
}

TEST_F(HttpFetch, CancelBeforeAndDuringLeavesNoFile) {
    net::DownloadProgress before;
    // Set before the call, so the cancel has to be noticed without any progress having been made.
    before.cancel.store(true);
    EXPECT_EQ(net::http_download_file(server.url("/bytes/1000"), target("before.bin"), before),
              net::DownloadResult::Cancelled);
    EXPECT_FALSE(exists("before.bin"));

    net::DownloadProgress during;
    std::atomic<bool> finished{false};
    std::thread canceller([&] {
        // Waits for the first bytes so that the cancel lands in mid-transfer. The finished flag
        // ends the loop if the download returns before any byte arrives; without it the join below
        // would hang.
        while (during.bytesDone.load() == 0 && !finished.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        during.cancel.store(true);
    });
    // The body is exactly as long as the limit, so TooLarge cannot be the reason for stopping.
    const net::DownloadResult result =
        net::http_download_file(server.url("/bytes/67108864"), target("during.bin"), during);
    // Has to come before the join, which waits for the loop that reads this flag.
    finished.store(true);
    canceller.join();
    EXPECT_EQ(result, net::DownloadResult::Cancelled);
    // Strictly less than the full body, so the transfer really was cut off.
    EXPECT_LT(during.bytesDone.load(), net::kDownloadLimit);
    EXPECT_FALSE(exists("during.bin"));
}

}  // namespace
