// The download's pieces that need no server: names, progress texts, the
// download folder and its removal (never through a link), the start-up
// clean-up and the hand-over to the installing copy.
#include "win/update_installer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/windows/installer_trust_win.h"
#include "support/temp_folder.h"
#include "support/wine.h"
#include "update/folder_link.h"
#include "update/update_fixtures.h"
#include "util/system_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

fs::path temp_folder() {
    std::error_code error;
    return fs::path(win::system_temp_folder(error));
}

// Binary mode leaves a carriage return at the end of a line, where it would fail a comparison. A
// file that cannot be opened gives no lines.
std::vector<std::string> read_lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(UpdateNames, VersionTagKeepsDigitsAndPoints) {
    // Characters other than digits and points are dropped and the rest closes up: "2.1.0-rc1"
    // loses "-rc" and its last 1 lands behind the 0, giving "2.1.01". Repeated points stay as they
    // are. With nothing left the tag is "new".
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"2.1.0", L"2.1.0"}, {"2.1.0-rc1", L"2.1.01"}, {"beta", L"new"}, {"", L"new"}, {"v3..4 x", L"3..4"},
    };
    for (const auto& [version, tag] : cases)
        EXPECT_EQ(update_ui::version_tag(version), tag) << version;
}

TEST(DownloadProgressView, TextsAndBarFollowTheCounters) {
    struct Case {
        uint64_t done;
        uint64_t total;
        int32_t phase;
        const wchar_t* text;
        bool marquee;
        int position;
    };
    // The position counts thousandths: 1 of 4 MB gives 250, and 5 of 4 MB is held at 1000 although
    // the text still says 5.0. A total of 0 means the size is unknown, so the text leaves it out
    // and the bar runs as a marquee. Phase 1 replaces the text and goes back to the marquee even
    // with full counters.
    const Case cases[] = {
        {0, 0, 0, L"Downloading... 0.0 MB", true, 0},
        {3 * 1048576 + 524288, 0, 0, L"Downloading... 3.5 MB", true, 0},
        {1048576, 4 * 1048576, 0, L"Downloading... 1.0 of 4.0 MB", false, 250},
        {4 * 1048576, 4 * 1048576, 0, L"Downloading... 4.0 of 4.0 MB", false, 1000},
        {5 * 1048576, 4 * 1048576, 0, L"Downloading... 5.0 of 4.0 MB", false, 1000},
        {64ull * 1048576, 64ull * 1048576, 1, L"Checking the installer...", true, 0},
    };
    for (const Case& item : cases) {
        const update_ui::ProgressView view = update_ui::progress_view(item.done, item.total, item.phase);
        EXPECT_EQ(view.text, item.text);
        EXPECT_EQ(view.marquee, item.marquee);
        // With a marquee the position has no meaning and is not compared.
        if (!item.marquee) {
            EXPECT_EQ(view.position, item.position);
        }
    }
    // 104857 / 1048576 is just below 0.1, so this tells rounding from cutting off, which would
    // give 0.0.
    EXPECT_EQ(update_ui::format_mb(104857), L"0.1");
}

TEST(DownloadFolder, EachIsNewInTheSystemTemporaryFolder) {
    const std::optional<std::wstring> first = update_ui::make_download_folder();
    const std::optional<std::wstring> second = update_ui::make_download_folder();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const std::wstring& folder : {*first, *second}) {
        const fs::path path(folder);
        EXPECT_TRUE(fs::is_directory(path));
        // Compared as folders and not as text, since the same folder can be spelled in more than
        // one way.
        EXPECT_TRUE(update::same_folder(path.parent_path().wstring(), temp_folder().wstring()));
        const std::wstring name = path.filename().wstring();
        // The prefix "Corvanta-update-" has 16 characters and is followed by 16 lowercase hex
        // digits. The search two lines below starts at index 16 to look at those digits alone.
        ASSERT_EQ(name.size(), 16u + 16u);
        EXPECT_EQ(name.substr(0, 16), L"Corvanta-update-");
        EXPECT_EQ(name.find_first_not_of(L"0123456789abcdef", 16), std::wstring::npos);
        // x.msi was never written: a missing package does not keep discard from removing the
        // folder.
        InstallerDownload{folder, folder + L"\\x.msi"}.discard();
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(DownloadFolder, DiscardNeverFollowsALink) {
    TempFolder sibling;
    testing_support::write_file(sibling.path() / "keep.txt", "keep");
    const std::optional<std::wstring> folder = update_ui::make_download_folder();
    ASSERT_TRUE(folder);
    const fs::path path(*folder);
    testing_support::write_file(path / "Corvanta-2.1.0-x64.msi", "package");
    fs::create_directories(path / "inner");
    testing_support::write_file(path / "inner" / "install.log", "log");
    // The link sits one level down, so the removal meets it while working through a subfolder and
    // not at the top.
    ASSERT_TRUE(update_testing::make_folder_link(sibling.path(), path / "inner" / "link"));
    // Shows that the link really leads to the sibling; otherwise the surviving keep.txt would
    // prove nothing.
    ASSERT_TRUE(fs::exists(path / "inner" / "link" / "keep.txt"));

    InstallerDownload{*folder, (path / "Corvanta-2.1.0-x64.msi").wstring()}.discard();

    EXPECT_EQ(testing_support::read_file(sibling.path() / "keep.txt"), "keep");
    // The files go even where the link cannot be removed and the folders around it have to stay.
    EXPECT_FALSE(fs::exists(path / "Corvanta-2.1.0-x64.msi"));
    EXPECT_FALSE(fs::exists(path / "inner" / "install.log"));
    if (!testing_support::running_under_wine()) {
        EXPECT_FALSE(fs::exists(path));
    }
    // Wine cannot remove the link: the host does, then the folders go.
    update_testing::remove_folder_link(path / "inner" / "link");
    // An empty package path is accepted. Where the first discard already removed everything, this
    // one finds no folder and changes nothing.
    InstallerDownload{*folder, {}}.discard();
    EXPECT_FALSE(fs::exists(path));
}

TEST(PruneStaleDownloads, RemovesOnlyOurFoldersOlderThanAnHour) {
    TempFolder outside;
    testing_support::write_file(outside.path() / "keep.txt", "keep");
    const std::optional<std::wstring> recent = update_ui::make_download_folder();
    const std::optional<std::wstring> stale = update_ui::make_download_folder();
    ASSERT_TRUE(recent && stale);
    testing_support::write_file(fs::path(*recent) / "a.msi", "a");
    testing_support::write_file(fs::path(*stale) / "b.msi", "b");
    // The name carries the download prefix, so the clean-up cannot pass over the link by its name
    // alone. The process id keeps test runs side by side apart.
    const fs::path link = temp_folder() / (L"Corvanta-update-link" + std::to_wstring(GetCurrentProcessId()));
    ASSERT_TRUE(update_testing::make_folder_link(outside.path(), link));
    // 59 and 61 minutes lie on either side of the hour. The ageing comes after the files are
    // written, because adding an entry to a folder renews its time of last change.
    ASSERT_TRUE(update_testing::age_folder(*recent, 59));
    ASSERT_TRUE(update_testing::age_folder(*stale, 61));
    // The target is aged too: code that read the time through the link would take it for a stale
    // folder.
    ASSERT_TRUE(update_testing::age_folder(outside.path(), 61));

    update_ui::prune_stale_downloads();

    EXPECT_TRUE(fs::exists(fs::path(*recent) / "a.msi"));
    EXPECT_FALSE(fs::exists(*stale));
    EXPECT_TRUE(fs::exists(link / "keep.txt"));
    EXPECT_EQ(testing_support::read_file(outside.path() / "keep.txt"), "keep");
    // The clean-up left the link and the recent folder in place, so the test removes both itself.
    update_testing::remove_folder_link(link);
    InstallerDownload{*recent, {}}.discard();
}

// Swaps the program that start_apply copies for the recorder, which writes its working folder and
// arguments to a text file beside itself. The tests read that file to see what was started.
class StartApply : public testing::Test {
protected:
    void SetUp() override {
        // The source is shared by the whole process, so the previous one is kept and put back in
        // TearDown.
        previous_ = update_ui::set_helper_source([] { return std::wstring(CORVANTA_UPDATE_RECORDER); });
    }
    void TearDown() override { update_ui::set_helper_source(previous_); }

    update_ui::HelperSource previous_;
    TempFolder folder_;
};

TEST_F(StartApply, StartsTheCopyWithItsArgumentsInTheDownloadFolder) {
    const std::wstring msi = (folder_.path() / "Corvanta-2.1.0-x64.msi").wstring();
    // No package is written at this path; start_apply passes the path on and succeeds without the
    // file.
    const InstallerDownload download{folder_.path().wstring(), msi};
    UpdateOffer offer;
    offer.version = "2.1.0";
    offer.msi_sha256 = std::string(64, 'a');
    struct Case {
        std::string page;
        std::string expected;
    };
    // The two bytes C3 BC are one character in UTF-8 and must survive the way through a wide
    // command line. A page with a quote, which could end a quoted argument early, arrives as an
    // empty argument. It is not left out, so the record keeps its six lines.
    const Case cases[] = {
        {"https://example.test/download?x=1&y=\xC3\xBC", "https://example.test/download?x=1&y=\xC3\xBC"},
        {"https://example.test/a\"b", ""},
        {"", ""},
    };
    for (const Case& item : cases) {
        // start_apply refuses when the copy exists, as the end of this test shows, so the previous
        // round's copy has to go. An old record would satisfy wait_for_record before the new copy
        // had run.
        fs::remove(folder_.path() / "Corvanta-update.exe");
        fs::remove(folder_.path() / "Corvanta-update.exe.txt");
        ASSERT_TRUE(update_ui::start_apply(download, offer, item.page));
        const fs::path record = folder_.path() / "Corvanta-update.exe.txt";
        ASSERT_TRUE(update_testing::wait_for_record(record));
        // Windows does not delete the file of a running program, so the copy must have ended
        // before the next round removes it.
        ASSERT_TRUE(update_testing::wait_until_none_runs_from(folder_.path()));
        const std::vector<std::string> lines = read_lines(record);
        ASSERT_EQ(lines.size(), 6u) << item.page;
        // The working folder is compared by identity, since the recorder may see it spelled
        // differently.
        EXPECT_TRUE(fs::equivalent(fs::path(lines[0]), folder_.path()));
        EXPECT_EQ(lines[1], "/apply-update");
        EXPECT_EQ(fs::path(lines[2]), fs::path(msi));
        EXPECT_EQ(lines[3], offer.msi_sha256);
        EXPECT_EQ(lines[4], std::to_string(GetCurrentProcessId()));
        EXPECT_EQ(lines[5], item.expected);
    }
    // The copy is already there: nothing is started.
    fs::remove(folder_.path() / "Corvanta-update.exe.txt");
    // The last round's copy was left in place for this call; just its record was removed, so a new
    // one would be noticed.
    EXPECT_FALSE(update_ui::start_apply(download, offer, ""));
    // A copy started all the same would be running now, or would have ended
    // after renaming its record into place: neither is there.
    EXPECT_TRUE(update::running_copies(folder_.path().wstring()).empty());
    EXPECT_FALSE(fs::exists(folder_.path() / "Corvanta-update.exe.txt"));
}

}  // namespace
