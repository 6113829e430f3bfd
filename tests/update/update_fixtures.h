#pragma once
// The signed and unsigned installer packages made at build time, and the
// pieces of the machine the update tests change: the test root in the
// LocalMachine Root store and the install key.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace update_testing {

// The folder of the packages (Z: spelling under Wine).
std::filesystem::path fixture_folder();
std::filesystem::path fixture(const std::string& name);

// Adds the fixtures' root certificate to the LocalMachine Root store (kept:
// adding it again changes nothing).
void trust_test_root();

// SHA-256 of a file's bytes by the system (BCryptHash), lower-case hex.
std::string system_sha256(const std::string& bytes);
std::string system_sha256_of_file(const std::filesystem::path& path);

// A started copy of the update recorder renames its record into place once it
// is whole: waits up to kProgramWaitMs for the record to show.
constexpr DWORD kProgramWaitMs = 20000;
bool wait_for_record(const std::filesystem::path& record);
// Waits up to kProgramWaitMs until no program runs from the folder, so the
// next step neither finds a copy still ending nor removes a program in use.
bool wait_until_none_runs_from(const std::filesystem::path& folder);

// Writes (or with no value deletes) InstallDir under the install key in the
// given registry view, and puts back what was there when it ends.
class InstallKeyOverride {
public:
    InstallKeyOverride();
    ~InstallKeyOverride();
    InstallKeyOverride(const InstallKeyOverride&) = delete;
    InstallKeyOverride& operator=(const InstallKeyOverride&) = delete;

    void set(const std::wstring& value, DWORD type = REG_SZ, REGSAM view = KEY_WOW64_64KEY);
    void remove(REGSAM view = KEY_WOW64_64KEY);

private:
    struct Saved {
        bool present = false;
        DWORD type = 0;
        std::wstring value;
    };
    Saved saved64_;
    Saved saved32_;
};

}  // namespace update_testing
