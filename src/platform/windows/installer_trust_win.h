#pragma once
// Proves that a downloaded installer package is the file the feed announced
// and that the maker signed it, and finds where the program was installed
// and which other copies of it run there.
#include <windows.h>
#include <wincrypt.h>

#include <optional>
#include <string>
#include <vector>

#include "util/kernel_handle.h"

namespace update {

// A file opened so that others can read it but neither write, rename nor
// delete it, for as long as this object holds it.
class LockedFile {
public:
    LockedFile() = default;
    LockedFile(LockedFile&&) noexcept = default;
    LockedFile& operator=(LockedFile&&) noexcept = default;

    // Closes a file already held, then opens the path; logs a failure.
    bool open(const std::wstring& path);
    void close() { handle_.close(); }
    bool isOpen() const { return static_cast<bool>(handle_); }
    HANDLE handle() const { return handle_.get(); }
    const std::wstring& path() const { return path_; }

private:
    FileHandle handle_;
    std::wstring path_;
};

// libsodium reads the file in pieces of this size into one SHA-256 state.
inline constexpr size_t kHashReadBytes = size_t{256} * 1024;

// 64 lower-case hexadecimal digits of the whole file, from its start; empty
// when the file is not open, cannot be read or the library fails to start.
std::string sha256_hex(LockedFile& file);

// One name attribute ("2.5.4.3" common name, "2.5.4.10" organisation) of the
// certificate's subject, or of its issuer; UTF-8, empty when absent.
inline constexpr const char* kOidCommonName = "2.5.4.3";
inline constexpr const char* kOidOrganisation = "2.5.4.10";
std::string cert_name_attribute(PCCERT_CONTEXT cert, const char* oid, bool issuer);

// The names of a signer chain that decide whether the maker signed.
struct SignerNames {
    std::string leafCommonName;
    std::string leafOrganisation;
    std::string issuerCommonName;
    std::string issuerOrganisation;
    std::string rootCommonName;
};
// The maker's names: leaf common name and organisation the legal name, an
// issuer of Microsoft's identity-verified code signing, and its root.
bool is_makers_signer(const SignerNames& names);
// "signed by \"leaf\" (issuer \"...\", root \"...\")".
std::string signer_refusal(const SignerNames& names);

// Authenticode with revocation checks, then the maker's names on the chain.
bool verify_signature(LockedFile& file, std::string& error);

// Opens the package locked, compares its SHA-256 with the expected lower-case
// digits and checks its signature. On true `file` holds it open and locked;
// on false it is closed and `error` says why.
bool verify_installer(const std::wstring& path, const std::string& expectedSha256, LockedFile& file,
                      std::string& error);

// The program's install folder, as its installer recorded it in the 64-bit
// registry view; none when absent, empty, too long or not a plain string.
std::optional<std::wstring> installed_dir();

// The running program file's full path; empty on failure.
std::wstring own_exe_path();

// File names of the other processes whose program file lies directly in the
// folder, in snapshot order. Folders compare by volume and file index, so
// spelling (a trailing separator, letter case, short names) does not matter.
std::vector<std::wstring> running_copies(const std::wstring& folder);

// The folder part of a path: everything before its last run of separators.
std::wstring parent_folder_of(const std::wstring& path);
// The part after the last separator.
std::wstring file_name_of(const std::wstring& path);
// Both folders open and are the same folder; a failure counts as different.
bool same_folder(const std::wstring& a, const std::wstring& b);

}  // namespace update
