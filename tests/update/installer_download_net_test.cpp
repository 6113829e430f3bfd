// Downloads from the loopback TLS server: the package checked after it
// arrived, the folder removed on every failure, the progress dialog closing
// itself and its Cancel stopping the transfer.
#include "win/update_installer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "support/temp_folder.h"
#include "update/https_test_server.h"
#include "update/update_fixtures.h"
#include "util/str.h"
#include "util/system_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::HttpsTestServer;

// Collects bare folder names, not paths, so sets taken at different moments can be compared and a
// name joined to the temporary folder again. If that folder cannot be opened, the iterator built
// with the error code is already at its end and the set is empty.
std::set<std::wstring> download_folders() {
    std::error_code error;
    const fs::path temp(win::system_temp_folder(error));
    std::set<std::wstring> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp, error)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.starts_with(update_ui::kDownloadFolderPrefix))
            names.insert(name);
    }
    return names;
}

// A download folder that is not among `before` holds a file with bytes in it.
// Read from the folder's listing: the download keeps its file open unshared.
bool bytes_arrived(const std::set<std::wstring>& before) {
    std::error_code error;
    const fs::path temp(win::system_temp_folder(error));
    for (const std::wstring& name : download_folders()) {
        if (before.contains(name))
            continue;
        // Sizes come from the directory entries, so no file is opened and the download's exclusive
        // handle does not get in the way.
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW((temp / name / L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        bool any = false;
        do {
            // The search also returns "." and "..", which carry the directory attribute and so do
            // not count. The size is split into two 32-bit halves: a file of exactly 4 GiB has a
            // low half of 0, so both are looked at.
            any = any || (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                          (found.nFileSizeLow != 0 || found.nFileSizeHigh != 0));
        } while (!any && FindNextFileW(search, &found));
        FindClose(search);
        if (any)
            return true;
    }
    return false;
}

class InstallerDownloadNet : public testing::Test {
protected:
    static void SetUpTestSuite() { update_testing::trust_test_root(); }

    // The hash is taken from the very bytes the server hands out, by the test helper rather than
    // by the code under test.
    void SetUp() override {
        ASSERT_TRUE(server_.ready());
        package_ = testing_support::read_file(update_testing::fixture("new.msi"));
        server_.serveFile("new.msi", package_);
        hash_ = update_testing::system_sha256(package_);
    }

    // run_download expects the folder to exist and both paths to be filled in, so they are
    // prepared here. The caller keeps its own reference and can read the result after the download
    // is over.
    std::shared_ptr<update_ui::DownloadJob> new_job() {
        auto job = std::make_shared<update_ui::DownloadJob>();
        const std::optional<std::wstring> folder = update_ui::make_download_folder();
        EXPECT_TRUE(folder);
        job->folder = folder.value_or(L"");
        job->msiPath = job->folder + L"\\Corvanta-2.1.0-x64.msi";
        return job;
    }

    // The path selects the server's behaviour, such as a served file or a slow body. The hash is
    // that of new.msi whatever the path is.
    UpdateOffer offer(const std::string& path) const {
        UpdateOffer result;
        result.version = "2.1.0";
        result.url = "https://example.test/";
        result.msi_url = server_.urlUtf8(path);
        result.msi_sha256 = hash_;
        return result;
    }

    HttpsTestServer server_;
    std::string package_;
    std::string hash_;
};

TEST_F(InstallerDownloadNet, AFinishedDownloadKeepsItsFolderAndEveryFailureRemovesIt) {
    struct Case {
        std::string path;
        std::string hash;  // empty: the package's own
        bool succeeded;
        std::string error;
    };
    // Has the 64 digits of a SHA-256 in hex, so the refusal comes from the comparison and not from
    // a malformed value.
    const std::string wrongHash(64, '0');
    // 67108865 is 64 * 1048576 + 1, one byte more than 64 MiB, and is refused for its size. An
    // empty hash is replaced by the fixture's, so in the last two cases the wrong hash is not what
    // fails.
    const Case cases[] = {
        {"/files/new.msi", "", true, ""},
        {"/files/new.msi", wrongHash, false,
         "SHA-256 " + update_testing::system_sha256(package_) + " does not match the feed's " + wrongHash},
        {"/status/404", "", false, "the download failed"},
        {"/bytes/67108865", "", false, "the download is larger than any installer"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.path);
        const auto job = new_job();
        // Runs on this thread and has finished on return, which is why the result can be checked
        // without waiting.
        update_ui::run_download(job, server_.url(item.path), item.hash.empty() ? hash_ : item.hash);
        std::lock_guard lock(job->mutex);
        EXPECT_TRUE(job->finished);
        EXPECT_EQ(job->succeeded, item.succeeded);
        EXPECT_EQ(job->error, item.error);
        // The folder outlives the call exactly when the download succeeded; from then on the
        // caller has to discard it.
        EXPECT_EQ(fs::exists(job->folder), item.succeeded);
        if (item.succeeded) {
            EXPECT_EQ(testing_support::read_file(job->msiPath), package_);
            InstallerDownload{job->folder, job->msiPath}.discard();
        }
    }
}

TEST_F(InstallerDownloadNet, TheProgressDialogClosesWhenTheCheckedPackageIsThere) {
    std::string error;
    // Starts as true so that the check below shows the call itself cleared it.
    bool cancelled = true;
    const std::optional<InstallerDownload> download =
        update_ui::download_installer(nullptr, offer("/files/new.msi"), error, cancelled);
    ASSERT_TRUE(download) << error;
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(fs::path(download->msiPath).filename(), L"Corvanta-2.1.0-x64.msi");
    EXPECT_EQ(testing_support::read_file(download->msiPath), package_);
    download->discard();
    EXPECT_FALSE(fs::exists(download->folder));
}

// The progress dialog of this process, once it shows.
HWND find_progress_dialog() {
    // A lambda with captures cannot become the callback EnumWindows takes, so the result travels
    // through its LPARAM.
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            wchar_t title[64] = {};
            GetWindowTextW(window, title, 64);
            // The process id keeps out a dialog with the same title from another process, such as
            // a test run in parallel.
            if (pid == GetCurrentProcessId() && std::wstring(title) == L"Install Update" && IsWindowVisible(window)) {
                reinterpret_cast<Search*>(data)->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST_F(InstallerDownloadNet, CancelStopsATricklingDownloadAndRemovesItsFolder) {
    // Taken before the download starts, so folders left by others are neither mistaken for this
    // one nor expected to go.
    const std::set<std::wstring> before = download_folders();
    std::atomic<bool> clicked{false};
    // download_installer does not return until its dialog closes, so the click has to come from a
    // second thread. It looks for the dialog up to 200 times, 100 ms apart: about 20 s.
    std::thread user([&] {
        for (int i = 0; i < 200 && !clicked; ++i) {
            Sleep(100);
            if (HWND dialog = find_progress_dialog()) {
                // Cancelled in the body, once some of it is on disk.
                for (int wait = 0; wait < 200 && !bytes_arrived(before); ++wait)
                    Sleep(100);
                // Sent, not posted: the dialog has handled the click before clicked is set.
                SendMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
                clicked = true;
            }
        }
    });
    std::string error;
    bool cancelled = false;
    const std::optional<InstallerDownload> download =
        update_ui::download_installer(nullptr, offer("/trickle-body"), error, cancelled);
    // Joined before any assertion that can leave the test, because destroying a thread that is
    // still joinable ends the process.
    user.join();
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(download);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(error, "");
    // The download thread stops after its current piece and removes the folder.
    std::set<std::wstring> after;
    // download_installer can return before the folder is gone, so the removal gets up to 100 * 100
    // ms, about 10 s.
    for (int i = 0; i < 100; ++i) {
        after = download_folders();
        if (after == before)
            break;
        Sleep(100);
    }
    EXPECT_EQ(after, before);
}

}  // namespace
