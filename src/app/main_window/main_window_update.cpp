// The main window's side of updates: starting checks, taking their result,
// the Help menu's text, the offer, and installing: download, the checks that
// nothing else runs from the install folder, the save prompt, the hand-over.
#include <windows.h>

#include <ctime>
#include <string>

#include "app/command_ids.h"
#include "app/main_window/main_window.h"
#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "gui/menu_items.h"
#include "gui/message_box.h"
#include "platform/windows/installer_trust_win.h"
#include "settings/norvo_options.h"
#include "update/campaign_link.h"
#include "util/logging.h"
#include "util/program_version.h"
#include "util/str.h"
#include "win/product_page.h"
#include "win/update_checker.h"
#include "win/update_installer.h"
#include "win/update_offer_rules.h"

namespace {

constexpr char kCheckCaption[] = "Check for Updates";
constexpr char kInstallCaption[] = "Install Update";
constexpr std::time_t kSecondsPerDay = 86400;
constexpr char kOtherCopiesRunning[] =
    "Other Corvanta windows or command-line jobs are still running. Please close them, then choose Retry.";

// Counts whole days since 1970 in UTC: second 172799 is still day 1 and 172800 starts day 2, so
// the day turns at midnight UTC, not local midnight.
int32_t today() {
    return static_cast<int32_t>(std::time(nullptr) / kSecondsPerDay);
}

}  // namespace

// The user's own check passes true where the daily one passes false. It neither reads nor sets
// updateLastCheck, so it can run many times a day and leaves the daily check due.
void MainWindow::checkForUpdates() {
    const bool started = UpdateChecker::startCheck(updateChecker_, hwnd_, true);
    view_->setStatusText(started ? "Checking for updates..." : "Update check already running");
}

void MainWindow::toggleAutomaticUpdateCheck() {
    options_.updateCheck = !options_.updateCheck;
    win::check_menu_item(GetMenu(hwnd_), IDM_AUTO_UPDATE_CHECK, options_.updateCheck);
    // Switching the option on checks at once, unless today's check has already been started.
    if (options_.updateCheck)
        startDailyUpdateCheck();
}

// Starts at most one check a day. Only equality with the stored day holds it back, so a clock set
// back to an earlier day also counts as a new one.
bool MainWindow::startDailyUpdateCheck() {
    const int32_t day = today();
    if (!options_.updateCheck || day == options_.updateLastCheck)
        return false;
    // The day is stored before the check starts, so a check that fails is not tried again until
    // the next day.
    options_.updateLastCheck = day;
    return UpdateChecker::startCheck(updateChecker_, hwnd_, false);
}

void MainWindow::updateCheckMenuText() {
    const HMENU menu = GetMenu(hwnd_);
    if (menu == nullptr)
        return;
    // A local, writable string, because dwTypeData takes a non-const pointer. SetMenuItemInfoW
    // copies the text into the menu, so it may end with this method.
    std::wstring text =
        str::to_utf16(update_ui::update_check_menu_text(options_.updateLatestSeen, program_version::kFull));
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STRING;
    item.dwTypeData = text.data();
    // FALSE looks the item up by its command id, not by its position; MIIM_STRING leaves the
    // item's state and id alone.
    SetMenuItemInfoW(menu, IDM_CHECK_UPDATES, FALSE, &item);
}

// The message is posted, not handled here, so the offer opens from the message loop. If the window
// is disabled again before it arrives, onUpdateResult leaves the result in waitingUpdate_ for the
// next enabling.
void MainWindow::onEnable(bool enabled) {
    // A result that arrived under a modal dialog or box is offered now.
    if (enabled && waitingUpdate_)
        PostMessageW(hwnd_, WM_APP_UPDATE_RESULT, waitingUpdate_->manual ? 1 : 0, 0);
}

void MainWindow::onUpdateResult() {
    // Every modal dialog and box of this window dispatches this message: the
    // offer (and the window's end after Install) waits until it is closed.
    if (!IsWindowEnabled(hwnd_)) {
        // The result is taken from the checker even if it is then dropped. One that is kept
        // replaces a result already waiting, so only the newest is offered later.
        std::optional<UpdateChecker::Result> newer = updateChecker_ ? updateChecker_->takeResult() : std::nullopt;
        // One offer at a time: a result arriving under the offer itself is dropped.
        if (newer && !offerShowing_)
            waitingUpdate_ = std::move(newer);
        return;
    }
    // The waiting result goes first, and the exchange empties the member so that it is handled
    // only once. A message that finds no result in either place ends below without effect.
    std::optional<UpdateChecker::Result> result = std::exchange(waitingUpdate_, std::nullopt);
    if (!result && updateChecker_)
        result = updateChecker_->takeResult();
    if (!result)
        return;
    view_->refreshStatus();
    // A failed check is reported only to a user who asked for it; the daily one stays silent.
    if (!result->feedOk) {
        if (result->manual)
            win::message_box(hwnd_, update_ui::failed_check_text(result->refusal), kCheckCaption, MB_ICONWARNING);
        return;
    }
    // Stored before the menu text is rebuilt, which reads it, and before the decision, so the menu
    // knows the version even when the offer is skipped.
    options_.updateLatestSeen = result->record.latest;
    updateCheckMenuText();

    const UpdateOffer offer = update_ui::offer_from(result->record, result->manual);
    switch (update_ui::decide_offer(offer, result->manual, options_.updateSkipVersion, program_version::kFull)) {
    case update_ui::OfferDecision::UpToDate:
        if (result->manual)
            win::message_box(hwnd_, std::string("You are running the latest version (") + program_version::kFull + ").",
                             kCheckCaption, MB_ICONINFORMATION);
        return;
    case update_ui::OfferDecision::Skipped: return;
    case update_ui::OfferDecision::Offer: break;
    }
    if (offerShowing_)
        return;
    // Stays set while the offer is open and lets messages through: a result arriving then is
    // dropped by the branch for a disabled window.
    offerShowing_ = true;
    const OfferChoice choice = update_ui::show_offer(hwnd_, offer, canInstall(offer));
    // Cleared before the choice is carried out, so a result arriving under a box of the
    // installation is kept waiting instead of dropped.
    offerShowing_ = false;
    switch (choice) {
    // May destroy the window, so nothing that uses its members may be added after this switch.
    case OfferChoice::Install: installUpdate(offer); break;
    case OfferChoice::OpenDownloadPage: openDownloadPage(offer.url, kCheckCaption); break;
    case OfferChoice::SkipVersion: options_.updateSkipVersion = offer.version; break;
    case OfferChoice::Later: break;
    }
}

// True only when the offer names an installer and this very program runs from the installed
// folder; a copy started from elsewhere gets false even if the program is also installed.
bool MainWindow::canInstall(const UpdateOffer& offer) const {
    if (offer.msi_url.empty())
        return false;
    const std::optional<std::wstring> folder = update::installed_dir();
    if (!folder)
        return false;
    // Compared by volume and file index: the installer writes the folder
    // with a trailing separator.
    return update::same_folder(*folder, update::parent_folder_of(update::own_exe_path()));
}

// Once the download exists, every way out of this method must discard it, except the successful
// start, which hands it over.
void MainWindow::installUpdate(const UpdateOffer& offer) {
    std::string error;
    bool cancelled = false;
    const std::optional<InstallerDownload> download = update_ui::download_installer(hwnd_, offer, error, cancelled);
    if (!download) {
        // A user who cancelled gets no box and no page; every other failure explains itself and
        // opens the download page.
        if (cancelled)
            return;
        logging::warn("install update: {}", error);
        win::message_box(hwnd_,
                         "The update could not be downloaded or did not pass its check (" + error +
                             "). Nothing was installed.\n\nThe download page opens instead.",
                         kInstallCaption, MB_ICONWARNING);
        openDownloadPage(offer.url, kInstallCaption);
        return;
    }
    const std::optional<std::wstring> folder = update::installed_dir();
    if (!folder) {
        download->discard();
        return;
    }
    // Each Retry looks for running copies again, so the loop ends only when none is left or the
    // user cancels.
    while (!update::running_copies(*folder).empty()) {
        if (win::message_box(hwnd_, kOtherCopiesRunning, kInstallCaption, MB_ICONWARNING | MB_RETRYCANCEL) != IDRETRY) {
            download->discard();
            return;
        }
    }
    // Only Cancelled stops the installation. Declined goes on as Saved does, and the declined
    // edits are lost with the window.
    if (saveModifications() == SaveOutcome::Cancelled) {
        download->discard();
        return;
    }
    const std::string page = links::campaign_link(offer.url, LinkSource::UpdateAvailable);
    if (update_ui::start_apply(*download, offer, page)) {
        DestroyWindow(hwnd_);
        return;
    }
    download->discard();
    win::message_box(hwnd_,
                     "The installer could not be started. Nothing was installed.\n\nThe download page opens instead.",
                     kInstallCaption, MB_ICONWARNING);
    openDownloadPage(offer.url, kInstallCaption);
}

void MainWindow::openDownloadPage(const std::string& url, std::string_view caption) {
    update_ui::open_product_page(hwnd_, links::campaign_link(url, LinkSource::UpdateAvailable), caption);
}
