#pragma once
// The /apply-update mode: a copy of the program, started from the download
// folder, waits for the program that started it to end, checks the package
// again while holding it locked, runs Windows Installer on it and starts the
// installed program again. Every failure installs nothing and opens the
// download page instead.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace update_apply {

// How long the mode waits for the program that started it to end.
inline constexpr uint32_t kWaitForStarterMs = 60000;
// Exit codes of the mode.
inline constexpr int kInstalled = 0;
inline constexpr int kNotInstalled = 1;
inline constexpr int kBadArguments = 3;
// Windows Installer's codes that need their own message.
inline constexpr uint32_t kMsiRestartRequired = 3010;
inline constexpr uint32_t kMsiUserCancelled = 1602;
inline constexpr uint32_t kCancelledByUser = 1223;

struct ApplyArgs {
    std::wstring msiPath;  // never empty
    std::string sha256;    // 64 lower-case hexadecimal digits
    uint32_t pid = 0;      // the process to wait for; 0 none
    std::string pageUrl;   // the download page, empty unless on the product host

    // Says why nothing was installed, opens the page, restarts the installed
    // program; always kNotInstalled.
    int failAndOpenPage(const std::string& reason) const;
};

// Whether the process `earlier` was created before the process `later`;
// false when either time cannot be read.
bool started_before(HANDLE earlier, HANDLE later);

// "/apply-update" anywhere after the program path, ignoring case.
bool is_requested(int argc, char** argv);

// The arguments behind the switch: package, hash, process id and optionally
// the page. None unless the package is named and the hash has 64 hex digits.
std::optional<ApplyArgs> parse_args();
std::optional<ApplyArgs> parse_args(const std::wstring& commandLine);

// The whole mode, from the process command line or a given one.
int run();
int run(const std::wstring& commandLine);

// Runs msiexec on the package with a verbose log, without restarting
// Windows; its exit code, or none when it did not start or gave none.
std::optional<uint32_t> run_msiexec(const std::wstring& msiPath, const std::wstring& logPath);

// Starts "Corvanta.exe" of the install folder; failures are only logged.
void restart_corvanta();

// Tests run a stand-in instead of the system's msiexec.exe: while a locator
// is set its path is started. Returns the previous locator; an empty
// function restores the system's.
using MsiexecLocator = std::function<std::wstring()>;
MsiexecLocator set_msiexec_locator(MsiexecLocator locator);

}  // namespace update_apply
