/*
 * Checks a downloaded installer before use, and finds where the program is installed and which
 * processes run from a folder. verify_installer drives the check: it opens the file through
 * LockedFile, compares the SHA-256, then lets verify_signature ask WinVerifyTrust and match the
 * signer's certificate names against fixed ones. Both steps work on the same open handle, so they
 * judge the same file. The other functions read the registry, split paths and compare folders by
 * FolderIdentity instead of by spelling.
 */
#include "platform/windows/installer_trust_win.h"

#include <softpub.h>
#include <tlhelp32.h>
#include <wintrust.h>

#include <fmt/format.h>
#include <sodium.h>

#include <string_view>

#include "file/folder_identity.h"
#include "file/long_path.h"
#include "update/maker_name.h"
#include "util/logging.h"
#include "util/registry_key.h"
#include "util/str.h"

namespace update {

namespace {

constexpr std::string_view kIssuerCommonNamePrefix = "Microsoft ID Verified CS ";
constexpr std::string_view kIssuerOrganisation = "Microsoft Corporation";
constexpr std::string_view kRootCommonName = "Microsoft Identity Verification Root Certificate Authority 2020";

constexpr DWORD kNameBufferChars = 256;
// In bytes, as RegGetValueW counts: 1040 bytes hold 520 wide characters, terminator included.
constexpr DWORD kInstallDirBufferBytes = 1040;
constexpr DWORD kImageNameBufferChars = 520;
constexpr DWORD kModuleNameFirstChars = 260;
constexpr size_t kSha256Bytes = crypto_hash_sha256_BYTES;

const wchar_t kInstallKey[] = L"Software\\Tallowen\\Corvanta";
const wchar_t kInstallDirValue[] = L"InstallDir";

// Closes the verify state of WinVerifyTrust however the check ends.
class TrustState {
public:
    explicit TrustState(WINTRUST_DATA& data) : data_(data) {}
    // The close call must get the same WINTRUST_DATA as the verify call, because the state handle
    // is kept inside it. The referenced data must therefore outlive this object.
    ~TrustState() {
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        data_.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data_);
    }
    TrustState(const TrustState&) = delete;
    TrustState& operator=(const TrustState&) = delete;

private:
    WINTRUST_DATA& data_;
};

}  // namespace

bool LockedFile::open(const std::wstring& path) {
    handle_.close();
    // Sharing only reads means that nobody can write, rename or delete the file while the handle
    // is open, and that the open fails if someone already has it open for writing.
    handle_.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle_) {
        logging::warn("installer: cannot open {} locked, error={}", str::to_utf8(path), GetLastError());
        return false;
    }
    path_ = path;
    return true;
}

// Hashes the whole file in pieces of kHashReadBytes and returns lower-case hex, or an empty string
// on any failure. A digest of 32 bytes gives 64 digits; the buffer's 65th place is for the
// terminator sodium_bin2hex writes.
std::string sha256_hex(LockedFile& file) {
    if (!file.isOpen() || sodium_init() < 0)
        return {};
    // Reading starts at the handle's current position, so it is set back to 0 first; a second call
    // on the same file then gives the same hash.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file.handle(), start, nullptr, FILE_BEGIN))
        return {};
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> buffer(kHashReadBytes);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.handle(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            return {};
        if (read == 0)
            break;
        crypto_hash_sha256_update(&state, buffer.data(), read);
    }
    unsigned char digest[kSha256Bytes];
    crypto_hash_sha256_final(&state, digest);
    char hex[kSha256Bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex, kSha256Bytes * 2);
}

std::string cert_name_attribute(PCCERT_CONTEXT cert, const char* oid, bool issuer) {
    wchar_t buffer[kNameBufferChars] = {};
    const DWORD count = CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, issuer ? CERT_NAME_ISSUER_FLAG : 0,
                                           const_cast<char*>(oid), buffer, kNameBufferChars);
    // The count includes the terminator: a missing attribute gives 1, and a two-letter name gives
    // 3, of which 2 are kept.
    if (count <= 1)
        return {};
    return str::to_utf8(std::wstring_view(buffer, count - 1));
}

// All five names must match exactly, except the issuer's common name, which varies after its
// prefix. The size test demands at least one character there: the prefix has 25, so the name needs
// 26 or more.
bool is_makers_signer(const SignerNames& names) {
    return names.leafCommonName == kMakerLegalName && names.leafOrganisation == kMakerLegalName &&
           names.issuerCommonName.size() > kIssuerCommonNamePrefix.size() &&
           names.issuerCommonName.starts_with(kIssuerCommonNamePrefix) &&
           names.issuerOrganisation == kIssuerOrganisation && names.rootCommonName == kRootCommonName;
}

std::string signer_refusal(const SignerNames& names) {
    return fmt::format("signed by \"{}\" (issuer \"{}\", root \"{}\")", names.leafCommonName, names.issuerCommonName,
                       names.rootCommonName);
}

bool verify_signature(LockedFile& file, std::string& error) {
    if (!file.isOpen()) {
        error = "file not open";
        return false;
    }
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.path().c_str();
    // With the handle given, WinVerifyTrust reads the file already held open instead of opening
    // the path anew.
    fileInfo.hFile = file.handle();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // Revocation is checked for the whole chain; the provider flag below leaves out the root.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // Made after the verify call and before the first return, so that a refused signature has its
    // state closed too. The provider, signer and certificate pointers below belong to that state
    // and are valid only while this object lives; the names are copied out as strings.
    const TrustState state(data);
    if (status != 0) {
        error = fmt::format("signature not valid (0x{:08X})", static_cast<uint32_t>(status));
        return false;
    }
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    if (signer == nullptr || signer->pChainContext == nullptr || signer->pChainContext->cChain == 0 ||
        signer->pChainContext->rgpChain[0] == nullptr) {
        error = "no signer chain";
        return false;
    }
    const CERT_SIMPLE_CHAIN* chain = signer->pChainContext->rgpChain[0];
    // The chain runs from the signer's certificate at index 0 to the root at the last index, so
    // with three elements the root is element 2. A lone certificate would be its own root.
    if (chain->cElement < 2) {
        error = "signer chain too short";
        return false;
    }
    PCCERT_CONTEXT leaf = chain->rgpElement[0]->pCertContext;
    PCCERT_CONTEXT root = chain->rgpElement[chain->cElement - 1]->pCertContext;
    SignerNames names;
    names.leafCommonName = cert_name_attribute(leaf, kOidCommonName, false);
    names.leafOrganisation = cert_name_attribute(leaf, kOidOrganisation, false);
    names.issuerCommonName = cert_name_attribute(leaf, kOidCommonName, true);
    names.issuerOrganisation = cert_name_attribute(leaf, kOidOrganisation, true);
    names.rootCommonName = cert_name_attribute(root, kOidCommonName, false);
    if (!is_makers_signer(names)) {
        error = signer_refusal(names);
        return false;
    }
    return true;
}

bool verify_installer(const std::wstring& path, const std::string& expectedSha256, LockedFile& file,
                      std::string& error) {
    if (!file.open(path)) {
        error = "cannot open the downloaded file";
        return false;
    }
    const std::string actual = sha256_hex(file);
    // The comparison is by exact text, so the expected hash must be in lower case. An empty result
    // is tested separately, or an unreadable file would match an empty expectation.
    if (actual.empty() || actual != expectedSha256) {
        error = fmt::format("SHA-256 {} does not match the feed's {}", actual.empty() ? "unreadable" : actual,
                            expectedSha256);
        file.close();
        return false;
    }
    if (!verify_signature(file, error)) {
        file.close();
        return false;
    }
    // On success the file stays open for the caller: the checked content cannot be replaced until
    // that handle is closed. The failure paths close it.
    return true;
}

std::optional<std::wstring> installed_dir() {
    HKEY opened = nullptr;
    // Asks for the 64-bit registry view whatever the bitness of this process.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    const RegistryKey key(opened);
    wchar_t buffer[kInstallDirBufferBytes / sizeof(wchar_t)] = {};
    DWORD bytes = sizeof buffer;
    DWORD type = REG_NONE;
    // Without RRF_NOEXPAND a REG_EXPAND_SZ value would pass as its expansion.
    const LSTATUS status =
        RegGetValueW(key.get(), nullptr, kInstallDirValue, RRF_RT_REG_SZ | RRF_NOEXPAND, &type, buffer, &bytes);
    if (status != ERROR_SUCCESS || type != REG_SZ || buffer[0] == L'\0')
        return std::nullopt;
    return std::wstring(buffer);
}

std::wstring own_exe_path() {
    std::wstring buffer(kModuleNameFirstChars, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A cut-off path is reported as the full buffer size, so only a smaller length is
        // complete. A path of 300 characters returns 260 at first, then fits after the buffer
        // doubles to 520.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Cuts the last name, then the separators before it: "C:\a\b.exe" gives "C:\a", and "C:\b.exe"
// gives "C:\". A path without a separator gives an empty string.
std::wstring parent_folder_of(const std::wstring& path) {
    size_t end = path.size();
    while (end > 0 && !isPathSeparator(path[end - 1]))
        --end;
    while (end > 0 && isPathSeparator(path[end - 1]))
        --end;
    // "C:" alone would name the drive's current folder, not its root.
    if (end == 2 && path[1] == L':')
        return path.substr(0, 2) + L'\\';
    return path.substr(0, end);
}

std::wstring file_name_of(const std::wstring& path) {
    size_t start = path.size();
    while (start > 0 && !isPathSeparator(path[start - 1]))
        --start;
    return path.substr(start);
}

// A folder whose identity cannot be read equals nothing, not even itself.
bool same_folder(const std::wstring& a, const std::wstring& b) {
    const std::optional<FolderIdentity> first = folderIdentity(a);
    if (!first)
        return false;
    const std::optional<FolderIdentity> second = folderIdentity(b);
    return second && *first == *second;
}

// Lists the file names of other processes whose program lies directly in the folder; two processes
// of one program appear twice. The list is also empty when the folder has no identity or the
// snapshot fails.
std::vector<std::wstring> running_copies(const std::wstring& folder) {
    std::vector<std::wstring> names;
    const std::optional<FolderIdentity> wanted = folderIdentity(folder);
    if (!wanted)
        return names;
    // A failed snapshot is INVALID_HANDLE_VALUE, as with CreateFile.
    FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return names;
    const DWORD self = GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == 0 || entry.th32ProcessID == self)
            continue;
        KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        // Processes that cannot be opened or have no readable image path are passed over, and the
        // search goes on.
        if (!process)
            continue;
        wchar_t image[kImageNameBufferChars] = {};
        // Goes in as the buffer's capacity and comes back as the path's length without the
        // terminator, so it must be reset for each process.
        DWORD length = kImageNameBufferChars;
        if (!QueryFullProcessImageNameW(process.get(), 0, image, &length))
            continue;
        const std::wstring path(image, length);
        const std::optional<FolderIdentity> identity = folderIdentity(parent_folder_of(path));
        if (identity && *identity == *wanted)
            names.push_back(file_name_of(path));
    }
    return names;
}

}  // namespace update
