// The installing copy's mode run in-process against the signed test
// packages, with msiexec_stub in place of Windows Installer, a recorder
// copy as the installed program (its record shows the restart), and the
// boxes and pages recorded.
#include "win/update_apply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/message_box.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "update/product_host.h"
#include "update/update_fixtures.h"
#include "util/kernel_handle.h"
#include "util/shell_launch.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

const std::string kHost = product_site::kHost;
// Passes the page check, so a failed update given this address can open it.
const std::string kPage = "https://" + kHost + "/download";

// Holds copies of the strings, since the views handed to the answerer need not outlive the call.
struct Box {
    std::string text;
    std::string caption;
    UINT type = 0;
};

// Gives each test its own installed folder, download folder and package, and replaces the three
// hooks through which the code under test reaches msiexec, message boxes and the shell. A test
// arranges the folders, calls run() with commandLine(), then looks at boxes_, pages_ and the files
// left behind.
class ApplyUpdate : public testing::Test {
protected:
    static void SetUpTestSuite() { update_testing::trust_test_root(); }

    void SetUp() override {
        fs::copy_file(CORVANTA_UPDATE_RECORDER, installed_.path() / "Corvanta.exe");
        key_.set(installed_.path().wstring() + L"\\");
        package_ = download_.path() / "Corvanta-2.1.0-x64.msi";
        fs::copy_file(update_testing::fixture("new.msi"), package_);
        // Taken from the untouched package and handed over as the feed's hash. A test that swaps
        // the file later leaves this value alone, which makes the two differ.
        hash_ = update_testing::system_sha256_of_file(package_);
        // Each setter returns the hook it replaces; TearDown needs these to put the old ones back.
        previousLocator_ = update_apply::set_msiexec_locator([] { return std::wstring(CORVANTA_MSIEXEC_STUB); });
        previousAnswerer_ = win::set_message_box_answerer(
            [this](HWND owner, std::string_view text, std::string_view caption, UINT type) {
                // The installing copy has no window of its own to own the box.
                EXPECT_EQ(owner, nullptr);
                boxes_.push_back({std::string(text), std::string(caption), type});
                // Without an answer_ the box is closed with OK; tests that need Retry or Cancel
                // set one.
                return answer_ ? answer_() : IDOK;
            });
        previousLauncher_ = win::set_shell_launcher([this](const win::ShellLaunch& request) -> INT_PTR {
            EXPECT_EQ(request.verb, L"open");
            pages_.push_back(request.file);
            return launchResult_;
        });
        // A null value removes the variable, so a code left by another test cannot reach the stub,
        // which inherits this environment. Without the variable the stub exits with 0.
        SetEnvironmentVariableW(L"CORVANTA_TEST_MSIEXEC_EXIT", nullptr);
    }

    // The answerer and launcher capture this fixture, so they must be gone before it is destroyed.
    void TearDown() override {
        SetEnvironmentVariableW(L"CORVANTA_TEST_MSIEXEC_EXIT", nullptr);
        win::set_shell_launcher(previousLauncher_);
        win::set_message_box_answerer(previousAnswerer_);
        update_apply::set_msiexec_locator(previousLocator_);
    }

    // Builds the arguments in the order parse_args reads them: switch, package, hash, process id,
    // page. The paths and the page are quoted because they may hold blanks. The default id 0 hands
    // over no starter to wait for.
    std::wstring commandLine(const std::string& hash, const std::string& page, uint32_t pid = 0) const {
        return L"\"" + (download_.path() / "Corvanta-update.exe").wstring() + L"\" /apply-update \"" +
               package_.wstring() + L"\" " + str::to_utf16(hash) + L" " + std::to_wstring(pid) + L" \"" +
               str::to_utf16(page) + L"\"";
    }

    // The recorder writes its record beside itself, under its own file name with .txt added.
    fs::path restartRecord() const { return installed_.path() / "Corvanta.exe.txt"; }
    // The installed program was started again and has ended.
    bool restarted() const {
        // The order matters: before the record exists the program may not have started yet, and
        // "none runs" would be true too early. A record left from an earlier run would also count,
        // so remove it before running again.
        return update_testing::wait_for_record(restartRecord()) &&
               update_testing::wait_until_none_runs_from(installed_.path());
    }
    // Written when the stub runs, so a missing log means that msiexec was not started.
    fs::path installLog() const { return download_.path() / "install.log"; }

    TempFolder installed_;
    TempFolder download_;
    // Declared after the folders and so destroyed before them: the key does not outlast the folder
    // it names.
    update_testing::InstallKeyOverride key_;
    fs::path package_;
    std::string hash_;
    std::vector<Box> boxes_;
    std::vector<std::wstring> pages_;
    std::function<int()> answer_;
    // What the shell launcher reports. As with ShellExecute, a value above 32 means success, so 42
    // is a page that opened.
    INT_PTR launchResult_ = 42;

private:
    update_apply::MsiexecLocator previousLocator_;
    win::MessageBoxAnswerer previousAnswerer_;
    win::ShellLauncher previousLauncher_;
};

// Runs the whole update once for each exit code of the stub. 0 and 3010 count as installed, 3010
// with a notice; 1602 and 1223 are both reported as cancelled; 1603 stands for a failure, the one
// case here that opens the page.
TEST_F(ApplyUpdate, EachInstallerOutcomeEndsAsItShould) {
    struct Case {
        const char* code;
        int result;
        std::string box;  // empty: none
        bool pageOpened;
    };
    const std::string logPath = str::to_utf8((download_.path() / "install.log").wstring());
    // The program that started the installing copy has already ended.
    testing_support::ChildProcess starter(L"\"" + std::wstring(CORVANTA_UPDATE_RECORDER) + L"\"", download_.path());
    // Its id goes into each run below, which therefore has no live starter to wait for.
    ASSERT_EQ(starter.waitForExit(), 0u);
    const Case cases[] = {
        {"0", 0, "", false},
        {"3010", 0, "The update is installed. Please restart Windows to complete it.", false},
        {"1602", 1, "The update was cancelled; nothing was changed.", false},
        {"1223", 1, "The update was cancelled; nothing was changed.", false},
        {"1603", 1,
         "The update could not be installed (Windows Installer error 1603). Nothing was changed.\n\nDetails: " +
             logPath + "\n\nThe download page opens instead.",
         true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.code);
        // A run that reaches msiexec removes the package afterwards, so each case after the first
        // needs a new copy.
        if (!fs::exists(package_))
            fs::copy_file(update_testing::fixture("new.msi"), package_);
        // Without these removals a log or record from the case before would satisfy the checks
        // below even if nothing was installed or restarted. Removing a file that does not exist is
        // no error.
        fs::remove(installLog());
        fs::remove(restartRecord());
        boxes_.clear();
        pages_.clear();
        SetEnvironmentVariableA("CORVANTA_TEST_MSIEXEC_EXIT", item.code);

        EXPECT_EQ(update_apply::run(commandLine(hash_, kPage, starter.id())), item.result);

        if (item.box.empty()) {
            EXPECT_TRUE(boxes_.empty());
        } else {
            // ASSERT, because the next lines read boxes_[0]. On failure it leaves the whole test,
            // not just this case.
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].text, item.box);
            EXPECT_EQ(boxes_[0].caption, "Corvanta Update");
        }
        EXPECT_EQ(pages_.size(), item.pageOpened ? 1u : 0u);
        // The package goes whatever the installer's outcome; runs that stop before msiexec, as in
        // the tests further down, can leave it in place.
        EXPECT_FALSE(fs::exists(package_));
        // msiexec found the package readable but could neither change nor delete it.
        EXPECT_EQ(testing_support::read_file(installLog()), "package readable, not written, not deleted\n");
        // This also waits for the restarted program to end, so the next case starts with nothing
        // running from the installed folder.
        EXPECT_TRUE(restarted()) << "the installed program was not started again";
    }
}

// The id handed over names the program that started the installing copy; by
// the time the copy looks, a process started after it may have that id (ids
// are given out again). It is not waited for, and the copy's log, kept beside
// the installer's, says so.
TEST_F(ApplyUpdate, AProcessStartedAfterTheInstallingCopyIsNotWaitedFor) {
    // Kept in the download folder: a process running from the installed folder would count as
    // another copy and bring up the Retry box.
    const fs::path younger = download_.path() / "younger.exe";
    fs::copy_file(CORVANTA_UPDATE_RECORDER, younger);
    testing_support::ChildProcess process(L"\"" + younger.wstring() + L"\" --wait", download_.path());
    ASSERT_TRUE(process.started());
    // The record proves that the process is up before its id is used.
    ASSERT_TRUE(update_testing::wait_for_record(download_.path() / "younger.exe.txt"));

    // This test process plays the installing copy, and it was created before younger.exe.
    EXPECT_EQ(update_apply::run(commandLine(hash_, kPage, process.id())), 0);

    const std::string log = testing_support::read_file(download_.path() / "apply-update.log");
    const std::string id = std::to_string(process.id());
    EXPECT_NE(log.find("process " + id + " started after this copy"), std::string::npos) << log;
    EXPECT_NE(log.find("msiexec exit code 0"), std::string::npos) << log;
    EXPECT_NE(log.find("started again as process"), std::string::npos) << log;
    // A timeout of 0 only looks at the state: the process is still running although run() has
    // returned.
    EXPECT_EQ(process.waitForExit(0), static_cast<DWORD>(STILL_ACTIVE)) << "not waited for";
    EXPECT_TRUE(restarted());
}

// Checks the comparison behind the test above on its own, with three processes created in a known
// order: this one, then first, then second.
TEST(ApplyUpdateStarter, OnlyAProcessCreatedEarlierCountsAsStartedBefore) {
    TempFolder folder;
    for (const char* name : {"first.exe", "second.exe"})
        fs::copy_file(CORVANTA_UPDATE_RECORDER, folder.path() / name);
    testing_support::ChildProcess first(L"\"" + (folder.path() / "first.exe").wstring() + L"\" --wait");
    testing_support::ChildProcess second(L"\"" + (folder.path() / "second.exe").wstring() + L"\" --wait");
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());
    // Limited query access is enough to read a process's creation time.
    const KernelHandle a(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, first.id()));
    const KernelHandle b(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, second.id()));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(update_apply::started_before(GetCurrentProcess(), a.get()));
    EXPECT_TRUE(update_apply::started_before(a.get(), b.get()));
    EXPECT_FALSE(update_apply::started_before(b.get(), a.get()));
    // The comparison is strict, so a process does not count as started before itself. A null
    // handle gives false as well, which means that a starter whose time is unknown is not waited
    // for.
    EXPECT_FALSE(update_apply::started_before(a.get(), a.get()));
    EXPECT_FALSE(update_apply::started_before(nullptr, a.get())) << "no time to compare";
}

TEST_F(ApplyUpdate, AChangedPackageIsNeverInstalled) {
    fs::remove(package_);
    fs::copy_file(update_testing::fixture("new-changed.msi"), package_);
    // Computed here so that the message can be checked for the hash of the file actually found,
    // next to the expected one.
    const std::string changed = update_testing::system_sha256_of_file(package_);

    EXPECT_EQ(update_apply::run(commandLine(hash_, kPage)), 1);

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "The downloaded installer did not pass its check (SHA-256 " + changed +
                                  " does not match the feed's " + hash_ +
                                  "), so nothing was installed.\n\nThe download page opens instead.");
    EXPECT_EQ(pages_, std::vector<std::wstring>{str::to_utf16(kPage)});
    // The check comes before msiexec: no log was written, yet the installed program is started
    // again.
    EXPECT_FALSE(fs::exists(installLog()));
    EXPECT_TRUE(restarted());
}

TEST_F(ApplyUpdate, WithoutTheInstallKeyNothingIsInstalled) {
    key_.remove();
    EXPECT_EQ(update_apply::run(commandLine(hash_, kPage)), 1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text,
              "Corvanta is not installed with its installer here, so the update was not installed.\n\nThe "
              "download page opens instead.");
    EXPECT_EQ(pages_.size(), 1u);
    EXPECT_FALSE(fs::exists(installLog()));
    // The run stopped before msiexec, and the package is still there.
    EXPECT_TRUE(fs::exists(package_));
}

TEST_F(ApplyUpdate, WaitsWithRetryUntilNoOtherCopyRuns) {
    // The name differs from the installed program's; running from its folder is enough to count as
    // another copy.
    fs::copy_file(CORVANTA_UPDATE_RECORDER, installed_.path() / "job.exe");
    // Optional, so that the answer below can end the process in the middle of run() by destroying
    // it.
    std::optional<testing_support::ChildProcess> job;
    job.emplace(L"\"" + (installed_.path() / "job.exe").wstring() + L"\" --wait");
    ASSERT_TRUE(job->started());
    ASSERT_TRUE(update_testing::wait_for_record(installed_.path() / "job.exe.txt"));
    int asked = 0;
    answer_ = [&] {
        // The first Retry changes nothing, so the box comes back. The second ends the job before
        // answering, the next look finds no copy running, and the installation goes on: two boxes
        // in all.
        if (++asked == 2)
            job.reset();  // the user closes the job, then retries
        return IDRETRY;
    };

    EXPECT_EQ(update_apply::run(commandLine(hash_, kPage)), 0);

    EXPECT_EQ(asked, 2);
    for (const Box& box : boxes_) {
        EXPECT_EQ(box.text,
                  "Other Corvanta windows or command-line jobs are still running. Please close them, then choose "
                  "Retry.");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONWARNING | MB_RETRYCANCEL));
    }
    EXPECT_TRUE(fs::exists(installLog()));
}

TEST_F(ApplyUpdate, CancelWhileAnotherCopyRunsRestartsWithoutInstalling) {
    fs::copy_file(CORVANTA_UPDATE_RECORDER, installed_.path() / "job.exe");
    testing_support::ChildProcess job(L"\"" + (installed_.path() / "job.exe").wstring() + L"\" --wait");
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(update_testing::wait_for_record(installed_.path() / "job.exe.txt"));
    answer_ = [] { return IDCANCEL; };

    // Cancelling gives the same result as a failure, 1, but opens no page and shows no second box.
    EXPECT_EQ(update_apply::run(commandLine(hash_, kPage)), 1);
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(pages_.empty());
    EXPECT_TRUE(fs::exists(package_));
    EXPECT_FALSE(fs::exists(installLog()));
    // The job still runs from the folder: the record alone tells the restart.
    EXPECT_TRUE(update_testing::wait_for_record(restartRecord()));
}

TEST_F(ApplyUpdate, PagesOffTheProductHostAreNeverOpened) {
    // Without the key each run fails early, at a point where an acceptable page would be opened.
    key_.remove();
    const std::string pages[] = {"http://" + kHost + "/download", "https://elsewhere.example/download",
                                 "https://" + kHost + "@elsewhere.example/", "https://" + kHost + ":8443/"};
    for (const std::string& page : pages) {
        boxes_.clear();
        EXPECT_EQ(update_apply::run(commandLine(hash_, page)), 1) << page;
        ASSERT_EQ(boxes_.size(), 1u);
        // The message must not promise a page that will not open, so that sentence is left out as
        // well.
        EXPECT_EQ(boxes_[0].text.find("download page"), std::string::npos) << page;
    }
    // Not cleared inside the loop, so this covers all four addresses.
    EXPECT_TRUE(pages_.empty());
}

TEST_F(ApplyUpdate, APageReachesTheShellIntactAndAFailedOpenGivesItsAddress) {
    key_.remove();
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the c of "chargement" would become part of \xA9. In UTF-8, C3 A9 is U+00E9, which the shell
    // must receive as one UTF-16 unit.
    const std::string page = "https://" + kHost +
                             "/t\xC3\xA9l\xC3\xA9"
                             "chargement?v=2.1.0";
    EXPECT_EQ(update_apply::run(commandLine(hash_, page)), 1);
    EXPECT_EQ(pages_,
              std::vector<std::wstring>{L"https://" + str::to_utf16(kHost) + L"/t\u00e9l\u00e9chargement?v=2.1.0"});

    boxes_.clear();
    // SE_ERR_NOASSOC is 31, not above 32, so the open counts as failed. The launcher reads this
    // member at each call and needs no replacing.
    launchResult_ = SE_ERR_NOASSOC;
    EXPECT_EQ(update_apply::run(commandLine(hash_, page)), 1);
    // The first box tells why nothing was installed, the second gives the address that could not
    // be opened.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[1].text.find(page), std::string::npos) << boxes_[1].text;
}

TEST(ApplyUpdateArguments, OnlyAPackageAndAFullHashAreAccepted) {
    const std::string hash(64, 'a');
    const std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
    // Refused in turn: no process id, a hash of 63 digits, 64 characters of which one is not a hex
    // digit, an empty package path, and no switch.
    EXPECT_FALSE(update_apply::parse_args(L"x.exe /apply-update a.msi " + str::to_utf16(hash)));
    EXPECT_FALSE(update_apply::parse_args(L"x.exe /apply-update a.msi " + str::to_utf16(hash.substr(1)) + L" 0"));
    EXPECT_FALSE(update_apply::parse_args(L"x.exe /apply-update a.msi " + str::to_utf16(hash.substr(1)) + L"g 0"));
    EXPECT_FALSE(update_apply::parse_args(L"x.exe /apply-update \"\" " + str::to_utf16(hash) + L" 0"));
    EXPECT_FALSE(update_apply::parse_args(L"x.exe a.msi " + str::to_utf16(hash) + L" 0"));

    // Accepted although another argument comes first, the switch is in mixed case and the path
    // holds a blank. The hash comes back in lower case, and the id is read up to the first
    // character that is not a digit, so 123abc gives 123.
    const auto parsed =
        update_apply::parse_args(L"x.exe other /APPLY-update \"C:\\d l\\a.msi\" " + str::to_utf16(upper) +
                                 L" 123abc \"https://" + str::to_utf16(kHost) + L"/p\"");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->msiPath, L"C:\\d l\\a.msi");
    EXPECT_EQ(parsed->sha256, "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
    EXPECT_EQ(parsed->pid, 123u);
    EXPECT_EQ(parsed->pageUrl, "https://" + kHost + "/p");

    // A page that fails the check does not make the arguments invalid; it is dropped and pageUrl
    // stays empty.
    struct PageCase {
        std::string page;
        std::string kept;
    };
    const PageCase pages[] = {
        {"http://" + kHost + "/p", ""},
        {"https://evil.example/p", ""},
        {"https://www." + kHost + "/p", "https://www." + kHost + "/p"},
        {"", ""},
    };
    for (const PageCase& item : pages) {
        const auto args = update_apply::parse_args(L"x.exe /apply-update a.msi " + str::to_utf16(hash) + L" x \"" +
                                                   str::to_utf16(item.page) + L"\"");
        ASSERT_TRUE(args) << item.page;
        EXPECT_EQ(args->pageUrl, item.kept) << item.page;
        // The id was given as x, which has no leading digits and reads as 0 rather than as an
        // error.
        EXPECT_EQ(args->pid, 0u);
    }
    // Bad arguments end at once, without a box.
    EXPECT_EQ(update_apply::run(L"x.exe /apply-update a.msi abc 0"), 3);
}

// Starts the real program with nothing beside it. Exit code 3, the same as run() gives for these
// arguments, shows that it loaded without files from its usual folder and got as far as reading
// its command line.
TEST(ApplyUpdateProgram, RunsAloneFromAnEmptyFolder) {
    TempFolder folder;
    const fs::path copy = folder.path() / "Corvanta-update.exe";
    fs::copy_file(CORVANTA_EXE, copy);
    testing_support::ChildProcess program(L"\"" + copy.wstring() + L"\" /apply-update a.msi abc 0", folder.path());
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.waitForExit(), 3u);
}

}  // namespace
