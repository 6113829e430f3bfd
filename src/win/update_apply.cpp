/*
 * Installs a downloaded update from a copy of the program started with the apply switch. run
 * parses the command line, waits for the starter, insists that no other copy runs, checks the
 * package, hands it to Windows Installer and starts the installed program again. The order
 * matters: the package is checked before msiexec gets it and stays locked until msiexec has ended.
 * Failures after parsing go through failAndOpenPage, while a cancelled update only restarts the
 * program. The msiexec locator is shared state guarded by a mutex.
 */
#include "win/update_apply.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "gui/message_box.h"
#include "platform/windows/installer_trust_win.h"
#include "update/allowed_url.h"
#include "util/args.h"
#include "util/kernel_handle.h"
#include "util/log_file_copy.h"
#include "util/logging.h"
#include "util/process_runner.h"
#include "util/str.h"
#include "win/product_page.h"

namespace update_apply {

namespace {

constexpr char kCaption[] = "Corvanta Update";
constexpr wchar_t kSwitch[] = L"/apply-update";
// The package path, its digest and the starter's process id are required; a page address may
// follow as a fourth.
constexpr size_t kArgumentsAfterSwitch = 3;
constexpr size_t kSha256Digits = 64;
constexpr UINT kSystemFolderChars = 260;
constexpr wchar_t kInstalledProgram[] = L"Corvanta.exe";
constexpr wchar_t kInstallLogName[] = L"install.log";
constexpr wchar_t kApplyLogName[] = L"apply-update.log";

std::mutex locatorMutex;
MsiexecLocator locator;

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::wstring system_msiexec() {
    wchar_t folder[kSystemFolderChars] = {};
    const UINT length = GetSystemDirectoryW(folder, kSystemFolderChars);
    // Zero means the call failed, and a length of the buffer size or more means the path did not
    // fit. The empty result makes run_msiexec give up.
    if (length == 0 || length >= kSystemFolderChars)
        return {};
    return std::wstring(folder, length) + L"\\msiexec.exe";
}

std::wstring msiexec_path() {
    {
        // The lock is held while the locator runs, so a locator must not call set_msiexec_locator:
        // the mutex cannot be locked twice by one thread.
        std::lock_guard lock(locatorMutex);
        if (locator)
            return locator();
    }
    return system_msiexec();
}

// The folder part of a file path, for current folders and the log.
std::wstring folder_of(const std::wstring& path) {
    return update::parent_folder_of(path);
}

// Waits for the process that started this copy; one that has ended, or
// cannot be opened, is not waited for. Its id may already name another
// process: ids of ended processes are given out again (under Wine within
// moments on a busy machine), and the program that started this copy began
// before it, so a process that began later is not waited for.
void wait_for_starter(uint32_t pid) {
    logging::info("apply-update: waiting for process {}", pid);
    if (pid == 0)
        return;
    KernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    // Waiting needs only SYNCHRONIZE. With this lesser handle the start times may be unreadable;
    // started_before then returns false and the process is waited for.
    if (!process)
        process.reset(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!process) {
        logging::info("apply-update: process {} has ended", pid);
        return;
    }
    if (started_before(GetCurrentProcess(), process.get())) {
        logging::info("apply-update: process {} started after this copy; it is not the one to wait for", pid);
        return;
    }
    // The wait is limited, and a timeout does not stop the update: the check for running copies in
    // run comes later and asks the user.
    const DWORD waited = WaitForSingleObject(process.get(), kWaitForStarterMs);
    logging::info("apply-update: process {} {}", pid, waited == WAIT_OBJECT_0 ? "has ended" : "still runs; going on");
}

// Releases COM however the mode ends, when it started it.
class ComApartment {
public:
    // A repeated start on the same thread also counts as success and needs its own CoUninitialize.
    // A thread already set up in another mode makes the call fail, and then nothing may be undone.
    ComApartment() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (started_)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool started_;
};

}  // namespace

// Compares creation times. False also stands for equal times and for times that cannot be read, so
// a false result does not prove the opposite order.
bool started_before(HANDLE earlier, HANDLE later) {
    FILETIME created[2]{};
    FILETIME unused[3]{};
    if (!GetProcessTimes(earlier, &created[0], &unused[0], &unused[1], &unused[2]) ||
        !GetProcessTimes(later, &created[1], &unused[0], &unused[1], &unused[2]))
        return false;
    return CompareFileTime(&created[0], &created[1]) < 0;
}

bool is_requested(int argc, char** argv) {
    return args::any_equals(argc, argv, {"/apply-update"});
}

std::optional<ApplyArgs> parse_args() {
    return parse_args(GetCommandLineW());
}

std::optional<ApplyArgs> parse_args(const std::wstring& commandLine) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &count);
    if (argv == nullptr)
        return std::nullopt;
    // Copies the arguments, so the array from the shell can be freed at once and no later return
    // has to do it.
    std::vector<std::wstring> arguments(argv, argv + count);
    LocalFree(argv);

    // Starts at 1 because the first argument is the program itself.
    size_t at = 1;
    while (at < arguments.size() && !str::equals_ignoring_ascii_case(arguments[at], kSwitch))
        ++at;
    // The first test must come first: with no switch found, the subtraction would wrap round to a
    // huge number. For a program name, the switch and three values, size is 5 and at is 1, which
    // leaves exactly 3.
    if (at >= arguments.size() || arguments.size() - at - 1 < kArgumentsAfterSwitch)
        return std::nullopt;

    ApplyArgs result;
    result.msiPath = arguments[at + 1];
    result.sha256 = str::to_utf8(arguments[at + 2]);
    const std::wstring& pid = arguments[at + 3];
    uint64_t value = 0;
    // Reading stops at the first character that is not a digit: "12x" gives 12, and "x" gives 0,
    // which wait_for_starter takes as nothing to wait for.
    for (size_t i = 0; i < pid.size() && pid[i] >= L'0' && pid[i] <= L'9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(pid[i] - L'0');
        // Checked after every digit, so value cannot overflow its 64 bits however long the
        // argument is; 4294967296 already ends here.
        if (value > UINT32_MAX) {
            value = 0;  // no process has such an id
            break;
        }
    }
    result.pid = static_cast<uint32_t>(value);
    if (at + 4 < arguments.size())
        result.pageUrl = str::to_utf8(arguments[at + 4]);

    if (result.msiPath.empty() || result.sha256.size() != kSha256Digits)
        return std::nullopt;
    for (char& c : result.sha256) {
        if (!is_hex_digit(c))
            return std::nullopt;
        // The digest leaves here in lower case, whichever case the command line used.
        c = str::lower_ascii(c);
    }
    // A refused page costs only the page; the update itself goes on without it.
    if (!result.pageUrl.empty() && !update::is_allowed_page_url(result.pageUrl)) {
        logging::warn("apply-update: page dropped, not on the product host: {}", result.pageUrl);
        result.pageUrl.clear();
    }
    return result;
}

// The box holds everything up until the user closes it; then the page opens and the program starts
// again. The fixed return value lets callers end run with this call.
int ApplyArgs::failAndOpenPage(const std::string& reason) const {
    logging::warn("apply-update: {}", reason);
    std::string message = reason;
    if (!pageUrl.empty())
        message += "\n\nThe download page opens instead.";
    win::message_box(nullptr, message, kCaption, MB_ICONWARNING | MB_OK);
    if (!pageUrl.empty())
        update_ui::open_product_page(nullptr, pageUrl, kCaption);
    restart_corvanta();
    return kNotInstalled;
}

// Blocks until msiexec ends. An empty result means that it could not be started or that its exit
// code could not be read; any other result is the exit code, whether it tells of success or not.
std::optional<uint32_t> run_msiexec(const std::wstring& msiPath, const std::wstring& logPath) {
    const std::wstring program = msiexec_path();
    if (program.empty())
        return std::nullopt;
    // Both paths are quoted because they may contain blanks. /passive shows progress without
    // asking questions, /norestart keeps Windows from restarting by itself, and /l*v writes a full
    // log. The string is not const because CreateProcessW may write into its command line.
    std::wstring commandLine = proc::quote_arg(program) + L" /i " + proc::quote_arg(msiPath) +
                               L" /passive /norestart /l*v " + proc::quote_arg(logPath);
    const std::wstring folder = folder_of(msiPath);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        logging::warn("apply-update: cannot start msiexec, error={}", GetLastError());
        return std::nullopt;
    }
    const KernelHandle process(info.hProcess);
    const KernelHandle thread(info.hThread);
    logging::info("apply-update: msiexec started as process {}", info.dwProcessId);
    // No time limit: the package has to stay locked for as long as the installer may read it.
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code))
        return std::nullopt;
    return code;
}

void restart_corvanta() {
    const std::optional<std::wstring> folder = update::installed_dir();
    if (!folder)
        return;
    std::wstring program = *folder;
    // Adds a separator only where the folder does not already end in one, as a drive root does.
    if (!program.empty() && program.back() != L'\\' && program.back() != L'/')
        program += L'\\';
    program += kInstalledProgram;
    std::wstring commandLine = proc::quote_arg(program);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder->c_str(),
                        &startup, &info)) {
        logging::warn("apply-update: cannot restart Corvanta, error={}", GetLastError());
        return;
    }
    const KernelHandle process(info.hProcess);
    const KernelHandle thread(info.hThread);
    // Passes on this process's right to come to the front, so the new window need not open behind
    // others.
    AllowSetForegroundWindow(info.dwProcessId);
    logging::info("apply-update: {} started again as process {}", str::to_utf8(program), info.dwProcessId);
}

int run() {
    return run(GetCommandLineW());
}

int run(const std::wstring& commandLine) {
    const std::optional<ApplyArgs> parsed = parse_args(commandLine);
    if (!parsed)
        return kBadArguments;
    const ApplyArgs& args = *parsed;
    // Beside the installer's own log: what this copy did, also when it ends
    // without a word to the user.
    const std::wstring folder = folder_of(args.msiPath);
    std::optional<logging::LogFileCopy> logCopy;
    if (!folder.empty())
        logCopy.emplace(folder + L"\\" + kApplyLogName);
    logging::info("apply-update: installing {}", str::to_utf8(args.msiPath));
    const ComApartment com;
    // Comes before the search for running copies, as the starter could otherwise be found there
    // while it is still closing.
    wait_for_starter(args.pid);

    const std::optional<std::wstring> installFolder = update::installed_dir();
    if (!installFolder)
        return args.failAndOpenPage(
            "Corvanta is not installed with its installer here, so the update was not installed.");

    // The copies are looked up again after every Retry, so the loop ends only when none is left or
    // the user gives up.
    while (!update::running_copies(*installFolder).empty()) {
        logging::info("apply-update: other copies run from {}", str::to_utf8(*installFolder));
        const int answer = win::message_box(nullptr,
                                            "Other Corvanta windows or command-line jobs are still running. Please "
                                            "close them, then choose Retry.",
                                            kCaption, MB_ICONWARNING | MB_RETRYCANCEL);
        if (answer != IDRETRY) {
            restart_corvanta();
            return kNotInstalled;
        }
    }

    // Declared here, outside the check, so that the lock verify_installer takes lasts beyond it
    // and the file that was checked is the one installed.
    update::LockedFile file;
    std::string error;
    if (!update::verify_installer(args.msiPath, args.sha256, file, error)) {
        logging::warn("apply-update: installer check failed: {}", error);
        return args.failAndOpenPage("The downloaded installer did not pass its check (" + error +
                                    "), so nothing was installed.");
    }
    logging::info("apply-update: the installer passed its check");
    std::wstring logPath = folder;
    if (!logPath.empty())
        logPath += L'\\';
    logPath += kInstallLogName;
    // The package stays locked while Windows Installer reads it.
    const std::optional<uint32_t> code = run_msiexec(args.msiPath, logPath);
    // The lock is released first, since an open handle could keep the file from being deleted. The
    // package is removed before the result is looked at, so it goes whether or not the
    // installation worked.
    file.close();
    DeleteFileW(args.msiPath.c_str());

    if (!code)
        return args.failAndOpenPage("The installer could not be started, so nothing was installed.");
    logging::info("apply-update: msiexec exit code {}", *code);
    switch (*code) {
    case 0: restart_corvanta(); return kInstalled;
    // The files are installed in this case, so it counts as success although Windows still has to
    // restart.
    case kMsiRestartRequired:
        win::message_box(nullptr, "The update is installed. Please restart Windows to complete it.", kCaption,
                         MB_ICONINFORMATION | MB_OK);
        restart_corvanta();
        return kInstalled;
    case kMsiUserCancelled:
    case kCancelledByUser:
        win::message_box(nullptr, "The update was cancelled; nothing was changed.", kCaption,
                         MB_ICONINFORMATION | MB_OK);
        restart_corvanta();
        return kNotInstalled;
    default:
        return args.failAndOpenPage(fmt::format(
            "The update could not be installed (Windows Installer error {}). Nothing was changed.\n\nDetails: {}",
            *code, str::to_utf8(logPath)));
    }
}

// Returns the previous locator so that the caller can put it back. An empty replacement makes
// msiexec_path use the system folder again.
MsiexecLocator set_msiexec_locator(MsiexecLocator replacement) {
    std::lock_guard lock(locatorMutex);
    return std::exchange(locator, std::move(replacement));
}

}  // namespace update_apply
