#pragma once
// The window's half of installing an update: the offer, the download of the
// package into a fresh temporary folder behind a progress dialog and its
// check, the clean-up of abandoned downloads, and the hand-over to a copy of
// the program that installs the package while this one ends.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/windows/http_fetch_win.h"

struct UpdateOffer {
    std::string version;
    std::string url;  // the download page
    std::string notes;
    std::string msi_url;     // empty when the feed named no package
    std::string msi_sha256;  // 64 lower-case hex digits, empty with msi_url
};

enum class OfferChoice : int {
    Install = 0,
    OpenDownloadPage = 1,
    Later = 2,
    SkipVersion = 3,
};

// A downloaded and checked package; nothing holds it open.
struct InstallerDownload {
    std::wstring folder;
    std::wstring msiPath;

    // Removes the folder with everything in it, never following a link.
    void discard() const;
};

namespace update_ui {

// Button ids of the offer.
inline constexpr int kOfferPrimaryButton = 1001;
inline constexpr int kOfferLaterButton = 1002;
inline constexpr int kOfferSkipButton = 1003;
// Folder and file names in the temporary folder.
inline constexpr wchar_t kDownloadFolderPrefix[] = L"Corvanta-update-";
inline constexpr wchar_t kHelperName[] = L"Corvanta-update.exe";
inline constexpr int kDownloadFolderAttempts = 8;
// Download folders older than this are removed at start-up.
inline constexpr std::chrono::seconds kStaleDownloadAge{3600};
// The progress bar's range when the length is known.
inline constexpr int kProgressRange = 1000;

// The state one download shares between the UI thread and its thread.
struct DownloadJob {
    net::DownloadProgress progress;
    std::atomic<int32_t> phase{0};  // 0 downloading, 1 checking the package
    std::mutex mutex;
    // Guarded by mutex:
    bool finished = false;
    bool abandoned = false;  // the dialog closed before the outcome was there
    bool succeeded = false;
    std::string error;
    // Set before the thread starts, then only read:
    std::wstring folder;
    std::wstring msiPath;
};

// What the progress dialog's callback keeps.
struct DownloadDialogState {
    std::shared_ptr<DownloadJob> job;
    bool closedByProgram = false;
    bool userCancelled = false;
    bool marquee = true;
    std::wstring lastText;
};

// What the progress dialog shows for the counters.
struct ProgressView {
    std::wstring text;
    bool marquee = true;
    int position = 0;  // 0..kProgressRange when not a marquee
};
ProgressView progress_view(uint64_t bytesDone, uint64_t bytesTotal, int32_t phase);

OfferChoice show_offer(HWND parent, const UpdateOffer& offer, bool canInstall);

// Downloads and checks the offer's package. Empty on failure, with `error`
// set, or on cancellation, with `cancelled` set.
std::optional<InstallerDownload> download_installer(HWND parent, const UpdateOffer& offer, std::string& error,
                                                    bool& cancelled);

// Starts the installing copy of the program from the download folder.
bool start_apply(const InstallerDownload& download, const UpdateOffer& offer, const std::string& pageUrl);

// Removes download folders of earlier runs that are an hour old.
void prune_stale_downloads();

std::wstring version_tag(const std::string& version);
std::optional<std::wstring> make_download_folder();
// The download thread's body.
void run_download(const std::shared_ptr<DownloadJob>& job, const std::wstring& url, const std::string& sha256);
HRESULT CALLBACK progress_callback(HWND dialog, UINT notification, WPARAM wParam, LPARAM lParam, LONG_PTR data);
std::wstring format_mb(uint64_t bytes);

// Tests answer the offer through this instead of showing it; returns the
// previous answerer, an empty function shows the dialog again.
using OfferAnswerer = std::function<OfferChoice(HWND parent, const UpdateOffer& offer, bool canInstall)>;
OfferAnswerer set_offer_answerer(OfferAnswerer answerer);

// Tests give the program file that start_apply copies (the running program
// by default); returns the previous source.
using HelperSource = std::function<std::wstring()>;
HelperSource set_helper_source(HelperSource source);

}  // namespace update_ui
