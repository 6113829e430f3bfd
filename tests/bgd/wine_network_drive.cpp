#include "bgd/wine_network_drive.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "support/wine.h"
#include "util/kernel_handle.h"
#include "util/win_error.h"

namespace testing_support {
namespace {

// Wine's own request to its mount manager (include/ddk/mountmgr.h of Wine 8),
// followed by the Unix mount point as a NUL-terminated string.
struct MountManagerUnixDrive {
    ULONG size;
    ULONG type;  // a DRIVE_ value
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};
constexpr ULONG kMountManagerType = 'm';
constexpr DWORD kDefineUnixDrive =
    CTL_CODE(kMountManagerType, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
// Letters tried from the end of the alphabet, away from the usual C: and Z:.
constexpr wchar_t kFirstLetter = L'Y';
constexpr wchar_t kLastLetter = L'D';
// The named mutex a test holds while a letter is its drive, followed by the letter.
constexpr wchar_t kReservationPrefix[] = L"Local\\CorvantaTestDrive-";

// An empty mount point removes the drive.
bool define_drive(wchar_t letter, UINT type, const std::string& unixPath, std::string& failure) {
    std::vector<char> request(sizeof(MountManagerUnixDrive) + unixPath.size() + 1);
    auto* drive = reinterpret_cast<MountManagerUnixDrive*>(request.data());
    drive->size = static_cast<ULONG>(request.size());
    drive->type = type;
    drive->letter = letter;
    if (!unixPath.empty()) {
        drive->mountPointOffset = sizeof(MountManagerUnixDrive);
        std::memcpy(request.data() + sizeof(MountManagerUnixDrive), unixPath.c_str(), unixPath.size() + 1);
    }
    FileHandle manager(CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!manager) {
        failure = "mount manager: " + WinError::fromLastError().text;
        return false;
    }
    DWORD returned = 0;
    if (!DeviceIoControl(manager.get(), kDefineUnixDrive, request.data(), static_cast<DWORD>(request.size()), nullptr,
                         0, &returned, nullptr)) {
        failure = "define drive: " + WinError::fromLastError().text;
        return false;
    }
    return true;
}


}  // namespace

WineNetworkDrive::WineNetworkDrive(const std::filesystem::path& folder) {
    if (!running_under_wine()) {
        failure_ = "not under Wine";
        return;
    }
    const std::string unixPath = host_path_of(folder);
    if (unixPath.empty()) {
        failure_ = "no Unix path for the folder";
        return;
    }
    // What the drive must show: a name made for this drive alone.
    const std::wstring mark =
        L"drive-mark-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
    const std::filesystem::path markFile = folder / mark;
    {
        const FileHandle created(
            CreateFileW(markFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!created) {
            failure_ = "cannot mark the folder: " + WinError::fromLastError().text;
            return;
        }
    }
    std::string failures;
    for (wchar_t letter = kFirstLetter; letter >= kLastLetter && letter_ == 0; --letter) {
        // Tests run side by side in one prefix: a letter is one test's at a
        // time, from its choice until its drive is removed.
        KernelHandle reservation(CreateMutexW(nullptr, TRUE, (kReservationPrefix + std::wstring(1, letter)).c_str()));
        if (!reservation || GetLastError() == ERROR_ALREADY_EXISTS)
            continue;
        if (GetLogicalDrives() & (1u << (letter - L'A')))
            continue;
        std::string failure;
        // The request fails alike for every letter.
        if (!define_drive(letter, DRIVE_REMOTE, unixPath, failure)) {
            failures += std::string(1, static_cast<char>(letter)) + ": " + failure + "; ";
            break;
        }
        const std::wstring root = std::wstring(1, letter) + L":\\";
        if (GetFileAttributesW((root + mark).c_str()) == INVALID_FILE_ATTRIBUTES) {
            failures += std::string(1, static_cast<char>(letter)) + ": the drive does not show the folder (" +
                        WinError::fromLastError().text + "); ";
            define_drive(letter, DRIVE_NO_ROOT_DIR, {}, failure);
            continue;
        }
        letter_ = letter;
        reservation_ = std::move(reservation);
    }
    DeleteFileW(markFile.c_str());
    if (letter_ == 0)
        failure_ = failures.empty() ? "no free drive letter" : failures;
}

WineNetworkDrive::~WineNetworkDrive() {
    std::string ignored;
    if (letter_ != 0)
        define_drive(letter_, DRIVE_NO_ROOT_DIR, {}, ignored);
}

}  // namespace testing_support
