/*
 * Helpers for update tests that work on the real machine: its certificate store, its registry, its
 * running programs and the fixture files. The root certificate is added to the machine's store and
 * stays there, while InstallKeyOverride records the install folder value when constructed and puts
 * it back when destroyed. Both write machine-wide settings and so need the rights for that. The
 * waiting functions share one polling loop and report a timeout as false.
 */
#include "update/update_fixtures.h"

#include <bcrypt.h>
#include <wincrypt.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/windows/installer_trust_win.h"
#include "support/temp_folder.h"

namespace update_testing {

namespace {

constexpr auto kProgramPollStep = std::chrono::milliseconds(20);

// The condition is tested before the time, so it is tried at least once, and once more after the
// last sleep.
bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProgramWaitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kProgramPollStep);
    }
    return true;
}

const wchar_t kInstallKey[] = L"Software\\Tallowen\\Corvanta";
const wchar_t kInstallDirValue[] = L"InstallDir";

// Opens the key in the 64-bit or 32-bit registry view, creating it if absent, so even a read can
// leave an empty key behind. The caller closes the handle; null means it could not be opened.
HKEY open_install_key(REGSAM view) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Hands back the stored type as well, so that the value can later be restored with it. The
// zero-filled buffer ends a shorter value that was stored without a terminator.
std::wstring read_string(HKEY key, DWORD& type, bool& present) {
    std::vector<wchar_t> buffer(4096);
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    present = RegQueryValueExW(key, kInstallDirValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                               &bytes) == ERROR_SUCCESS;
    return present ? std::wstring(buffer.data()) : std::wstring();
}

}  // namespace

std::filesystem::path fixture_folder() { return std::filesystem::path(CORVANTA_UPDATE_FIXTURES); }

std::filesystem::path fixture(const std::string& name) { return fixture_folder() / name; }

// The assertions return only from this function, so a caller that must stop has to check for a
// fatal failure itself. Adding a certificate that is already there succeeds.
void trust_test_root() {
    const std::string der = testing_support::read_file(fixture("root.cer"));
    ASSERT_FALSE(der.empty());
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    ASSERT_NE(store, nullptr) << GetLastError();
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                        reinterpret_cast<const BYTE*>(der.data()),
                                                        static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING,
                                                        nullptr);
    // Read before the store is closed, since that call may change the last error.
    const DWORD error = GetLastError();
    CertCloseStore(store, 0);
    ASSERT_TRUE(added) << error;
}

// Computes the hash with the Windows crypto API, so tests can compare it with a hash obtained
// another way.
std::string system_sha256(const std::string& bytes) {
    unsigned char digest[32] = {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0), 0);
    const NTSTATUS status = BCryptHash(algorithm, nullptr, 0,
                                       reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                       static_cast<ULONG>(bytes.size()), digest, sizeof digest);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    EXPECT_EQ(status, 0);
    std::string hex;
    // Two digits for each byte keep leading zeros: 10 becomes "0a", and 32 bytes give 64 digits.
    for (unsigned char byte : digest)
        hex += fmt::format("{:02x}", byte);
    return hex;
}

std::string system_sha256_of_file(const std::filesystem::path& path) {
    return system_sha256(testing_support::read_file(path));
}

InstallKeyOverride::InstallKeyOverride() {
    for (auto [view, saved] : {std::pair{KEY_WOW64_64KEY, &saved64_}, std::pair{KEY_WOW64_32KEY, &saved32_}}) {
        const HKEY key = open_install_key(view);
        if (key == nullptr)
            continue;
        saved->value = read_string(key, saved->type, saved->present);
        RegCloseKey(key);
    }
}

// Each view is restored separately: a value that was there gets its old text and type, one that
// was not is deleted.
InstallKeyOverride::~InstallKeyOverride() {
    for (auto [view, saved] : {std::pair{KEY_WOW64_64KEY, &saved64_}, std::pair{KEY_WOW64_32KEY, &saved32_}}) {
        if (saved->present)
            set(saved->value, saved->type, view);
        else
            remove(view);
    }
}

void InstallKeyOverride::set(const std::wstring& value, DWORD type, REGSAM view) {
    const HKEY key = open_install_key(view);
    ASSERT_NE(key, nullptr);
    // The size is in bytes and includes the terminator: 4 characters give (4 + 1) * 2 = 10.
    RegSetValueExW(key, kInstallDirValue, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void InstallKeyOverride::remove(REGSAM view) {
    const HKEY key = open_install_key(view);
    if (key == nullptr)
        return;
    RegDeleteValueW(key, kInstallDirValue);
    RegCloseKey(key);
}

// True as soon as the file exists, which does not show that its writer has finished.
bool wait_for_record(const std::filesystem::path& record) {
    return wait_until([&] { return std::filesystem::exists(record); });
}

bool wait_until_none_runs_from(const std::filesystem::path& folder) {
    return wait_until([&] { return update::running_copies(folder.wstring()).empty(); });
}

}  // namespace update_testing
