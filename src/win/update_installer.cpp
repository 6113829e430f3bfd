/*
 * Takes an update from the offer to the hand-over: it asks the user, downloads the package into a
 * new temporary folder, verifies it and starts a copy of the program there to install it.
 * download_installer shows the progress dialog on the calling thread while run_download works on a
 * detached one, and the two share a DownloadJob whose mutex guards the outcome and the abandoned
 * flag. A failed or abandoned download is removed by the thread; a good one passes to the caller
 * as an InstallerDownload, for start_apply or discard. Folders left over from earlier runs are
 * removed by prune_stale_downloads once they are old enough.
 */
#include "win/update_installer.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstdio>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "file/tree_removal.h"
#include "gui/message_box.h"
#include "platform/windows/installer_trust_win.h"
#include "update/product_host.h"
#include "util/kernel_handle.h"
#include "util/logging.h"
#include "util/process_runner.h"
#include "util/program_version.h"
#include "util/str.h"
#include "util/system_temp_folder.h"

void InstallerDownload::discard() const {
    file_tree::remove_tree_not_following_links(folder);
}

namespace update_ui {

namespace {

constexpr double kBytesPerMb = 1048576.0;
constexpr int32_t kPhaseChecking = 1;
constexpr int kMaxMarqueeSpeed = 0;  // the common controls' default speed

std::mutex seamMutex;
OfferAnswerer offerAnswerer;
HelperSource helperSource;

// Copies the function under the lock so that it is called outside it. A replacement may then call
// the setters below without deadlocking on the non-recursive mutex.
template <typename Seam>
Seam current(const Seam& seam) {
    std::lock_guard lock(seamMutex);
    return seam;
}

// Adds a separator only where one is missing: "C:\Temp" and "a" give "C:\Temp\a", and so does
// "C:\Temp\". An empty folder gives the bare name.
std::wstring join(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        return folder + L"\\" + name;
    return folder + name;
}

// The error code is dropped, so callers must test for an empty path.
std::wstring temp_folder() {
    std::error_code error;
    return win::system_temp_folder(error);
}

void set_content(HWND dialog, const std::wstring& text) {
    SendMessageW(dialog, TDM_SET_ELEMENT_TEXT, TDE_CONTENT, reinterpret_cast<LPARAM>(text.c_str()));
}

// The first message switches the kind of bar, the second starts or stops its animation.
void set_marquee(HWND dialog, bool marquee) {
    SendMessageW(dialog, TDM_SET_MARQUEE_PROGRESS_BAR, marquee ? TRUE : FALSE, 0);
    SendMessageW(dialog, TDM_SET_PROGRESS_BAR_MARQUEE, marquee ? TRUE : FALSE, kMaxMarqueeSpeed);
    // MAKELPARAM packs each end into 16 bits, so kProgressRange must not exceed 65535.
    if (!marquee)
        SendMessageW(dialog, TDM_SET_PROGRESS_BAR_RANGE, 0, MAKELPARAM(0, kProgressRange));
}

}  // namespace

std::wstring format_mb(uint64_t bytes) {
    wchar_t text[64] = {};
    // 1572864 bytes give "1.5". Even the largest 64-bit count needs only 14 digits before the
    // decimal sign, so 64 characters are enough.
    std::swprintf(text, 64, L"%.1f", static_cast<double>(bytes) / kBytesPerMb);
    return text;
}

std::wstring version_tag(const std::string& version) {
    std::wstring tag;
    // The version ends up in a file name, so only digits and dots pass and no path separator can
    // get in: "1.2.0-beta/3" becomes "1.2.03".
    for (char c : version)
        if ((c >= '0' && c <= '9') || c == '.')
            tag += static_cast<wchar_t>(c);
    return tag.empty() ? L"new" : tag;
}

ProgressView progress_view(uint64_t bytesDone, uint64_t bytesTotal, int32_t phase) {
    ProgressView view;
    if (phase != 0) {
        view.text = L"Checking the installer...";
        return view;
    }
    // The size is unknown, so there is no fraction to show; this return also keeps zero away from
    // the division below.
    if (bytesTotal == 0) {
        view.text = L"Downloading... " + format_mb(bytesDone) + L" MB";
        return view;
    }
    view.text = L"Downloading... " + format_mb(bytesDone) + L" of " + format_mb(bytesTotal) + L" MB";
    view.marquee = false;
    // Clamped so that more bytes than announced cannot push the bar past its end. The product
    // comes before the division, since integer division first would give 0 until the very end: 3
    // of 4 bytes give three quarters of kProgressRange.
    const uint64_t done = bytesDone < bytesTotal ? bytesDone : bytesTotal;
    view.position = static_cast<int>(done * kProgressRange / bytesTotal);
    return view;
}

OfferChoice show_offer(HWND parent, const UpdateOffer& offer, bool canInstall) {
    if (OfferAnswerer answerer = current(offerAnswerer))
        return answerer(parent, offer, canInstall);
    // Without a task dialog nothing can be asked, so the answer is Later, which neither installs
    // nor skips the version.
    const win::TaskDialogIndirectFn taskDialog = win::task_dialog_function();
    if (taskDialog == nullptr)
        return OfferChoice::Later;
    const std::wstring instruction = L"Corvanta " + str::to_utf16(offer.version) + L" is available";
    std::wstring content = L"Installed: " + str::to_utf16(program_version::kFull);
    if (!offer.notes.empty())
        content += L"\n\n" + str::to_utf16(offer.notes);
    // The first button keeps its id under both labels, so the switch below must use the same
    // canInstall to tell what was pressed.
    const TASKDIALOG_BUTTON buttons[] = {
        {kOfferPrimaryButton, canInstall ? L"&Install update" : L"&Open download page"},
        {kOfferLaterButton, L"&Later"},
        {kOfferSkipButton, L"&Skip this version"},
    };
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = parent;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszMainIcon = TD_INFORMATION_ICON;
    config.pszWindowTitle = L"Update Available";
    config.pszMainInstruction = instruction.c_str();
    config.pszContent = content.c_str();
    config.cButtons = static_cast<UINT>(std::size(buttons));
    config.pButtons = buttons;
    config.nDefaultButton = kOfferPrimaryButton;
    int pressed = 0;
    if (FAILED(taskDialog(&config, &pressed, nullptr, nullptr)))
        return OfferChoice::Later;
    switch (pressed) {
    case kOfferPrimaryButton: return canInstall ? OfferChoice::Install : OfferChoice::OpenDownloadPage;
    case kOfferSkipButton: return OfferChoice::SkipVersion;
    // Closing the dialog with Esc or its close button also ends here, as Later.
    default: return OfferChoice::Later;
    }
}

std::optional<std::wstring> make_download_folder() {
    const std::wstring temp = temp_folder();
    if (temp.empty())
        return std::nullopt;
    std::random_device random;
    for (int attempt = 0; attempt < kDownloadFolderAttempts; ++attempt) {
        const uint64_t high = random();
        // Each draw gives 32 bits. The first is widened to 64 before the shift so that none are
        // lost: draws of 1 and 2 give the name ending 0000000100000002.
        const uint64_t number = high << 32 | static_cast<uint32_t>(random());
        const std::wstring folder = join(temp, fmt::format(L"{}{:016x}", kDownloadFolderPrefix, number));
        // Creation fails when the name exists, so success means the folder is new. Any failure
        // just leads to another draw until the attempts run out.
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
    }
    return std::nullopt;
}

void run_download(const std::shared_ptr<DownloadJob>& job, const std::wstring& url, const std::string& sha256) {
    bool succeeded = false;
    std::string reason;
    switch (net::http_download_file(url, job->msiPath, job->progress)) {
    case net::DownloadResult::Ok: {
        job->phase = kPhaseChecking;
        // Declared inside this case so that it is destroyed before the folder may be removed
        // below. The helper checks the package again under its own lock.
        update::LockedFile file;
        succeeded = update::verify_installer(job->msiPath, sha256, file, reason);
        break;
    }
    case net::DownloadResult::TooLarge: reason = "the download is larger than any installer"; break;
    case net::DownloadResult::Cancelled: reason = "cancelled"; break;
    case net::DownloadResult::Failed: reason = "the download failed"; break;
    }
    bool abandoned = false;
    {
        // Publishing the outcome and reading abandoned under one lock settles the race with the
        // closing dialog: either download_installer sees finished, or this thread sees abandoned
        // and cleans up.
        std::lock_guard lock(job->mutex);
        job->finished = true;
        job->succeeded = succeeded;
        job->error = succeeded ? std::string() : reason;
        abandoned = job->abandoned;
    }
    // Once abandoned, the program may be ending: this thread stays quiet.
    if (!abandoned) {
        if (succeeded)
            logging::info("update download: {} ({})", "ok", "checked");
        else
            logging::info("update download: {} ({})", "failed", reason);
    }
    if (!succeeded || abandoned)
        file_tree::remove_tree_not_following_links(job->folder);
}

// Runs on the thread that shows the dialog. The data is the address of a local in
// download_installer, valid because the dialog call does not return before the dialog closes.
HRESULT CALLBACK progress_callback(HWND dialog, UINT notification, WPARAM wParam, LPARAM, LONG_PTR data) {
    auto& state = *reinterpret_cast<DownloadDialogState*>(data);
    switch (notification) {
    case TDN_CREATED: SendMessageW(dialog, TDM_SET_PROGRESS_BAR_MARQUEE, TRUE, kMaxMarqueeSpeed); break;
    case TDN_BUTTON_CLICKED:
        // The program closes the dialog by clicking Cancel too, and that click also arrives here;
        // closedByProgram keeps it from counting as the user's.
        if (static_cast<int>(wParam) == IDCANCEL && !state.closedByProgram)
            state.userCancelled = true;
        break;
    case TDN_TIMER: {
        bool finished = false;
        {
            std::lock_guard lock(state.job->mutex);
            finished = state.job->finished;
        }
        if (finished) {
            // Must be set before the message, because SendMessageW delivers the click to this
            // callback before it returns.
            state.closedByProgram = true;
            SendMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
            break;
        }
        const ProgressView view =
            progress_view(state.job->progress.bytesDone, state.job->progress.bytesTotal, state.job->phase);
        // Switched only on a change, so the timer does not restart the animation at each tick.
        if (view.marquee != state.marquee) {
            state.marquee = view.marquee;
            set_marquee(dialog, view.marquee);
        }
        if (!view.marquee)
            SendMessageW(dialog, TDM_SET_PROGRESS_BAR_POS, view.position, 0);
        if (view.text != state.lastText) {
            state.lastText = view.text;
            set_content(dialog, view.text);
        }
        break;
    }
    default: break;
    }
    // S_OK also lets a clicked button close the dialog; S_FALSE would keep it open.
    return S_OK;
}

std::optional<InstallerDownload> download_installer(HWND parent, const UpdateOffer& offer, std::string& error,
                                                    bool& cancelled) {
    cancelled = false;
    const std::optional<std::wstring> folder = make_download_folder();
    if (!folder) {
        error = "no temporary folder";
        return std::nullopt;
    }
    auto job = std::make_shared<DownloadJob>();
    job->folder = *folder;
    job->msiPath = join(*folder, L"Corvanta-" + version_tag(offer.version) + L"-x64.msi");
    // The thread gets its own copies of the strings and a share of the job, so it may outlive this
    // call.
    std::thread(run_download, job, str::to_utf16(offer.msi_url), offer.msi_sha256).detach();

    const std::wstring title = L"Install Update";
    const std::wstring instruction = L"Corvanta " + str::to_utf16(offer.version);
    DownloadDialogState state;
    state.job = job;
    state.lastText = L"Connecting to " + str::to_utf16(product_site::kHost) + L"...";
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = parent;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SHOW_MARQUEE_PROGRESS_BAR | TDF_CALLBACK_TIMER |
                     TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainInstruction = instruction.c_str();
    config.pszContent = state.lastText.c_str();
    config.pfCallback = progress_callback;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&state);
    if (const win::TaskDialogIndirectFn taskDialog = win::task_dialog_function())
        taskDialog(&config, nullptr, nullptr, nullptr);

    std::unique_lock lock(job->mutex);
    // The dialog closes itself only after finished is set, so an unfinished job means it was
    // closed early or never shown. The thread then owns the folder and removes it once the
    // transfer stops.
    if (!job->finished) {
        job->abandoned = true;
        job->progress.cancel = true;
        cancelled = true;
        return std::nullopt;
    }
    // Cancel was pressed after the download had finished but before a timer tick noticed. The
    // user's choice wins, even over a verified package. The lock is released first so that no
    // files are deleted under it.
    if (state.userCancelled) {
        lock.unlock();
        InstallerDownload{job->folder, job->msiPath}.discard();
        cancelled = true;
        return std::nullopt;
    }
    // The thread removes the folder of a failed download itself, so only the reason is passed on.
    if (!job->succeeded) {
        error = job->error;
        return std::nullopt;
    }
    return InstallerDownload{job->folder, job->msiPath};
}

void prune_stale_downloads() {
    const std::wstring temp = temp_folder();
    if (temp.empty())
        return;
    WIN32_FIND_DATAW entry;
    // Folders are gathered first and removed after the search handle has closed, so the listing
    // does not change while it is being read.
    std::vector<std::wstring> stale;
    {
        const FindHandle search(FindFirstFileExW(join(temp, std::wstring(kDownloadFolderPrefix) + L"*").c_str(),
                                                 FindExInfoBasic, &entry, FindExSearchLimitToDirectories, nullptr, 0));
        if (!search)
            return;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        const uint64_t nowTicks = static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
        constexpr uint64_t kTicksPerSecond = 10000000;
        // File times count 100-nanosecond ticks, so an age of 3600 seconds would be 36,000,000,000
        // ticks.
        const uint64_t ageTicks = static_cast<uint64_t>(kStaleDownloadAge.count()) * kTicksPerSecond;
        do {
            const DWORD attributes = entry.dwFileAttributes;
            // The directory limit of the search is only a hint to the file system, so files are
            // sorted out here. Links are left alone even when their name matches.
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            const uint64_t written =
                static_cast<uint64_t>(entry.ftLastWriteTime.dwHighDateTime) << 32 | entry.ftLastWriteTime.dwLowDateTime;
            // A time in the future is tested before the subtraction, which is unsigned and would
            // wrap to an enormous age. Such folders, and those without a time, are kept.
            if (written == 0 || written > nowTicks || nowTicks - written < ageTicks)
                continue;
            stale.push_back(join(temp, entry.cFileName));
        } while (FindNextFileW(search.get(), &entry));
    }
    for (const std::wstring& folder : stale)
        file_tree::remove_tree_not_following_links(folder);
}

// True means that the helper was started, not that anything was installed. This program must then
// end, as the helper waits for it. On false the folder stays, for the caller to discard.
bool start_apply(const InstallerDownload& download, const UpdateOffer& offer, const std::string& pageUrl) {
    const HelperSource source = current(helperSource);
    const std::wstring program = source ? source() : update::own_exe_path();
    const std::wstring helper = join(download.folder, kHelperName);
    // TRUE makes the copy fail rather than overwrite a helper that is already there.
    if (program.empty() || !CopyFileW(program.c_str(), helper.c_str(), TRUE)) {
        logging::warn("update: cannot copy the helper, error={}", GetLastError());
        return false;
    }
    // A quote could break the argument apart, so such a page is left out; the helper can do
    // without one.
    const std::wstring page = pageUrl.find('"') == std::string::npos ? str::to_utf16(pageUrl) : std::wstring();
    // The order must match what parse_args expects: package, hash, process id, page.
    std::wstring commandLine = proc::quote_arg(helper) + L" /apply-update " + proc::quote_arg(download.msiPath) + L" " +
                               str::to_utf16(offer.msi_sha256) + L" " + std::to_wstring(GetCurrentProcessId()) + L" " +
                               proc::quote_arg(page);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The program is named separately, so Windows does not work it out from the command line. That
    // line has to be writable, because CreateProcessW may change it.
    if (!CreateProcessW(helper.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        download.folder.c_str(), &startup, &info)) {
        logging::warn("update: cannot start the helper, error={}", GetLastError());
        return false;
    }
    const KernelHandle process(info.hProcess);
    const KernelHandle thread(info.hThread);
    // Windows normally keeps a background process from taking the foreground; this lets the helper
    // bring its windows to the front.
    AllowSetForegroundWindow(info.dwProcessId);
    logging::info("update: helper started for {}", offer.version);
    return true;
}

// Returns the previous function so that a test can put it back afterwards.
OfferAnswerer set_offer_answerer(OfferAnswerer answerer) {
    std::lock_guard lock(seamMutex);
    return std::exchange(offerAnswerer, std::move(answerer));
}

HelperSource set_helper_source(HelperSource source) {
    std::lock_guard lock(seamMutex);
    return std::exchange(helperSource, std::move(source));
}

}  // namespace update_ui
