#pragma once
// A drive letter of type network in the test's Wine prefix, pointing at a
// folder of the test. Wine's mount manager makes it the way its configuration
// tool does (the dosdevices link plus the type "network" under
// HKLM\Software\Wine\Drives), so GetDriveTypeW answers DRIVE_REMOTE in every
// process of the prefix until the drive is removed again.
#include <filesystem>
#include <string>

#include "util/kernel_handle.h"

namespace testing_support {

class WineNetworkDrive {
public:
    // Only under Wine; check made() before use. The first free letter from Y:
    // down that no other test holds and that shows the folder once made;
    // failure() names what went wrong with each letter tried.
    explicit WineNetworkDrive(const std::filesystem::path& folder);
    ~WineNetworkDrive();
    WineNetworkDrive(const WineNetworkDrive&) = delete;
    WineNetworkDrive& operator=(const WineNetworkDrive&) = delete;

    bool made() const { return letter_ != 0; }
    // "X:\" of the drive.
    std::wstring root() const { return std::wstring(1, letter_) + L":\\"; }
    const std::string& failure() const { return failure_; }

private:
    wchar_t letter_ = 0;
    std::string failure_;
    KernelHandle reservation_;  // held while the letter is this drive
};

}  // namespace testing_support
