// Runs one update check with the built-in feed location, as the program
// does, and prints what arrived: "feed ok <version> <url>" (exit 0), or
// "no feed" (exit 1). The test CA comes from CORVANTA_TEST_CA_CERT.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/command_ids.h"
#include "update/https_test_server.h"
#include "util/str.h"
#include "win/update_checker.h"

namespace {

constexpr DWORD kCheckLimitMs = 60000;

}  // namespace

int main() {
    // Tells build/wine-run that the program ran, so a failure is not retried.
    if (const wchar_t* marker = _wgetenv(L"CORVANTA_TEST_STARTED_MARKER"))
        std::ofstream(std::filesystem::path(marker)) << "started\n";
    const char* ca = std::getenv("CORVANTA_TEST_CA_CERT");
    if (ca == nullptr || !testing_support::trust_test_ca(str::to_utf16(ca))) {
        std::puts("the test CA could not be trusted");
        return 2;
    }
    SetEnvironmentVariableW(L"NORVO_UPDATE_FEED_URL", nullptr);
    const HWND window = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    std::unique_ptr<UpdateChecker> checker;
    if (window == nullptr || !UpdateChecker::startCheck(checker, window, true)) {
        std::puts("no check started");
        return 2;
    }
    const DWORD start = GetTickCount();
    MSG msg{};
    while (!PeekMessageW(&msg, window, WM_APP_UPDATE_RESULT, WM_APP_UPDATE_RESULT, PM_REMOVE)) {
        if (GetTickCount() - start > kCheckLimitMs) {
            std::puts("no result message");
            return 1;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_POSTMESSAGE);
    }
    const auto result = checker->takeResult();
    if (!result || !result->feedOk) {
        std::puts("no feed");
        return 1;
    }
    std::printf("feed ok %s %s\n", result->record.version.c_str(), result->record.url.c_str());
    std::fflush(stdout);
    return 0;
}
