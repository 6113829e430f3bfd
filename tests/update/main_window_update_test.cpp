// The main window's side of updates against the loopback TLS server: checks
// started from the menu, their messages, the offer, skipping, a result that
// arrives under a modal dialog, and an installation stopped by a copy still
// running from the install folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "gui/message_box.h"
#include "app/main_window/main_window_fixture.h"
#include "gui/disp_window.h"
#include "platform/windows/installer_trust_win.h"
#include "support/child_process.h"
#include "update/https_test_server.h"
#include "update/product_host.h"
#include "update/update_fixtures.h"
#include "util/program_version.h"
#include "util/shell_launch.h"
#include "util/str.h"
#include "util/system_temp_folder.h"
#include "win/update_installer.h"
#include "win/update_offer_rules.h"

namespace {

namespace fs = std::filesystem;
using testing_support::HttpsTestServer;

// A std::string, so that it can be joined to the literals around it with +.
const std::string kHost = product_site::kHost;

// What one message box showed. The texts are copied, because the answerer receives them as views.
struct Box {
    std::string text;
    std::string caption;
};

struct Offered {
    UpdateOffer offer;
    bool canInstall = false;
};

// Names of the download folders present now. The installation test compares the set before and
// after to show that nothing was left behind.
std::set<std::wstring> download_folders() {
    std::error_code error;
    const fs::path temp(win::system_temp_folder(error));
    std::set<std::wstring> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp, error))
        if (entry.path().filename().wstring().starts_with(update_ui::kDownloadFolderPrefix))
            names.insert(entry.path().filename().wstring());
    return names;
}

// Looks the item up by command id, so its place in the menu does not matter. An id that is not
// found leaves the buffer, and so the result, empty.
std::wstring menu_text(HWND window, UINT id) {
    wchar_t text[128] = {};
    GetMenuStringW(GetMenu(window), id, text, 128, MF_BYCOMMAND);
    return text;
}

TEST(UpdateMenuText, NamesANewerVersionSeen) {
    const std::string own = "2.0.3";
    EXPECT_EQ(update_ui::update_check_menu_text("2.1.0", own), "Check for &Updates... (2.1.0 available)");
    // None of these counts as newer than 2.0.3: nothing seen yet, the same version, a shorter one,
    // an older one, and text that is no version.
    for (const char* seen : {"", "2.0.3", "2.0", "1.9.9", "beta"})
        EXPECT_EQ(update_ui::update_check_menu_text(seen, own), "Check for &Updates...") << seen;
}

TEST(UpdateOfferRules, ManualChecksOfferTheNewestAndIgnoreTheSkippedVersion) {
    FeedRecord record;
    record.version = "2.1.0";
    record.url = "https://" + kHost + "/a";
    record.latest = "2.2.0";
    record.latest_url = "https://" + kHost + "/b";
    // The flag says whether the user asked. An automatic check takes version and url, here 2.1.0,
    // while a manual one takes latest and latest_url, here 2.2.0.
    EXPECT_EQ(update_ui::offer_from(record, false).version, "2.1.0");
    EXPECT_EQ(update_ui::offer_from(record, true).url, record.latest_url);
    const UpdateOffer offer = update_ui::offer_from(record, false);
    using update_ui::OfferDecision;
    // The arguments after the offer are whether the user asked, the skipped version and the
    // running version. A skip holds back automatic checks alone, and an offer equal to the running
    // version is reported as up to date.
    EXPECT_EQ(update_ui::decide_offer(offer, false, "2.1.0", "2.0.3"), OfferDecision::Skipped);
    EXPECT_EQ(update_ui::decide_offer(offer, true, "2.1.0", "2.0.3"), OfferDecision::Offer);
    EXPECT_EQ(update_ui::decide_offer(offer, false, "", "2.1.0"), OfferDecision::UpToDate);
    // The skipped version is compared as text: "2.1" does not skip "2.1.0", although the two could
    // be read as the same version.
    EXPECT_EQ(update_ui::decide_offer(offer, false, "2.1", "2.0.3"), OfferDecision::Offer) << "exact text";
}

// Replaces the three ways the window reaches the user, which are message boxes, the offer dialog
// and opened pages, with functions that record the call and answer at once. Tests can then run a
// check without anything waiting for a click.
class MainWindowUpdate : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(server_.ready());
        // The box is recorded before the answer is chosen, so boxAnswer_ runs with its own box
        // already in the list. Without a boxAnswer_ the reply is OK.
        previousAnswerer_ = win::set_message_box_answerer(
            [this](HWND, std::string_view text, std::string_view caption, UINT) {
                boxes_.push_back({std::string(text), std::string(caption)});
                return boxAnswer_ ? boxAnswer_() : IDOK;
            });
        previousOffer_ = update_ui::set_offer_answerer([this](HWND, const UpdateOffer& offer, bool canInstall) {
            offers_.push_back({offer, canInstall});
            return offerChoice_;
        });
        previousLauncher_ = win::set_shell_launcher([this](const win::ShellLaunch& request) -> INT_PTR {
            pages_.push_back(request.file);
            return 42;
        });
        // Daily checks are off unless a test turns them on, so the results seen come from the
        // check the test started.
        options_->updateCheck = false;
    }

    // The variable and the three replaced functions belong to the whole process and would reach
    // into later tests. The functions also hold this fixture's address, so they must be gone
    // before it is destroyed.
    void TearDown() override {
        SetEnvironmentVariableW(L"NORVO_UPDATE_FEED_URL", nullptr);
        win::set_shell_launcher(previousLauncher_);
        update_ui::set_offer_answerer(previousOffer_);
        win::set_message_box_answerer(previousAnswerer_);
        MainWindowFixture::TearDown();
    }

    // To be called before the check starts, since it both puts up the feed and points the program
    // to it.
    void serveFeed(const std::string& feed) {
        server_.serveFile("version.txt", feed);
        SetEnvironmentVariableW(L"NORVO_UPDATE_FEED_URL", server_.url("/files/version.txt").c_str());
    }

    // Runs the thread's messages until the condition holds or 20 s passed.
    static bool pump_until(const std::function<bool()>& done, DWORD limitMs = 20000) {
        const DWORD start = GetTickCount();
        MSG message;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        while (!done() && GetTickCount() - start < limitMs) {
            // Does not block on an empty queue, so the condition and the limit are looked at again
            // at least every 10 ms or after each message.
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            else
                Sleep(10);
        }
        // Asked once more, so a condition met by the last message still counts. Callers that pass
        // a condition that is always false use the function as a fixed wait during which messages
        // are handled.
        return done();
    }

    // Destroying the window leads to a quit message. Handling it here keeps it out of the queue
    // that the next test's window will use.
    static void close(MainWindow& window) {
        DestroyWindow(window.hwnd());
        pump_until_quit();
    }

    HttpsTestServer server_;
    std::vector<Box> boxes_;
    std::vector<Offered> offers_;
    std::vector<std::wstring> pages_;
    std::function<int()> boxAnswer_;
    // Later by default, so a test that does not choose neither opens a page nor marks a version as
    // skipped.
    OfferChoice offerChoice_ = OfferChoice::Later;

private:
    win::MessageBoxAnswerer previousAnswerer_;
    update_ui::OfferAnswerer previousOffer_;
    win::ShellLauncher previousLauncher_;
};

TEST_F(MainWindowUpdate, TheMenuNamesTheLatestVersionSeen) {
    // Set before the window is built, because the menu is read straight after construction and no
    // check is run.
    options_->updateLatestSeen = "99.0.0";
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    EXPECT_EQ(menu_text(window.hwnd(), IDM_CHECK_UPDATES), L"Check for &Updates... (99.0.0 available)");
    close(window);
}

TEST_F(MainWindowUpdate, AManualCheckThatCannotReachTheFeedSaysSo) {
    SetEnvironmentVariableW(L"NORVO_UPDATE_FEED_URL", server_.closedPortUrl("/version.txt").c_str());
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    // The command returns as soon as the check has started. Its result arrives later as a message,
    // which is why the test has to pump.
    SendMessageW(window.hwnd(), WM_COMMAND, IDM_CHECK_UPDATES, 0);
    ASSERT_TRUE(pump_until([&] { return !boxes_.empty(); }));
    EXPECT_EQ(boxes_[0].text, "Could not check for updates.\nPlease make sure you are online and try again later.");
    EXPECT_EQ(boxes_[0].caption, "Check for Updates");
    EXPECT_TRUE(offers_.empty());
    close(window);
}

// Against a server that takes the request and never answers, Check for
// Updates says it could not check within the fetch's deadline (20 s), and
// the next check starts rather than finding one still running.
TEST_F(MainWindowUpdate, AManualCheckOfASilentServerSaysSoInTimeAndAnotherCanStart) {
    // Longer than pump_until's own 20 s, which equals the fetch's deadline and could run out just
    // before the message box appears.
    constexpr DWORD kReportedWithinMs = 25000;
    SetEnvironmentVariableW(L"NORVO_UPDATE_FEED_URL", server_.url("/silent").c_str());
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    SendMessageW(window.hwnd(), WM_COMMAND, IDM_CHECK_UPDATES, 0);
    EXPECT_EQ(window.view()->statusText(), "Checking for updates...");
    ASSERT_TRUE(pump_until([&] { return !boxes_.empty(); }, kReportedWithinMs));
    EXPECT_EQ(boxes_[0].text, "Could not check for updates.\nPlease make sure you are online and try again later.");
    // Sent again without a pause after the report. The window is then closed while this second
    // check is still waiting for the silent server.
    SendMessageW(window.hwnd(), WM_COMMAND, IDM_CHECK_UPDATES, 0);
    EXPECT_EQ(window.view()->statusText(), "Checking for updates...");
    close(window);
}

TEST_F(MainWindowUpdate, AManualCheckOfARefusedFeedSaysItWasRefusedAndWhy) {
    SetEnvironmentVariableW(L"NORVO_UPDATE_FEED_URL", server_.url("/redirect").c_str());
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    SendMessageW(window.hwnd(), WM_COMMAND, IDM_CHECK_UPDATES, 0);
    ASSERT_TRUE(pump_until([&] { return !boxes_.empty(); }));
    // The address the server redirects to stands between the two compared parts and is left open.
    EXPECT_TRUE(boxes_[0].text.starts_with("The update information was received but refused: the server sent it to "))
        << boxes_[0].text;
    EXPECT_NE(boxes_[0].text.find("which is not followed.\nNo update is offered"), std::string::npos) << boxes_[0].text;
    EXPECT_EQ(boxes_[0].caption, "Check for Updates");
    EXPECT_TRUE(offers_.empty());
    close(window);
}

TEST_F(MainWindowUpdate, AManualCheckFindingTheOwnVersionSaysItIsTheLatest) {
    serveFeed(std::string("version=") + program_version::kFull + "\nurl=https://" + kHost + "/download\n");
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    SendMessageW(window.hwnd(), WM_COMMAND, IDM_CHECK_UPDATES, 0);
    ASSERT_TRUE(pump_until([&] { return !boxes_.empty(); }));
    EXPECT_EQ(boxes_[0].text, std::string("You are running the latest version (") + program_version::kFull + ").");
    // The version seen is stored even when there is nothing to offer.
    EXPECT_EQ(options_->updateLatestSeen, program_version::kFull);
    close(window);
}

TEST_F(MainWindowUpdate, ASkippedVersionIsOfferedOnlyWhenTheUserAsks) {
    serveFeed("version=99.1.0\nurl=https://" + kHost + "/download\n");
    options_->updateSkipVersion = "99.1.0";
    options_->updateCheck = true;
    // No check on record, so the daily one is due.
    options_->updateLastCheck = 0;
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    ASSERT_TRUE(window.startDailyUpdateCheck());
    // An automatic check that skips a version shows nothing, so the stored version is the sign
    // that its result was handled. The 300 ms that follow give a wrong offer time to appear.
    ASSERT_TRUE(pump_until([&] { return options_->updateLatestSeen == "99.1.0"; }));
    pump_until([] { return false; }, 300);
    EXPECT_TRUE(offers_.empty()) << "an automatic check skips it";
    EXPECT_EQ(menu_text(window.hwnd(), IDM_CHECK_UPDATES), L"Check for &Updates... (99.1.0 available)");
    EXPECT_FALSE(window.startDailyUpdateCheck()) << "once a day";

    offerChoice_ = OfferChoice::OpenDownloadPage;
    SendMessageW(window.hwnd(), WM_COMMAND, IDM_CHECK_UPDATES, 0);
    ASSERT_TRUE(pump_until([&] { return !offers_.empty(); }));
    EXPECT_EQ(offers_[0].offer.version, "99.1.0");
    EXPECT_FALSE(offers_[0].canInstall) << "no package named";
    // No further wait is needed: the offer is answered and the page opened while one message is
    // handled, and pump_until looks at its condition between messages.
    ASSERT_EQ(pages_.size(), 1u);
    EXPECT_TRUE(pages_[0].starts_with(L"https://" + str::to_utf16(kHost) + L"/download?utm_source=corvanta-app"));
    close(window);
}

TEST_F(MainWindowUpdate, SkipThisVersionIsRemembered) {
    serveFeed("version=99.1.0\nurl=https://" + kHost + "/download\n");
    offerChoice_ = OfferChoice::SkipVersion;
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    SendMessageW(window.hwnd(), WM_COMMAND, IDM_CHECK_UPDATES, 0);
    ASSERT_TRUE(pump_until([&] { return !offers_.empty(); }));
    // The choice is stored within the same message that made the offer, so it is there once
    // offers_ is filled.
    EXPECT_EQ(options_->updateSkipVersion, "99.1.0");
    close(window);
}

TEST_F(MainWindowUpdate, AResultUnderAModalDialogWaitsUntilTheWindowIsEnabled) {
    serveFeed("version=99.1.0\nurl=https://" + kHost + "/download\n");
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    // A modal dialog disables its owner, so disabling the window gives the same state without
    // showing a dialog.
    EnableWindow(window.hwnd(), FALSE);
    SendMessageW(window.hwnd(), WM_COMMAND, IDM_CHECK_UPDATES, 0);
    // The check ends and its message is handled, but nothing is offered.
    pump_until([] { return false; }, 5000);
    EXPECT_TRUE(offers_.empty());
    // No new check is started here: the offer that follows comes from the result that was kept
    // while the window was disabled.
    EnableWindow(window.hwnd(), TRUE);
    ASSERT_TRUE(pump_until([&] { return !offers_.empty(); }));
    // A second message finds nothing waiting.
    PostMessageW(window.hwnd(), WM_APP_UPDATE_RESULT, 1, 0);
    pump_until([] { return false; }, 500);
    EXPECT_EQ(offers_.size(), 1u);
    close(window);
}

TEST_F(MainWindowUpdate, InstallingIsOfferedOnlyToTheProgramInTheInstallFolder) {
    update_testing::InstallKeyOverride key;
    // The test program plays the installed one, so its own folder is the install folder that
    // permits installing.
    const std::wstring ownFolder = update::parent_folder_of(update::own_exe_path());
    serveFeed("version=99.1.0\nurl=https://" + kHost + "/download\nmsi_url=https://" + kHost +
              "/Corvanta-99.1.0-x64.msi\nmsi_sha256=" + std::string(64, 'a') + "\n");
    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    testing_support::TempFolder elsewhere;
    // The first round stores the own folder with a trailing backslash, which must still match; the
    // second stores an unrelated folder. The offer itself is the same both times.
    for (const std::wstring& installDir : {ownFolder + L"\\", elsewhere.path().wstring()}) {
        key.set(installDir);
        // Emptied so that the wait below cannot be satisfied by the previous round's offer.
        offers_.clear();
        SendMessageW(window.hwnd(), WM_COMMAND, IDM_CHECK_UPDATES, 0);
        ASSERT_TRUE(pump_until([&] { return !offers_.empty(); }));
        EXPECT_EQ(offers_[0].canInstall, installDir == ownFolder + L"\\") << str::to_utf8(installDir);
        pump_until([] { return false; }, 200);  // the check thread has finished
    }
    close(window);
}

TEST_F(MainWindowUpdate, CancelWhileACopyRunsFromTheInstallFolderDeletesTheDownload) {
    update_testing::trust_test_root();
    update_testing::InstallKeyOverride key;
    testing_support::TempFolder installed;
    key.set(installed.path().wstring() + L"\\");
    // The recorder runs under a name other than the program's own: a copy counts by the folder it
    // runs from.
    fs::copy_file(CORVANTA_UPDATE_RECORDER, installed.path() / "job.exe");
    testing_support::ChildProcess job(L"\"" + (installed.path() / "job.exe").wstring() + L"\" --wait");
    ASSERT_TRUE(job.started());
    const std::string package = testing_support::read_file(update_testing::fixture("new.msi"));
    server_.serveFile("new.msi", package);
    // Handed straight to installUpdate, so no feed is involved and the package can come from the
    // loopback server. Its hash and signature are real, so the download passes its checks and the
    // running copy is what stops the installation.
    UpdateOffer offer;
    offer.version = "99.1.0";
    offer.url = "https://" + kHost + "/download";
    offer.msi_url = server_.urlUtf8("/files/new.msi");
    offer.msi_sha256 = update_testing::system_sha256(package);
    const std::set<std::wstring> before = download_folders();
    int asked = 0;
    // Retry at the first box makes the window look again. The job is still running, so a second
    // box follows, and Cancel there ends the attempt.
    boxAnswer_ = [&] { return ++asked == 1 ? IDRETRY : IDCANCEL; };

    MainWindow window(GetModuleHandleW(nullptr), SW_HIDE, *options_);
    // Returns when the attempt is over, with the boxes answered inside the call, so the results
    // can be checked without pumping.
    window.installUpdate(offer);

    EXPECT_EQ(asked, 2);
    for (const Box& box : boxes_)
        EXPECT_EQ(box.caption, "Install Update");
    EXPECT_EQ(download_folders(), before);
    // After the cancel the program carries on: its window is still there, and the download page
    // was not opened as a substitute.
    EXPECT_TRUE(IsWindow(window.hwnd()));
    EXPECT_TRUE(pages_.empty());
    close(window);
}

}  // namespace
