/*
 * Fills the about box from the program_version constants and opens the notices file through the
 * shell. The constructor looks up the program's folder and stores it in noticesFolder, and the
 * button handler passes that on, so a folder set before the click is the one searched. While it
 * exists, the dialog object sits in the DialogClass live slot and remembers which object it
 * displaced there.
 */
#include "dlg/about_box_dialog.h"

#include <system_error>
#include <utility>

#include "gui/message_box.h"
#include "util/logging.h"
#include "util/program_folder.h"
#include "util/program_version.h"
#include "util/shell_launch.h"
#include "util/str.h"

namespace {

using AboutBoxDialogClass = DialogClass<AboutBoxDialog>;

// GetModuleFileNameW's buffer for the program's own name.
constexpr unsigned kModuleNameChars = 260;
constexpr char kNoticesCaption[] = "Third-Party Notices";

// A failed lookup becomes an empty path, which open_third_party_notices reports as a missing file.
std::filesystem::path program_folder_or_empty() {
    return win::program_folder(kModuleNameChars).value_or(std::filesystem::path());
}

}  // namespace

void open_third_party_notices(HWND owner) {
    open_third_party_notices(owner, program_folder_or_empty());
}

void open_third_party_notices(HWND owner, const std::filesystem::path& folder) {
    std::error_code error;
    // An empty folder has to stay an empty path: joined with the file name it would become a
    // relative path, looked up in the current directory.
    const std::filesystem::path path = folder.empty() ? std::filesystem::path() : folder / kThirdPartyNoticesName;
    // The error_code overload does not throw; a path whose status cannot be read counts as
    // missing.
    if (path.empty() || !std::filesystem::exists(path, error)) {
        win::message_box(owner,
                         "THIRD-PARTY-NOTICES.txt was not found next to the program file.\n"
                         "Installed versions ship it alongside Corvanta.exe.",
                         kNoticesCaption, MB_ICONINFORMATION);
        return;
    }
    win::ShellLaunch request;
    request.owner = owner;
    request.file = path.wstring();
    const INT_PTR result = win::shell_launch(request);
    if (win::shell_launch_succeeded(result))
        return;
    logging::warn("ShellExecute third-party notices failed: rc={}", static_cast<long long>(result));
    win::message_box(owner, "Could not open THIRD-PARTY-NOTICES.txt.\n\n" + win::shell_launch_error(result).message,
                     kNoticesCaption, MB_ICONWARNING);
}

AboutBoxDialog::AboutBoxDialog(Window* owner)
    : Dialog(kTemplateId, owner, &AboutBoxDialogClass::procedure), noticesFolder(program_folder_or_empty()) {
    previousLive_ = std::exchange(AboutBoxDialogClass::live(), this);
}

AboutBoxDialog::~AboutBoxDialog() {
    // Skipped when another dialog has taken the slot since, so that one is not displaced.
    if (AboutBoxDialogClass::live() == this)
        AboutBoxDialogClass::live() = previousLive_;
}

std::string AboutBoxDialog::versionText() {
    return std::string("Version ") + program_version::kFull;
}

std::string AboutBoxDialog::buildText() {
    return std::string("Build ") + program_version::kBuildId + " (" + program_version::kBranch + ")\n" +
           program_version::kCommitTime;
}

int AboutBoxDialog::onInitDialog() {
    const auto set = [this](int id, const std::string& text) {
        SetDlgItemTextW(hwnd(), id, str::to_utf16(text).c_str());
    };
    set(kNameId, "Corvanta (formerly Norvo32)");
    set(kDescriptionId, "File/Directory Difference Viewer");
    set(kVersionId, versionText());
    set(kLegalId, program_version::kLegalNotice);
    set(kBuildId, buildText());
    return 1;
}

int AboutBoxDialog::onCommand(int id, int notifyCode) {
    if (id == IDOK) {
        EndDialog(hwnd(), IDOK);
        return 1;
    }
    if (id == kNoticesButtonId && notifyCode == BN_CLICKED) {
        open_third_party_notices(hwnd(), noticesFolder);
        return 1;
    }
    return 0;
}
